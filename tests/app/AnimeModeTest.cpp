// Anime mode through the whole reader on the sample comic: the main page's hand-off of each
// analysed page, the transport commands in anime mode and the timed page change.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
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
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/Tween.h"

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

// The pictures of anime mode, drawn the way the window draws them, at rest and at chosen frames
// of the motions: the first move and its fade, the sharp view it rests on, and the motions
// after the timer has turned the page. Each is the page view's pixels as this reader has always
// drawn them (their checksums), so a faster road to any of these frames must land on the same
// pixels.
TEST_F(AnimeMode, TheFramesOfTheMotionsAreDrawnPixelForPixelAsBefore) {
  const double frameMs = 1000.0 / 60;
  QImage window(stage->stageWidth(), stage->stageHeight(), QImage::Format_RGB32);
  auto viewChecksum = [&] {
    {
      QPainter p(&window);
      Renderer::paintWindow(p, *stage, QRegion(window.rect()), window.size(), 1);
    }
    const Point at = pageView->localToGlobal({0, 0});
    const QRect view =
        QRect(int(at.x), int(at.y), int(Settings::targetWidth), int(Settings::targetHeight)) &
        window.rect();
    std::uint64_t h = 14695981039346656037ull;
    for (int y = view.top(); y <= view.bottom(); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(window.constScanLine(y));
      for (int x = view.left(); x <= view.right(); ++x)
        h = (h ^ (row[x] & 0xFFFFFF)) * 1099511628211ull;
    }
    return h;
  };
  struct Sample {
    const char* what;
    int page;   // the page taken this many times after the first
    int frame;  // frames since that page was taken (the first page: since play)
    std::uint64_t checksum;
  };
  const Sample samples[] = {
      {"at rest in page mode", -1, 0, 0x4a0d55b040095f10},
      {"the first frame of the first move", 0, 1, 0x8db61d0809b082dc},
      {"early in the first move", 0, 6, 0x39d7a30542ae13a},
      {"in the middle of the first move", 0, 24, 0x2f7dcf71d4af375b},
      {"late in the first move", 0, 40, 0xeab1e51655da122a},
      {"early in the first fade", 0, 50, 0xdcd58677387e9dc2},
      {"late in the first fade", 0, 55, 0xe991fe3eef208c69},
      {"resting on the sharp view", 0, 90, 0x83af69341c058},
      {"the camera taking over from the sharp view", 0, 108, 0x2ed32b753099437e},
      {"in the middle of a linear move", 0, 117, 0x6e4745a9795a747a},
      {"late in the linear move", 0, 132, 0x59c65f55c726d279},
      {"in its fade", 0, 137, 0xe76c5ba4b0a73e9d},
      {"the next page, whole", 1, 0, 0xacfe7da297fc7f2},
      {"early in its first move", 1, 3, 0xac3a4ea5f0e7325c},
      {"in the middle of its first move", 1, 30, 0xe829ec4af3294945},
      {"in its first fade", 1, 50, 0xcc0b8aa1da791689},
      {"resting on its first panel", 1, 100, 0x618d8462636d2c5c},
      {"a page later, in the middle of a move", 2, 20, 0x87eff0f4bf95e513},
  };
  std::vector<std::uint64_t> got;
  auto take = [&](int page, int frame) {
    for (const Sample& s : samples)
      if (s.page == page && s.frame == frame) got.push_back(viewChecksum());
  };
  take(-1, 0);
  // Only the samples move the tweens: each frame of a page's first motion is drawn at the
  // moment it would be, counted from the start of that motion, whenever the page arrived.
  stage->setFrameRate(0.001);
  send("＞");
  ASSERT_TRUE(pumpUntil([this] { return pagesTaken == 1; }));
  engine().resetDelay(450);
  ASSERT_TRUE(engine().tween(0));
  Clock& clock = Clock::instance();
  double origin = engine().tween(0)->startMs();
  int page = 0, frame = 0;
  for (int frames = 0; page <= 2 && frames < 20000; ++frames) {
    const int before = pagesTaken;
    clock.advance(std::max(origin + (frame + 1) * frameMs - clock.now(), 0.0));
    QCoreApplication::processEvents();
    if (Settings::isWaitingPage) {
      ASSERT_TRUE(pumpUntil([&] { return pagesTaken > before; }));
    }
    if (pagesTaken > before) {
      ++page;
      frame = 0;
      ASSERT_TRUE(engine().tween(0));
      origin = engine().tween(0)->startMs();
      clock.advance(std::max(origin - clock.now(), 0.0));
    } else {
      ++frame;
    }
    // The frame tick puts the tweens where they are at this moment.
    Tween::updateAll();
    take(page, frame);
  }
  ASSERT_EQ(got.size(), std::size(samples));
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], samples[i].checksum) << samples[i].what << ": 0x" << std::hex << got[i];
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
