// Anime mode through the whole reader on the sample comic: the main page's hand-off of each
// analysed page, the transport commands in anime mode and the timed page change.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <functional>

#include "app/ComicTest.h"
#include "app/Main.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/KomaAnimeController.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "managers/TransportController.h"
#include "panel/PageViewPanel.h"
#include "platform/Clock.h"
#include "platform/ImageDecoder.h"
#include "platform/Screen.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

// The reader on a portrait stage with the sample archive open, time moved by hand; page
// decoding still completes through the event loop.
class AnimeMode : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::instance().setManual(true);
    const double now = Clock::instance().now();
    Clock::instance().advance(std::ceil(now) - now);
    Settings::setDesktopBuild(true);
    Screen::setDpi(480);
    stage = std::make_unique<Stage>(1080, 1920);
    stage->setFullScreenSize(1080, 1920);
    main = std::make_shared<Main>();
    stage->addChild(main);
    stage->dispatchEvent(Event(Event::RESIZE));
    pageView = main->mainPage()->pageViewPanel();
    KomaAnimation::getInstance().addEventListener(KomaAnimation::PAGE_COMPLETED,
                                                  [this](Event&) { ++pagesTaken; });
    PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                    [this](Event&) { ++pagesFitted; });
    FileManager::getInstance().loadSelectedFile(PAXU_SAMPLE_DIR "/sample.cbz");
    ASSERT_TRUE(pumpUntil([this] { return pagesFitted == 1; })) << "no first page";
  }
  void TearDown() override { KomaAnimation::getInstance().stop(); }

  static bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }
  static void send(const std::string& label) {
    TransportController::getInstance().transport(label);
  }
  static KomaAnimation& engine() { return KomaAnimation::getInstance(); }
  static KomaAnimeController& ctl() { return KomaAnimeController::getInstance(); }
  static FileManager& fm() { return FileManager::getInstance(); }
  const std::shared_ptr<Bitmap>& layer(int i) const { return pageView->layers()[i]; }
  // Plays until the engine has taken n pages in all.
  bool playUntilPagesTaken(int n) {
    for (int i = 0; i < 400 && pagesTaken < n; ++i) {
      Clock::instance().advance(900);
      QCoreApplication::processEvents();
      if (Settings::isWaitingPage) pumpUntil([&] { return pagesTaken >= n; });
    }
    return pagesTaken >= n;
  }

  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> main;
  std::shared_ptr<PageViewPanel> pageView;
  int pagesTaken = 0, pagesFitted = 0;
};

TEST_F(AnimeMode, PlayAnalysesThePageOnScreenAndMovesToItsFirstPanel) {
  EXPECT_TRUE(layer(0)->visible());
  EXPECT_FALSE(layer(2)->visible());
  EXPECT_EQ(pagesTaken, 0);  // page mode runs no detection

  send("＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_EQ(fm().page(), 0);
  EXPECT_TRUE(ctl().isPlaying());
  EXPECT_GE(engine().komaSeqLength(), 1u);
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_EQ(Settings::analysisScale, 400.0 / layer(0)->bitmapData()->height());
  EXPECT_TRUE(layer(2)->visible());
  EXPECT_FALSE(layer(0)->visible());
  ASSERT_TRUE(engine().tween(0));
  EXPECT_TRUE(engine().tween(0)->isPlaying());
  // The panel is inside the analysed page.
  const Rectangle& first = engine().komaSeqArr()[0];
  EXPECT_GE(first.x, 0);
  EXPECT_LE(first.right(), engine().xNum() + 1e-9);
  EXPECT_LE(first.bottom(), 400 + 1e-9);

  send("＞");
  EXPECT_FALSE(ctl().isPlaying());
  send("＞");
  EXPECT_TRUE(ctl().isPlaying());
  EXPECT_FALSE(Settings::isPageMode);
}

TEST_F(AnimeMode, TheTimerTurnsThePageAfterTheLastPanelAndPlaysOn) {
  send("＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  ASSERT_TRUE(playUntilPagesTaken(3));
  EXPECT_EQ(fm().page(), 2);
  EXPECT_FALSE(Settings::isWaitingPage);
  EXPECT_TRUE(ctl().isPlaying());
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_TRUE(layer(2)->visible());
}

TEST_F(AnimeMode, PageCommandsInAnimeModeShowTheWholePageFirst) {
  send("＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  const int fitted = pagesFitted;
  send("＞＞");
  EXPECT_FALSE(ctl().isPlaying());
  EXPECT_TRUE(Settings::isPageMode);
  ASSERT_TRUE(pumpUntil([&] { return pagesFitted == fitted + 1; }));
  EXPECT_EQ(fm().page(), 0);  // the same page, whole
  EXPECT_TRUE(layer(0)->visible());
  EXPECT_FALSE(layer(2)->visible());
  EXPECT_EQ(pagesTaken, 1);
  send("＞＞");
  ASSERT_TRUE(pumpUntil([&] { return pagesFitted == fitted + 2; }));
  EXPECT_EQ(fm().page(), 1);
}

TEST_F(AnimeMode, JumpsInAnimeModeShowTheNewPageWholeAndStayInAnimeMode) {
  send("＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  Clock::instance().advance(1500);  // the first move and its fade are over
  ASSERT_EQ(layer(2)->alpha(), 0);
  send("＞｜");
  EXPECT_FALSE(ctl().isPlaying());
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 2; }));
  EXPECT_EQ(fm().page(), fm().totalPage() - 1);
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_TRUE(layer(2)->visible());
  EXPECT_FALSE(layer(1)->visible());
  EXPECT_EQ(layer(2)->alpha(), 1);
  EXPECT_EQ(layer(2)->scaleX(), 1);
  Clock::instance().advance(1500);
  EXPECT_EQ(layer(2)->scaleX(), 1);  // nothing moves until the reader plays or steps
}

TEST_F(AnimeMode, StepsCrossPagesBothWaysOnTheSample) {
  send("｜＞");  // from page mode: the first panel of page 0
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  EXPECT_FALSE(ctl().isPlaying());
  const unsigned onPage0 = engine().komaSeqLength();
  for (unsigned i = 1; i < onPage0; ++i) send("｜＞");
  EXPECT_EQ(engine().komaId(), onPage0 - 1);
  send("｜＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 2; }));
  EXPECT_EQ(fm().page(), 1);
  EXPECT_EQ(engine().komaId(), 0u);

  send("＜｜");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 3; }));
  EXPECT_EQ(fm().page(), 0);
  EXPECT_EQ(engine().komaId(), onPage0 - 1);
  EXPECT_FALSE(ctl().isPlaying());
}

