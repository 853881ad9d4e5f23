#pragma once
// The debug configuration's control panel: the open file and page, "FILE", play, next panel and
// next page, a continuous speed slider and a page slider.
#include <map>
#include <memory>
#include <string>

#include "managers/PanelInterface.h"
#include "platform/DisplayObject.h"

namespace paxu {

class BasicButton;
class BasicNameLabel;
class ScrollBarHorSpeed;
class PageScrollBarHor;

class DebugControlPanel : public Sprite, public PanelInterface {
 public:
  static constexpr std::uint32_t BACKGROUND = 0xFF9933;
  static constexpr int SPEED_MAX = 2000;

  DebugControlPanel();
  ~DebugControlPanel() override;
  std::string className() const override { return "DebugControlPanel"; }
  std::string ToString() const { return "My name is DebugControlPanel !"; }

  // Builds the background and the controls for a panel of this size.
  void createPanel(double width, double height);
  void resize() override;

  // What the labels show for the open file.
  static std::string filePathText();
  static std::string pageText();

  // The reader's choices, as the sliders report them.
  void onSpeedChange(int timerPeriod);
  void onPageChange(int page);

  const std::shared_ptr<BasicButton>& playButton() const { return _play; }
  const std::shared_ptr<ScrollBarHorSpeed>& speedSlider() const { return _speed; }
  const std::shared_ptr<PageScrollBarHor>& pageSlider() const { return _pageSlider; }
  const std::shared_ptr<BasicNameLabel>& filePathLabel() const { return _path; }
  const std::shared_ptr<BasicNameLabel>& pageLabel() const { return _page; }
  std::shared_ptr<BasicButton> button(const std::string& label) const;

 private:
  void init();
  void onClick(MouseEvent& e);
  void onFileEvent();
  std::shared_ptr<BasicButton> addButton(const std::string& label, double x, double y, double w,
                                         double h);

  double _width = 0, _height = 0;
  std::shared_ptr<BasicButton> _play;
  std::shared_ptr<ScrollBarHorSpeed> _speed;
  std::shared_ptr<PageScrollBarHor> _pageSlider;
  std::shared_ptr<BasicNameLabel> _path, _page;
  std::map<const DisplayObject*, std::shared_ptr<BasicButton>> _buttons;
  bool _initialised = false;
  ListenerId _added = 0, _fileLoaded = 0, _pageLoaded = 0;
};

}  // namespace paxu
