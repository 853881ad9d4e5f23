#include "app/ComicTest.h"

#include <exception>

#include "ads/ANEAdmob.h"
#include "config/App.h"
#include "app/Main.h"
#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "managers/KomaAnimation.h"
#include "formats/ResizeMethod.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/DebugInfoManager.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "panel/ControlPanel.h"
#include "panel/ControlPanelV.h"
#include "panel/CreditPanel.h"
#include "panel/LoadingIndicator.h"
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
  if (_pageResizedListener)
    PageViewManager::getInstance().removeEventListener(PageViewManager::PAGE_RESIZED,
                                                        _pageResizedListener);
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
  stage->quality = "best";
  _resizeListener = stage->addEventListener(Event::RESIZE, [this](Event&) { onStageResize(); });
  _orientationListener = stage->addEventListener(Event::ORIENTATION_CHANGE,
                                                 [this](Event&) { onOrientationChange(); });
  Settings::isLandscape = double(stage->stageWidth()) / stage->stageHeight() > 1;
  Settings::isFullscreen = false;
  Settings::HEIGHT_ANALYSIS = HEIGHT_ANALYSIS;
  ReadingMode::getInstance().setPageMode(true);
  Settings::location = "local";
  FileManager::getInstance();
  PanelManager::getInstance();
  createPanels();
  startAd();
}

void ComicTest::createPanels() {
  // The reading screen's panels are added here in their registration order: page view,
  // horizontal and vertical control panel, credit overlay, loading indicator.
  _pageViewPanel = make<PageViewPanel>(4);
  KomaAnimeController::getInstance();
  auto controlPanel = make<ControlPanel>();
  auto controlPanelV = make<ControlPanelV>();
  auto& pageView = PageViewManager::getInstance(_pageViewPanel.get());
  pageView.setMethod(ResizeMethod::NO_FILTER_QUALITY);
  _pageResizedListener = pageView.addEventListener(PageViewManager::PAGE_RESIZED,
                                                   [this](Event&) { onPageResized(); });
  ZipImage::getInstance();
  KomaAnimation::getInstance();
  DebugInfoManager::getInstance();
  addChild(_pageViewPanel);
  (Settings::isLandscape ? static_cast<DisplayObject&>(*controlPanel) : *controlPanelV)
      .setVisible(false);
  addChild(controlPanel);
  addChild(controlPanelV);
  auto credit = make<CreditPanel>();
  credit->setVisible(false);
  addChild(credit);
  auto loading = make<LoadingIndicator>();
  addChild(loading);
  loading->setVisible(false);
}

void ComicTest::startAd() {
  if (!App::aneAdmob) App::aneAdmob = std::make_shared<ANEAdmob>();
  if (!App::aneAdmob->isSupported()) return;
  if (!_adStarted) {
    _adStarted = true;
    App::aneAdmob->setup(Settings::IsTestAd() ? TEST_BANNER_UNIT_ID : BANNER_UNIT_ID);
  }
  App::aneAdmob->showBanner();
}

void ComicTest::updateTargetSize(int w, int h) {
  const double s = Settings::scale;
  auto u32 = [](double v) { return v <= 0 ? 0u : std::uint32_t(v); };
  if (Settings::isFullscreen) {
    Settings::targetWidth = u32(w);
    Settings::targetHeight = u32(h);
  } else if (Settings::isLandscape) {
    Settings::targetWidth = u32(w - 192 * s);
    Settings::targetHeight = u32(h - Settings::AdHeight());
  } else {
    Settings::targetWidth = u32(w);
    Settings::targetHeight = u32(h - 192 * s - Settings::AdHeight());
  }
}

void ComicTest::onStageResize() {
  Stage* stage = Settings::stage;
  // Laying out the panels may resize the stage again; that resize is not handled twice.
  stage->removeEventListener(Event::RESIZE, _resizeListener);
  Settings::isLandscape = double(stage->stageWidth()) / stage->stageHeight() > 1;
  updateTargetSize(stage->stageWidth(), stage->stageHeight());
  TransportController::getInstance().stopAnime();
  ReadingMode::getInstance().setPageMode(true);
  PanelManager::getInstance().resizeAll();
  try {
    FileManager::getInstance().loadCurrentPage();
  } catch (const std::exception& e) {
    if (App::main) App::main->Trace(e.what());
  }
  _resizeListener = stage->addEventListener(Event::RESIZE, [this](Event&) { onStageResize(); });
}

void ComicTest::onPageResized() {
  const auto& layers = _pageViewPanel->layers();
  if (!Settings::isPageMode) {
    analyseForAnime(*layers[0]);
    return;
  }
  layers[0]->setVisible(true);
  layers[1]->setVisible(false);
  layers[2]->setVisible(false);
}

void ComicTest::analyseForAnime(const Bitmap& pageLayer) {
  const BitmapDataPtr page = pageLayer.bitmapData();
  if (!page || page->disposed()) return;
  KomaLinkedList panels;
  try {
    panels = detectPanels(*page);
  } catch (const std::exception& e) {
    // A page that cannot be analysed (a strip whose analysis copy would be too large) is held
    // whole, like a page without panels; this runs inside the page-loading chain, which an
    // escaping error would end.
    _analysisBitmap.reset();
    if (App::main) App::main->Trace(e.what());
  }
  KomaAnimeController::getInstance().execute(panels);
}

KomaLinkedList ComicTest::detectPanels(const BitmapData& page) {
  _analysisBitmap.reset();
  AnalysisImage::Reduced reduced = AnalysisImage::reduce(page, HEIGHT_ANALYSIS);
  Settings::analysisScale = reduced.scale;
  _analysisBitmap = std::move(reduced.bitmap);
  BitmapDataPtr blackAndWhite = _analysisBitmap->clone();
  AnalysisImage::toBlackAndWhite(*blackAndWhite);
  KomaResult result = Koma::analyzeSobel(*blackAndWhite, *blackAndWhite,
                                         KomaOptions{Settings::screenSize, Settings::isLandscape});
  _analysisBitmap.reset();
  return std::move(result.komaDataArr);
}

void ComicTest::onOrientationChange() {
  if (App::main) App::main->Trace("orientation changed");
}

void ComicTest::exit() {
  FileManager::getInstance().updateHistoryData();
  if (App::doc) App::doc->release();
}

}  // namespace paxu
