/*
 * Draws a row of five developer buttons and carries out their actions. A click is looked up by its
 * target in _actions, which yields a key, and act sends that key to a toggle method, so other code
 * can run an action without a click. The debug flag lives in DebugInfoManager, where
 * DebugController also reads it; the recording state and the next step of the panel frames live
 * here. A resize rebuilds the buttons and carries over their toggle states.
 */
#include "panel/DebugBtnPanel.h"

#include "config/Settings.h"
#include "managers/DebugInfoManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PanelManager.h"
#include "myUI/BasicButton.h"
#include "panel/DebugControlPanel.h"
#include "panel/DebugController.h"
#include "panel/ImagePanels.h"
#include "panel/KomaLocationPanel.h"
#include "platform/PngOutput.h"
#include "platform/Stage.h"

namespace paxu {

namespace {

struct ButtonDef {
  const char* text;
  const char* action;
  bool toggle;
};

constexpr ButtonDef BUTTONS[] = {
    {"DEBUG", DebugBtnPanel::DEBUG, true},    {"PANEL", DebugBtnPanel::DEBUG_PANEL, true},
    {"WAKU", DebugBtnPanel::KOMA_WAKU, true}, {"FULL", DebugBtnPanel::FULLSCREEN, false},
    {"REC", DebugBtnPanel::REC, false},
};

}  // namespace

DebugBtnPanel::DebugBtnPanel(std::shared_ptr<DebugControlPanel> debugControlPanel,
                             std::shared_ptr<KomaLocationPanel> komaLocationPanel)
    : _debugControlPanel(std::move(debugControlPanel)),
      _komaLocationPanel(std::move(komaLocationPanel)) {
  // Setup waits until the panel is on the stage. The listener removes itself first, so adding the
  // panel again later does not come back here.
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    init();
  });
}

// A recording still running is ended here, so the frame listener goes with the panel and save is
// still called for the capture.
DebugBtnPanel::~DebugBtnPanel() {
  if (_isRecording) {
    removeEventListener(Event::ENTER_FRAME, _frame);
    PngOutput::save();
  }
}

void DebugBtnPanel::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setDebugBtnPanel(self());
  DebugInfoManager::getInstance();
  DebugController::getInstance();
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onClick(e); });
}

void DebugBtnPanel::resize() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  // In landscape the row covers the left half: a stage 1280 wide gives a panel of 640.
  const double w = Settings::isLandscape ? st->stageWidth() / 2.0 : st->stageWidth();
  setPosition(0, 0);
  createPanel(w, 48 * Settings::scale);
}

void DebugBtnPanel::createPanel(double width, double height) {
  // The rebuild below drops the old buttons, so their toggle states are read first, by action key.
  // A key without an old button reads as false when it is looked up again.
  std::map<std::string, bool> toggled;
  for (const auto& [key, b] : _buttons) toggled[key] = b->toggle();
  removeChildren();
  _actions.clear();
  _buttons.clear();
  graphics().clear();
  graphics().beginFill(0xCCCCCC);
  graphics().drawRect(0, 0, width, height);
  graphics().endFill();
  // The divisor must match the number of entries in BUTTONS. At width 640 the five buttons are 128
  // wide and start at 0, 128, 256, 384 and 512.
  const double w = width / 5;
  int i = 0;
  for (const ButtonDef& def : BUTTONS) {
    auto b = make<BasicButton>(def.text, w, height, 0x333333);
    b->setPosition(w * i++, 0);
    b->setToggleMode(def.toggle);
    if (toggled[def.action]) b->toggleOn();
    addChild(b);
    // The raw pointer can serve as a key because _buttons owns the same button; both maps are
    // cleared together before a rebuild.
    _actions[b.get()] = def.action;
    _buttons[def.action] = b;
  }
}

std::shared_ptr<BasicButton> DebugBtnPanel::button(const std::string& actionKey) const {
  auto it = _buttons.find(actionKey);
  return it == _buttons.end() ? nullptr : it->second;
}

void DebugBtnPanel::onClick(MouseEvent& e) {
  // A click on the bare background has no entry in the map and does nothing.
  auto it = _actions.find(dynamic_cast<const DisplayObject*>(e.target()));
  if (it != _actions.end()) act(it->second);
}

void DebugBtnPanel::act(const std::string& key) {
  if (key == DEBUG)
    toggleDebug();
  else if (key == DEBUG_PANEL)
    toggleControlPanel();
  else if (key == KOMA_WAKU)
    toggleKomaWaku();
  else if (key == FULLSCREEN)
    fullscreen();
  else if (key == REC)
    toggleRecording();
}

void DebugBtnPanel::toggleDebug() {
  auto& sink = DebugInfoManager::getInstance();
  // Flipped before anything else, because placeOverlay at the end reads this flag to choose
  // between the image area and the page.
  sink.isDebugMode = !sink.isDebugMode;
  KomaAnimation::getInstance().setDEBUG(sink.isDebugMode);
  auto images = DebugController::getInstance().imagePanels();
  auto& panels = PanelManager::getInstance();
  if (sink.isDebugMode) {
    panels.showPanel(images.get());
    if (_komaLocationPanel) _komaLocationPanel->setDebugMode();
  } else {
    panels.hidePanel(images.get());
    if (_komaLocationPanel) _komaLocationPanel->setNormalMode();
  }
  DebugController::getInstance().placeOverlay();
}

void DebugBtnPanel::toggleControlPanel() {
  if (!_debugControlPanel) return;
  _debugControlPanel->setVisible(!_debugControlPanel->visible());
  PanelManager::getInstance().bringToTop(_debugControlPanel.get());
}

void DebugBtnPanel::toggleKomaWaku() {
  auto& panels = PanelManager::getInstance();
  // The step follows this flag and not the button's look, so a call of act with the key alternates
  // just as a press does.
  if (_komaWakuNext) {
    panels.showKomaWaku();
    panels.bringToTop(this);
    if (_komaLocationPanel) {
      if (DebugInfoManager::getInstance().isDebugMode)
        _komaLocationPanel->setDebugMode();
      else
        _komaLocationPanel->setNormalMode();
      DebugController::getInstance().placeOverlay();
    }
  } else {
    panels.hideKomaWaku();
  }
  _komaWakuNext = !_komaWakuNext;
}

void DebugBtnPanel::fullscreen() {
  PanelManager::getInstance().hidePanel(DebugController::getInstance().imagePanels().get());
  DebugInfoManager::getInstance().isDebugMode = false;
  PanelManager::getInstance().setFullscreenMode();
}

void DebugBtnPanel::toggleRecording() {
  auto& sink = DebugInfoManager::getInstance();
  if (!_isRecording) {
    Stage* st = stage() ? stage() : Settings::stage;
    if (!st) return;
    const std::string folder = _recordFolder.empty() ? PngOutput::defaultFolder() : _recordFolder;
    // The flag and the listener are set after init has succeeded, so a failed start changes
    // nothing here and the next press tries again.
    if (!PngOutput::init(*st, folder)) return;
    _isRecording = true;
    _frame = addEventListener(Event::ENTER_FRAME, [](Event&) { PngOutput::capture(); });
    sink.outMsg("recording into " + folder);
  } else {
    // Capturing ends before save, so no frame is taken once the recording is being closed.
    removeEventListener(Event::ENTER_FRAME, _frame);
    _isRecording = false;
    const int written = PngOutput::save();
    sink.out("frames written", written);
  }
}

}  // namespace paxu