// A step past the last panel into the next page lands on the same panels and shows the same
// pixels whether that page's fit and detection were made ahead or are still being made.
class AnimeModeCrossing : public AnimeMode, public ::testing::WithParamInterface<bool> {};

TEST_P(AnimeModeCrossing, AStepIntoTheNextPageLandsOnItsPanelsAsDetectedOnTheSpot) {
  const bool readAheadDone = GetParam();
  send("｜＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  for (unsigned i = 1; i < engine().komaSeqLength(); ++i) send("｜＞");
  PagePipeline& pipeline = PagePipeline::getInstance();
  if (readAheadDone) {
    ASSERT_TRUE(pumpUntil([] { return PageViewManager::getInstance().aheadFitStarted(); }));
    ImageDecoder::waitForWorkers();
  }
  const auto detections = pipeline.detections();
  const auto takenAhead = pipeline.detectionsTakenAhead();
  send("｜＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 2; }));
  ASSERT_EQ(fm().page(), 1);
  EXPECT_EQ(engine().komaId(), 0u);
  if (readAheadDone) {
    EXPECT_EQ(pipeline.detections(), detections);
    EXPECT_EQ(pipeline.detectionsTakenAhead(), takenAhead + 1);
  } else {
    EXPECT_EQ(pipeline.detections() + pipeline.detectionsTakenAhead(), detections + takenAhead + 1);
  }

  const BitmapDataPtr fitted = layer(0)->bitmapData();
  const BitmapDataPtr copy = layer(2)->bitmapData();
  ASSERT_TRUE(fitted && copy);
  ASSERT_EQ(copy->width(), fitted->width());
  ASSERT_EQ(copy->height(), fitted->height());
  for (int y = 0; y < fitted->height(); y += 7)
    for (int x = 0; x < fitted->width(); x += 5)
      ASSERT_EQ(copy->getPixel32(x, y) | 0xFF000000u, fitted->getPixel32(x, y) | 0xFF000000u)
          << x << "," << y;

  const double scale = Settings::analysisScale;
  const std::vector<Rectangle> taken = engine().komaSeqArr();
  std::vector<Rectangle> onTheSpot;
  const PagePipeline::DetectedPanels detected = PagePipeline::detectPanels(*fitted);
  for (auto it = detected.panels.iterator(); it->hasNext();) onTheSpot.push_back(it->next()->rect);
  EXPECT_EQ(detected.analysisScale, scale);
  EXPECT_EQ(taken, onTheSpot);
  ASSERT_FALSE(taken.empty());
  const double k = engine().komaScale2();
  ASSERT_TRUE(engine().tween(0));
  EXPECT_NEAR(engine().tween(0)->finish(),
              Settings::targetWidth / 2.0 - (taken[0].x + taken[0].width / 2) * k, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(ReadAhead, AnimeModeCrossing, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Done" : "InFlight"; });

// The window resized while a step's move runs and its sharp view is still to be drawn: the
// next step's sharp view has the new view's size, nothing of the old one is shown.
TEST_F(AnimeMode, AResizeDuringAStepLeavesNoSharpViewOfTheOldSize) {
  send("｜＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  ASSERT_GE(engine().komaSeqLength(), 2u);
  send("｜＞");
  const int fitted = pagesFitted;
  stage->setSize(1920, 1080);
  ASSERT_TRUE(pumpUntil([&] { return pagesFitted == fitted + 1; }));
  ImageDecoder::waitForWorkers();
  QCoreApplication::processEvents();
  EXPECT_TRUE(Settings::isPageMode);
  EXPECT_FALSE(layer(1)->visible());

  send("｜＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 2; }));
  for (int t = 0; t < 100; ++t) {
    Clock::instance().advance(1000.0 / 60);
    stage->tick();
    QCoreApplication::processEvents();
  }
  ImageDecoder::waitForWorkers();
  QCoreApplication::processEvents();
  ASSERT_TRUE(layer(1)->visible());
  ASSERT_TRUE(layer(1)->bitmapData());
  EXPECT_EQ(layer(1)->bitmapData()->width(), int(Settings::targetWidth));
  EXPECT_EQ(layer(1)->bitmapData()->height(), int(Settings::targetHeight));
}

TEST_F(AnimeMode, AResizeWhilePlayingStopsAndShowsThePageWhole) {
  send("＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  const int fitted = pagesFitted;
  stage->setSize(1920, 1080);
  EXPECT_FALSE(ctl().isPlaying());
  EXPECT_TRUE(Settings::isPageMode);
  ASSERT_TRUE(pumpUntil([&] { return pagesFitted == fitted + 1; }));
  EXPECT_TRUE(layer(0)->visible());
  EXPECT_FALSE(layer(2)->visible());
  EXPECT_EQ(pagesTaken, 1);
}

// A long strip fits into a page layer a few pixels high; enlarged to analysis height it would
// be far wider than any bitmap may be. Anime mode holds such a page whole and turns it.
TEST_F(AnimeMode, AStripTooWideToAnalyseIsHeldWholeAndTurned) {
  QTemporaryDir dir;
  QImage strip(4000, 10, QImage::Format_RGB32);
  strip.fill(Qt::white);
  ASSERT_TRUE(strip.save(dir.filePath("strip.png")));
  ASSERT_TRUE(strip.save(dir.filePath("strip2.png")));
  fm().loadSelectedFile(dir.filePath("strip.png").toStdString());
  ASSERT_TRUE(pumpUntil([this] { return pagesFitted == 2; }));
  ASSERT_LE(layer(0)->bitmapData()->height(), 4);

  send("＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  EXPECT_EQ(engine().komaSeqLength(), 0u);
  EXPECT_TRUE(ctl().isPlaying());
  ASSERT_TRUE(playUntilPagesTaken(2));
  EXPECT_EQ(fm().page(), 1);
}

}  // namespace
}  // namespace paxu

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace paxu {
namespace {

// The page view's bitmaps in child order (the mascot, then layers 0 to 3), from a tree dump.
QJsonArray pageViewBitmaps(const QJsonObject& node) {
  QJsonArray bitmaps;
  for (const auto& c : node["children"].toArray())
    if (c.toObject()["type"] == "Bitmap") bitmaps.append(c);
  if (bitmaps.size() >= 5) return bitmaps;
  for (const auto& c : node["children"].toArray()) {
    QJsonArray found = pageViewBitmaps(c.toObject());
    if (!found.isEmpty()) return found;
  }
  return {};
}

QJsonArray animeTreeAfter(int ms) {
  QProcess paxu;
  paxu.start(PAXU_BINARY, {"--anime", PAXU_SAMPLE_DIR "/sample.cbz", "--dump-tree", "--wait",
                           QString::number(ms)});
  EXPECT_TRUE(paxu.waitForFinished(60000));
  EXPECT_EQ(paxu.exitCode(), 0) << paxu.readAllStandardError().toStdString();
  return pageViewBitmaps(QJsonDocument::fromJson(paxu.readAllStandardOutput()).object());
}

TEST(AnimeCommandLine, PlaysTheFirstPageFromTheCommandLine) {
  // In the middle of the first move the animation layer is on its way in; after the move and
  // its fade the sharp panel layer is all that shows.
  QJsonArray moving = animeTreeAfter(300);
  ASSERT_EQ(moving.size(), 5);
  EXPECT_FALSE(moving[1].toObject()["visible"].toBool());
  EXPECT_FALSE(moving[2].toObject()["visible"].toBool());
  EXPECT_TRUE(moving[3].toObject()["visible"].toBool());
  EXPECT_EQ(moving[3].toObject()["alpha"].toDouble(), 1);

  QJsonArray still = animeTreeAfter(1500);
  ASSERT_EQ(still.size(), 5);
  EXPECT_TRUE(still[2].toObject()["visible"].toBool());
  EXPECT_EQ(still[3].toObject()["alpha"].toDouble(), 0);
  // The first panel is the page's width (a zoom of a pixel and a half); the move settles once
  // less than half a pixel of it is left, so the layer is no narrower than in the middle.
  EXPECT_GE(still[3].toObject()["width"].toDouble(), moving[3].toObject()["width"].toDouble());
  EXPECT_NEAR(still[3].toObject()["width"].toDouble(), 1081.4, 0.5);
}

}  // namespace
}  // namespace paxu
