/*
 * Builds the reading screen and keeps it fitted to the stage. Construction only registers a
 * listener; the work waits in init() until the node is on the stage, and Settings::stage must be
 * set by then. After that, a stage resize recomputes orientation, scale and target size, lays out
 * the panels and loads the current page again. Alerts, notices and save failures arrive through
 * callbacks that init() installs and the destructor clears.
 */
#include "app/ComicTest.h"

#include <exception>

#include "ads/ANEAdmob.h"
#include "app/Caption.h"
#include "app/Main.h"
#include "comic/ZipImage.h"
#include "config/App.h"
#include "config/ControlBand.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/DataManager.h"
#include "managers/DebugInfoManager.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "panel/AlertPanel.h"
#include "panel/ControlPanel.h"
#include "panel/ControlPanelV.h"
#include "panel/CreditPanel.h"
#include "panel/FileBrowserPanel.h"
#include "panel/HistoryPanel.h"
#include "panel/LoadingIndicator.h"
#include "panel/PageOverviewPanel.h"
#include "panel/PageViewPanel.h"
#include "platform/Bitmap.h"
#include "platform/DocumentStorage.h"
#include "platform/Stage.h"

namespace paxu {

ComicTest::ComicTest() {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

ComicTest::~ComicTest() {
  // The alert and notice callbacks capture this object, so they must be gone before it is; the
  // stage listeners below are removed for the same reason.
  PanelManager::getInstance().setAlertShower(nullptr);
  PanelManager::getInstance().setNoticeShower(nullptr);
  DataManager::setSaveFailureListener(nullptr);
  if (Settings::stage) {
    Settings::stage->removeEventListener(Event::RESIZE, _resizeListener);
    Settings::stage->removeEventListener(Event::ORIENTATION_CHANGE, _orientationListener);
  }
}

void ComicTest::init() {
  if (_initialised) return;
  _initialised = true;
  _scale = Settings::scale;
  Stage* stage = Settings::stage;
  stage->quality = STAGE_QUALITY;
  _resizeListener = stage->addEventListener(Event::RESIZE, [this](Event&) { onStageResize(); });
  _orientationListener =
      stage->addEventListener(Event::ORIENTATION_CHANGE, [this](Event&) { onOrientationChange(); });
  // The cast keeps the fraction: 1900 by 1000 gives 1.9 and counts as landscape, where integer
  // division would give 1. A square stage counts as portrait.
  Settings::isLandscape = double(stage->stageWidth()) / stage->stageHeight() > 1;
  Settings::isFullscreen = false;
  Settings::HEIGHT_ANALYSIS = HEIGHT_ANALYSIS;
  ReadingMode::getInstance().setPageMode(true);
  Settings::location = "local";
  FileManager::getInstance();
  PanelManager::getInstance();
  createPanels();
  // Alerts lie over every panel; a new one replaces the one still shown.
  PanelManager::getInstance().setAlertShower([this](const std::string& line) {
    auto& panels = PanelManager::getInstance();
    // Only an alert still attached to this screen is removed; one that was already closed has no
    // parent here.
    if (auto old = panels.alertPanel(); old && old->parent() == this) removeChild(old.get());
    // A search from position 0 can match only at the start, so this is a prefix test: a line that
    // begins with SAVE_FAILED is not about a file.
    const bool aboutAFile = line.rfind(DataManager::SAVE_FAILED, 0) != 0;
    addChild(make<AlertPanel>(line, aboutAFile));
  });
  DataManager::setSaveFailureListener(
      [](const std::string& line) { PanelManager::getInstance().showAlert(line); });
  // What the open comic passed over is said over it, not as a file that cannot be opened.
  PanelManager::getInstance().setNoticeShower(
      [this](const std::string& line) { Caption::notice(*this, line); });
  startAd();
}

void ComicTest::createPanels() {
  // The reading screen's panels are added here in their registration order: page view,
  // horizontal and vertical control panel, credit overlay, loading indicator.
  _pageViewPanel = make<PageViewPanel>(4);
  KomaAnimeController::getInstance();
  auto controlPanel = make<ControlPanel>();
  auto controlPanelV = make<ControlPanelV>();
  // The manager is handed the page view panel, which therefore has to be created before this call.
  auto& pageView = PageViewManager::getInstance(_pageViewPanel.get());
  pageView.setMethod(PAGE_METHOD);
  ZipImage::getInstance();
  KomaAnimation::getInstance();
  DebugInfoManager::getInstance();
  addChild(_pageViewPanel);
  (Settings::isLandscape ? static_cast<DisplayObject&>(*controlPanel) : *controlPanelV)
      .setVisible(false);
  // Just one of the two control panels starts visible: the vertical one in landscape, the
  // horizontal one in portrait.
  addChild(controlPanel);
  addChild(controlPanelV);
  auto credit = make<CreditPanel>();
  credit->setVisible(false);
  addChild(credit);
  auto loading = make<LoadingIndicator>();
  addChild(loading);
  loading->setVisible(false);
  // The library and the history panel wait hidden for their commands.
  auto library = make<FileBrowserPanel>();
  library->setVisible(false);
  addChild(library);
  auto history = make<HistoryPanel>("");
  history->setVisible(false);
  addChild(history);
  auto overview = make<PageOverviewPanel>();
  overview->setVisible(false);
  addChild(overview);
}

void ComicTest::startAd() {
  if (!App::aneAdmob) App::aneAdmob = std::make_shared<ANEAdmob>();
  if (!App::aneAdmob->isSupported()) return;
  // Setup is kept to a single run for this screen, while showing the banner may be repeated.
  if (!_adStarted) {
    _adStarted = true;
    App::aneAdmob->setup(Settings::IsTestAd() ? TEST_BANNER_UNIT_ID : BANNER_UNIT_ID);
  }
  App::aneAdmob->showBanner();
}

void ComicTest::updateTargetSize(int w, int h) {
  // Cuts to whole pixels and turns anything below zero into 0, since converting a negative double
  // to an unsigned type is undefined: 719.8 becomes 719 and -3 becomes 0.
  auto u32 = [](double v) { return v <= 0 ? 0u : std::uint32_t(v); };
  const PageArea area = ControlBand::pageArea(w, h, Settings::scale, Settings::AdHeight(),
                                              Settings::isFullscreen, Settings::isLandscape);
  Settings::targetWidth = u32(area.width);
  Settings::targetHeight = u32(area.height);
}

void ComicTest::onStageResize() {
  Stage* stage = Settings::stage;
  // Laying out the panels may resize the stage again; that resize is not handled twice.
  stage->removeEventListener(Event::RESIZE, _resizeListener);
  // Orientation and scale are brought up to date before updateTargetSize(), which reads both from
  // Settings.
  Settings::isLandscape = double(stage->stageWidth()) / stage->stageHeight() > 1;
  Main::fitScaleToStage();
  updateTargetSize(stage->stageWidth(), stage->stageHeight());
  // The animation is stopped and page mode restored before the panels change size and the page is
  // loaded again.
  TransportController::getInstance().stopAnime();
  ReadingMode::getInstance().setPageMode(true);
  PanelManager::getInstance().resizeAll();
  // A page that fails to load is only traced, so control still reaches the line that puts the
  // resize listener back.
  try {
    FileManager::getInstance().loadCurrentPage();
  } catch (const std::exception& e) {
    if (App::main) App::main->Trace(e.what());
  }
  // Registering gives a new id, stored over the old one so that the next resize and the destructor
  // remove the right listener.
  _resizeListener = stage->addEventListener(Event::RESIZE, [this](Event&) { onStageResize(); });
}

void ComicTest::onOrientationChange() {
  if (App::main) App::main->Trace("orientation changed");
}

void ComicTest::exit() {
  // The history update has to come before the wait, which would otherwise not cover its write; the
  // storage is released only after both.
  FileManager::getInstance().updateHistoryData();
  // The last place is on the disk (or its failure known) before the process goes.
  DataManager::waitForWrites();
  if (App::doc) App::doc->release();
}

}  // namespace paxu
