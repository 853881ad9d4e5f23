/*
 * Lays out the landscape controls as two columns, each 2 * U wide, with the file caption and page
 * slider over the page between them. Each resize discards the previous controls and builds a new
 * set from the stage size, so pointers such as _playButton refer to the latest layout only. In
 * portrait the panel just hides itself.
 */
#include "panel/ControlPanelV.h"

#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "myUI/MyGraphics.h"
#include "panel/PageControlPanel.h"
#include "platform/Stage.h"

namespace paxu {

void ControlPanelV::registerPanel() { PanelManager::getInstance().setControlPanelV(self()); }

std::string ControlPanelV::fileText() const { return FileManager::getFilePath(); }

void ControlPanelV::resize() {
  // Portrait returns before the stage is looked up, so the old controls stay unbuilt and merely
  // hidden until landscape comes back.
  if (!Settings::isLandscape) {
    setVisible(false);
    return;
  }
  // Off the display list stage() is null, and Settings::stage then supplies the size.
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  if (Settings::isFullscreen) {
    setAlpha(0.9);
    setVisible(Settings::isControllPanelVisible);
  } else {
    setAlpha(1);
    setVisible(true);
  }
  _width = 96 * Settings::scale;
  _height = st->stageHeight();
  // build adds a full set of controls on every call, so the last set has to go first.
  clear();
  build(st->stageWidth(), st->stageHeight());
}

void ControlPanelV::build(double W, double H) {
  using T = TransportController;
  const double s = Settings::scale, U = 48 * s;
  // The left column's heights add up to 7 * S (1 + 4 + 0.5 + 0.5 + 1), the right one holds six
  // rows of Tr. A stage 840 high gives S = 120 and Tr = 140.
  const double S = H / 7, Tr = H / 6;
  const IconAsset& screen = Settings::isFullscreen ? Icons::NORMAL_SCREEN : Icons::FULL_SCREEN;
  const IconAsset& screenOn =
      Settings::isFullscreen ? Icons::NORMAL_SCREEN_ON : Icons::FULL_SCREEN_ON;

  // Left of the page view.
  addButton(Icons::ZUBBO, Icons::ZUBBO, T::ZUBBO, 0, 0, 2 * U, S, false)->setIconScale(0.75 * s);
  addSpeedControl(0, S, 2 * U, 4 * S, false);
  addButton(Icons::ARCHIVE, Icons::ARCHIVE_ON, T::FILE, 0, 5 * S, 2 * U, S / 2, false)
      ->setIconScale(s);
  addButton(Icons::FOLDER, Icons::FOLDER_ON, T::FOLDER, 0, 5.5 * S, 2 * U, S / 2, false)
      ->setIconScale(0.75 * s);
  addPageCaption(0, 6 * S, 2 * U, S, false);

  // Over the page, while the page slider is open.
  addFileCaption(2 * U, 0, W - 4 * U, U, APP_NAME);
  _fileCaption->setVisible(false);
  _fileCaption->setAlpha(0.8);
  _fileCaption->setTextColor(0xFF9933);
  // A dark band behind the path keeps it readable over any art.
  MyGraphics::applyGradientColor(_fileCaption->graphics(), U, W - 4 * U, true);
  addPageSlider(2 * U, H - U, W - 4 * U, U);
  _pageControl->setAlpha(0.8);

  // Right of it.
  const double right = W - 2 * U;
  addButton(screen, screenOn, T::FULLSCREEN, right, 0, 2 * U, Tr, false)->setIconScale(0);
  addButton(Icons::STEP_BACK, Icons::STEP_BACK_ON, T::PREV_KOMA, right, Tr, 2 * U, Tr, false)
      ->setIconScale(0.5 * s);
  addButton(Icons::STEP_FORWARD, Icons::STEP_FORWARD_ON, T::NEXT_KOMA, right, 2 * Tr, 2 * U, Tr,
            false)
      ->setIconScale(0.5 * s);
  addPlayButton(right, 3 * Tr, 2 * U, Tr, false);
  _playButton->setIconScale(0.5 * s);
  addButton(Icons::PAGE_FORWARD, Icons::PAGE_FORWARD_ON, T::NEXT_PAGE, right, 4 * Tr, 2 * U, Tr,
            false)
      ->setIconScale(0.5 * s);
  addButton(Icons::PAGE_BACK, Icons::PAGE_BACK_ON, T::PREV_PAGE, right, 5 * Tr, 2 * U, Tr, false)
      ->setIconScale(0.5 * s);

  // Comes last because it needs the play button made above.
  showPlayState();
}

void ControlPanelV::onPageSliderToggled(bool open) {
  // The caption does not exist until the first landscape layout.
  if (_fileCaption) _fileCaption->setVisible(open);
}

}  // namespace paxu
