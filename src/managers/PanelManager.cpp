/*
 * Holds shared handles to the panels and drives them together through two lists: the panels laid
 * out again on a resize, and those of them that normal mode shows again. Both mode switches set
 * the run state and the visibility first and call resizeAll last, because panels read that state
 * while laying themselves out.
 */
#include "managers/PanelManager.h"

#include "config/Settings.h"
#include "managers/PanelInterface.h"
#include "platform/Diagnostics.h"
#include "platform/Screen.h"
#include "platform/Stage.h"

namespace paxu {

PanelManager::PanelManager(SingletonEnforcer) : _stage(Settings::stage) {}

PanelManager& PanelManager::getInstance() {
  static PanelManager instance{SingletonEnforcer{}};
  return instance;
}

// A null panel empties the slot and leaves both lists as they are.
void PanelManager::setListed(Panel& slot, Panel p, bool normalMode) {
  slot = p;
  if (!p) return;
  _resizeList.push_back(p);
  if (normalMode) _normalList.push_back(p);
}

void PanelManager::addPanelList(Panel p) {
  if (p) _resizeList.push_back(std::move(p));
}

// A panel registered during the pass waits for the next one, and listed objects that do not
// implement PanelInterface are skipped.
void PanelManager::resizeAll() {
  auto list = _resizeList;  // a panel may register another while it lays itself out
  for (auto& p : list)
    if (auto* pi = dynamic_cast<PanelInterface*>(p.get())) pi->resize();
}

void PanelManager::showAlert(const std::string& line) {
  Diagnostics::failure(line);
  if (_alertShower) _alertShower(line);
}

void PanelManager::showNotice(const std::string& line) {
  Diagnostics::failure(line);
  if (_noticeShower) _noticeShower(line);
}

void PanelManager::bringToTop(DisplayObject* p) {
  if (p && p->parent()) p->parent()->setChildIndex(p, p->parent()->numChildren() - 1);
}

void PanelManager::bringToBottom(DisplayObject* p) {
  if (p && p->parent()) p->parent()->setChildIndex(p, 0);
}

void PanelManager::setFullscreenMode() {
  // _stage was copied when the singleton was made; if it was null then, the current stage is used.
  Stage* stage = _stage ? _stage : Settings::stage;
  if (Settings::isDesktopBuild() && stage) stage->setDisplayState("fullScreenInteractive");
  Settings::isFullscreen = true;
  Settings::isControllPanelVisible = false;
  // The page view's own setter does not list it, but addPanelList can, so it is exempted here by
  // identity.
  for (auto& p : _resizeList)
    if (p != _pageViewPanel) p->setVisible(false);
  resizeAll();
}

void PanelManager::setNormalMode() {
  Stage* stage = _stage ? _stage : Settings::stage;
  if (Settings::isDesktopBuild() && stage) stage->setDisplayState("normal");
  Settings::isFullscreen = false;
  for (auto& p : _normalList) {
    // Of the two control panels only the one for the current orientation is shown.
    if (p == _controlPanel)
      p->setVisible(!Settings::isLandscape);
    else if (p == _controlPanelV)
      p->setVisible(Settings::isLandscape);
    else
      p->setVisible(true);
  }
  resizeAll();
}

void PanelManager::showControlPanel() {
  Settings::isControllPanelVisible = true;
  if (_controlPanel) _controlPanel->setVisible(!Settings::isLandscape);
  if (_controlPanelV) _controlPanelV->setVisible(Settings::isLandscape);
}

void PanelManager::hideControlPanel() {
  if (_controlPanel) _controlPanel->setVisible(false);
  if (_controlPanelV) _controlPanelV->setVisible(false);
}

void PanelManager::showKomaWaku() {
  if (!_komaLocationPanel) return;
  // Raised on every showing, since a sibling may have been moved above it in the meantime.
  bringToTop(_komaLocationPanel.get());
  _komaLocationPanel->setVisible(true);
}

void PanelManager::hideKomaWaku() {
  if (_komaLocationPanel) _komaLocationPanel->setVisible(false);
}

}  // namespace paxu
