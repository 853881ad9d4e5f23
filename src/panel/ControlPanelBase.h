#pragma once
// What the two control panels share: their buttons and the labels they send, the play button,
// the file and page captions, the speed control and the page slider. Each panel lays them out
// for its orientation and rebuilds them all in resize().
#include <map>
#include <memory>
#include <string>

#include "managers/PageSpreads.h"
#include "managers/PanelInterface.h"
#include "managers/PlaybackDisplay.h"
#include "myUI/BasicIconButton.h"
#include "myUI/BasicNameLabel.h"
#include "platform/DisplayObject.h"
#include "platform/Timer.h"

namespace paxu {

class PageControlPanel;
class WindowPointer;
class SpeedControlPanel;

class ControlPanelBase : public Sprite, public PanelInterface, public PlaybackDisplay {
 public:
  static constexpr const char* PAGE = "PAGE";
  static constexpr const char* APP_NAME = "PAXU manga Free";
  static constexpr std::uint32_t PAGE_CLOSED = 0x333333;
  static constexpr std::uint32_t PAGE_OPEN = 0xFF9933;
  // Holding FILE this long opens the library instead of the system dialog.
  static constexpr double LONG_PRESS_MS = 500;

  ~ControlPanelBase() override;

  void setPlayButtonActive();
  void setPlayButtonInactive();
  bool getPlayButtonState() const;
  // The speed control's mode and the play button together, once the panel is built.
  bool showsPlayback() const override { return _speed != nullptr; }
  void showPlaybackActive() override;
  void showPlaybackInactive() override;
  // Null before the first build.
  const std::shared_ptr<SpeedControlPanel>& speedControlPanel() const { return _speed; }

  // The parts of the last build, for the layout checks.
  const std::shared_ptr<BasicIconButton>& playButton() const { return _playButton; }
  const std::shared_ptr<BasicNameLabel>& fileCaption() const { return _fileCaption; }
  const std::shared_ptr<BasicNameLabel>& pageCaption() const { return _pageCaption; }
  const std::shared_ptr<PageControlPanel>& pageControlPanel() const { return _pageControl; }
  // The buttons with a transport label, in the order they were made.
  std::vector<std::shared_ptr<BasicIconButton>> buttons() const;
  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }

  // The hint of a control with this transport label: what it does and its key; empty for a
  // label without one.
  static std::string toolTipFor(const std::string& label);

  // The page caption's text for the open file: "page / count", or " --- / --- ".
  static std::string pageText();
  // "6 / 31", or "6–7 / 31" for two pages shown side by side.
  static std::string pageText(const PageSpreads::Spread& shown, int pageCount);
  // The mode beside the page caption: "spread" while two pages are shown side by side, the
  // turn of the pages shown ("90°"); "" in the plain single view.
  static std::string modeText();
  const std::shared_ptr<TextField>& modeIndicator() const { return _modeIndicator; }
  // Escape closes the page slider.
  bool closeOverlay() override;

 protected:
  ControlPanelBase();
  // Puts the panel into its slot of the panel registry.
  virtual void registerPanel() = 0;
  // The file caption's text once a file is open: its name or its whole path.
  virtual std::string fileText() const = 0;
  virtual void onPageSliderToggled(bool open) { (void)open; }

  // Starts a build: removes every part.
  void clear();
  std::shared_ptr<BasicIconButton> addButton(const IconAsset& normal, const IconAsset& active,
                                             const std::string& label, double x, double y, double w,
                                             double h, bool isHorizontal);
  void addPlayButton(double x, double y, double w, double h, bool isHorizontal);
  void addFileCaption(double x, double y, double w, double h, const std::string& appName);
  void addPageCaption(double x, double y, double w, double h, bool isHorizontal);
  void addSpeedControl(double x, double y, double w, double h, bool isHorizontal);
  void addPageSlider(double x, double y, double w, double h);
  // The animation's state at build time.
  void showPlayState();

  double _width = 0, _height = 0;
  std::shared_ptr<BasicIconButton> _playButton;
  std::shared_ptr<BasicNameLabel> _fileCaption, _pageCaption;
  std::shared_ptr<TextField> _modeIndicator;
  std::shared_ptr<SpeedControlPanel> _speed;
  std::shared_ptr<PageControlPanel> _pageControl;

 public:
  // Reads the file and page captions again (a hidden panel lets file events pass).
  void onFileEvent();

 private:
  void init();
  void onClick(MouseEvent& e);
  // FILE held down, or clicked with the secondary button: the library.
  void onDown(MouseEvent& e);
  void onRightClick(MouseEvent& e);
  bool isFileButton(EventDispatcher* target) const;
  void openLibrary();
  void togglePageSlider();

  std::map<const BasicIconButton*, std::string> _labels;
  std::vector<std::shared_ptr<BasicIconButton>> _order;
  std::unique_ptr<Timer> _holdTimer;
  std::unique_ptr<WindowPointer> _pointer;
  bool _libraryByHold = false;
  ListenerId _addedListener = 0, _fileLoaded = 0, _pageLoaded = 0;
  bool _initialised = false;
};

}  // namespace paxu
