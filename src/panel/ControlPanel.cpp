/*
 * Lays out the portrait controls, rebuilding them from nothing on each resize() that gets past its
 * checks. In landscape the panel only hides and keeps its previous parts. Otherwise resize() sets
 * size, opacity and visibility, empties the panel with clear() and calls build(), which places the
 * rows by stage size and a unit of 48 scaled pixels.
 */
#include "panel/ControlPanel.h"

#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "myUI/MyGraphics.h"
#include "platform/Stage.h"

namespace paxu {

void ControlPanel::registerPanel() { PanelManager::getInstance().setControlPanel(self()); }

std::string ControlPanel::fileText() const { return FileManager::getInstance().fileName(); }

void ControlPanel::resize() {
  if (Settings::isLandscape) {
    setVisible(false);
    return;
  }
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double s = Settings::scale;
  _width = st->stageWidth();
  _height = 144 * s;
  // In full screen the shared flag decides whether the panel shows; in a window it is shown
  // regardless.
  if (Settings::isFullscreen) {
    setAlpha(0.85);
    setVisible(Settings::isControllPanelVisible);
  } else {
    setAlpha(1);
    setVisible(true);
  }
  clear();
  build(st->stageWidth(), st->stageHeight());
}

void ControlPanel::build(double W, double H) {
  using T = TransportController;
  const double s = Settings::scale, U = 48 * s, A = Settings::AdHeight();
  // The icon stands for the mode a click leads to, not the present one.
  const IconAsset& screen = Settings::isFullscreen ? Icons::NORMAL_SCREEN : Icons::FULL_SCREEN;
  const IconAsset& screenOn =
      Settings::isFullscreen ? Icons::NORMAL_SCREEN_ON : Icons::FULL_SCREEN_ON;

  // Above the page view.
  addButton(Icons::ZUBBO, Icons::ZUBBO, T::ZUBBO, 0, 0, U, U, true);
  addFileCaption(U, 0, W - U, U, std::string(APP_NAME) + " ");
  MyGraphics::applyGradientColor(_fileCaption->graphics(), U, W - U, true);
  _fileCaption->setTextColor(0x80FFFF);
  addButton(Icons::ARCHIVE, Icons::ARCHIVE_ON, T::FILE, 0, U, W / 8, U, true)->setIconScale(s);
  addButton(Icons::FOLDER, Icons::FOLDER_ON, T::FOLDER, W / 8, U, W / 8, U, true)
      ->setIconScale(0.75 * s);
  addSpeedControl(W / 4, U, W / 2, U, true);
  addButton(screen, screenOn, T::FULLSCREEN, 3 * W / 4, U, W / 4, U, true);

  // Below it.
  const double row3 = H - 2 * U - A, row4 = H - U - A;
  // With H 800, scale 1 and an ad height of 50, the two button rows start at y 654 and 702 and the
  // ad strip at 750.
  addButton(Icons::STEP_BACK, Icons::STEP_BACK_ON, T::PREV_KOMA, 0, row3, W / 3, U, true);
  addPlayButton(W / 3, row3, W / 3, U, true);
  addButton(Icons::STEP_FORWARD, Icons::STEP_FORWARD_ON, T::NEXT_KOMA, 2 * W / 3, row3, W / 3, U,
            true);
  // Covers the whole row of step and play buttons when open; it starts hidden and a click on the
  // page caption toggles it.
  addPageSlider(0, row3, W, U);
  addButton(Icons::PAGE_BACK, Icons::PAGE_BACK_ON, T::PREV_PAGE, 0, row4, W / 3, U, true);
  addPageCaption(W / 3, row4, W / 3, U, true);
  addButton(Icons::PAGE_FORWARD, Icons::PAGE_FORWARD_ON, T::NEXT_PAGE, 2 * W / 3, row4, W / 3, U,
            true);
  // The ad strip.
  addButton(Icons::FULL_SCREEN, Icons::FULL_SCREEN_ON, T::FULLSCREEN, 0, H - A, W, A, true);

  // Must follow the adding of the speed control and play button, since it sets their state.
  showPlayState();
}

}  // namespace paxu
