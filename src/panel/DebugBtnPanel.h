#pragma once
// The debug configuration's button row: debug mode, the debug control panel, the panel frames,
// the full-screen layout and recording of the screen.
#include <map>
#include <memory>
#include <string>

#include "managers/PanelInterface.h"
#include "platform/DisplayObject.h"

namespace paxu {

class BasicButton;
class DebugControlPanel;
class KomaLocationPanel;

class DebugBtnPanel : public Sprite, public PanelInterface {
 public:
  static constexpr const char* DEBUG = "DEBUG";
  static constexpr const char* DEBUG_PANEL = "DEBUG_PANEL";
  static constexpr const char* KOMA_WAKU = "KOMA_WAKU";
  static constexpr const char* FULLSCREEN = "FULLSCREEN";
  static constexpr const char* REC = "REC";

  DebugBtnPanel(std::shared_ptr<DebugControlPanel> debugControlPanel,
                std::shared_ptr<KomaLocationPanel> komaLocationPanel);
  ~DebugBtnPanel() override;
  std::string className() const override { return "DebugBtnPanel"; }
  std::string ToString() const { return "My name is DebugBtnPanel !"; }

  void createPanel(double width, double height);
  void resize() override;

  // The action of a key, as a press of its button does it.
  void act(const std::string& actionKey);
  // Where REC writes frames; empty for a new dated folder under the videos folder.
  void setRecordFolder(std::string folder) { _recordFolder = std::move(folder); }
  bool isRecording() const { return _isRecording; }
  std::shared_ptr<BasicButton> button(const std::string& actionKey) const;

 private:
  void init();
  void onClick(MouseEvent& e);
  void toggleDebug();
  void toggleControlPanel();
  void toggleKomaWaku();
  void fullscreen();
  void toggleRecording();

  std::shared_ptr<DebugControlPanel> _debugControlPanel;
  std::shared_ptr<KomaLocationPanel> _komaLocationPanel;
  std::map<const DisplayObject*, std::string> _actions;
  std::map<std::string, std::shared_ptr<BasicButton>> _buttons;
  bool _isRecording = false;
  bool _komaWakuNext = true;  // the next WAKU press shows the frames
  std::string _recordFolder;
  bool _initialised = false;
  ListenerId _added = 0, _frame = 0;
};

}  // namespace paxu
