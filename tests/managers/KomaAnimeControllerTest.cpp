// The controller between the page view's layers and the engine, through the sequences of
// anime mode: play from page mode, a timed page change, steps across pages, pause, stop.
#include <gtest/gtest.h>

#include <cmath>

#include "config/Settings.h"
#include "formats/KomaLinkedList.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/KomaAnimeController.h"
#include "managers/ReadingMode.h"
#include "platform/Clock.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

KomaLinkedList listOf(const std::vector<Rectangle>& rects, int flags = 0) {
  KomaLinkedList list;
  for (const Rectangle& r : rects) list.push(KomaData::create(r, flags));
  return list;
}

// Two panels side by side, held 3 ticks each (flags 4).
const std::vector<Rectangle> TWO = {{140, 0, 140, 400}, {0, 0, 140, 400}};

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::instance().setManual(true);
    const double now = Clock::instance().now();
    Clock::instance().advance(std::ceil(now) - now);
    stage = std::make_unique<Stage>(1080, 1400);
    Settings::stage = stage.get();
    ReadingMode::getInstance().setPageMode(true);
    ReadingMode::getInstance().setWaitingPage(false);
    page = make<Bitmap>(std::make_shared<BitmapData>(980, 1400, true, 0xFFFFFFFF));
    koma = make<Bitmap>(std::make_shared<BitmapData>(1080, 1400, true, 0));
    anime = make<Bitmap>(std::make_shared<BitmapData>(1080, 1400, true, 0));
    for (auto& l : {page, koma, anime}) stage->addChild(l);
    page->setX(50);
    ctl().setLayers(page, koma, anime);
    FileManager::getInstance().setTotalPage(4);
    FileManager::getInstance().setPage(1);
  }
  void TearDown() override { KomaAnimation::getInstance().stop(); }

  static KomaAnimeController& ctl() { return KomaAnimeController::getInstance(); }
  static KomaAnimation& engine() { return KomaAnimation::getInstance(); }
  static FileManager& fm() { return FileManager::getInstance(); }
  static void advance(double ms) { Clock::instance().advance(ms); }
  // The page view layer shows a new page and the main page hands its panels over.
  void pageArrives(const std::vector<Rectangle>& rects, std::uint32_t colour = 0xFFFFFFFF) {
    page->setBitmapData(std::make_shared<BitmapData>(980, 1400, true, colour));
    AnimePage taken;
    taken.panels = listOf(rects, 4);
    taken.analysisScale = 400.0 / 1400;
    taken.analysisWidth = 280;
    taken.analysisHeight = 400;
    taken.viewWidth = 1080;
    taken.viewHeight = 1400;
    taken.page = fm().page();
    taken.pageCount = fm().totalPage();
    ctl().execute(taken);
  }
  bool movingTo(double x) const {
    return engine().tween(0) && engine().tween(0)->isPlaying() &&
           std::abs(engine().tween(0)->finish() - x) < 1e-6;
  }
  // Layer x at which panel rect lies centred in the view.
  static double centredX(const Rectangle& r) {
    return 540 - (r.x + r.width / 2) * engine().komaScale2();
  }

  std::unique_ptr<Stage> stage;
  std::shared_ptr<Bitmap> page, koma, anime;
};

TEST_F(Controller, StartBeforeAnyPanelsDoesNothing) {
  ctl().Start();
  EXPECT_FALSE(ctl().isPlaying());
  EXPECT_FALSE(ctl().isSetMangaData());
  EXPECT_TRUE(Settings::isPageMode);
}

TEST_F(Controller, PlayFromPageModeShowsTheFirstPanelOfThePageOnScreen) {
  ctl().stepForMove();  // the transport's "＞" in page mode, then Start()
  ctl().Start();
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_TRUE(ctl().isPlaying());
  EXPECT_EQ(fm().page(), 1);  // the current page is reloaded, not the next one

  pageArrives(TWO, 0xFF808080);
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_TRUE(movingTo(centredX(TWO[0])));
  EXPECT_TRUE(anime->visible());
  EXPECT_FALSE(page->visible());
  EXPECT_FALSE(koma->visible());
  // The animation layer is a copy of the page layer, not the page layer itself.
  ASSERT_TRUE(anime->bitmapData());
  EXPECT_NE(anime->bitmapData(), page->bitmapData());
  EXPECT_EQ(anime->bitmapData()->getPixel32(10, 10), 0xFF808080u);
  EXPECT_TRUE(anime->smoothing);
  EXPECT_TRUE(ctl().isSetMangaData());
}

TEST_F(Controller, TimedPageChangeStartsTheNewPageWholeAndPlaysOn) {
  ctl().stepForMove();
  ctl().Start();
  pageArrives(TWO);
  advance(3 * 900);
  EXPECT_EQ(engine().komaId(), 1u);
  advance(3 * 900);  // the last panel's dwell is over
  EXPECT_TRUE(Settings::isWaitingPage);
  EXPECT_FALSE(ctl().isPlaying());
  EXPECT_EQ(fm().page(), 2);

  auto before = anime->bitmapData();
  pageArrives(TWO);
  EXPECT_FALSE(Settings::isWaitingPage);
  EXPECT_TRUE(ctl().isPlaying());
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_TRUE(before->disposed());
  // From the whole new page at scale 1, centred across the view, to panel 0.
  EXPECT_EQ(engine().tween(2)->position(), 1);
  EXPECT_EQ(engine().tween(0)->position(), 50);
  EXPECT_EQ(engine().tween(1)->position(), 0);
  EXPECT_TRUE(movingTo(centredX(TWO[0])));
  advance(3 * 900);
  EXPECT_EQ(engine().komaId(), 1u);
}

TEST_F(Controller, ManualStepsCrossPagesBothWaysAndLeaveTheTimerAlone) {
  ctl().stepForMove();
  pageArrives(TWO);
  ctl().stepForMove();
  EXPECT_EQ(engine().komaId(), 1u);
  ctl().stepForMove();  // past the last panel: page 2, first panel
  EXPECT_EQ(fm().page(), 2);
  pageArrives({{0, 0, 280, 100}, {0, 100, 280, 100}, {0, 200, 280, 200}});
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_FALSE(ctl().isPlaying());

  ctl().Start();
  ctl().stepBackMove();  // before the first panel: page 1, last panel
  EXPECT_EQ(fm().page(), 1);
  pageArrives(TWO);
  EXPECT_EQ(engine().komaId(), 1u);
  EXPECT_TRUE(movingTo(centredX(TWO[1])));
  EXPECT_TRUE(ctl().isPlaying());
}

TEST_F(Controller, StepBackFromPageModeLandsOnTheLastPanelOfThePreviousPage) {
  ctl().stepForMove();
  pageArrives(TWO);
  ctl().stepForMove();
  ctl().Stop();
  ReadingMode::getInstance().setPageMode(true);  // the transport returns to page mode
  page->setVisible(true);

  ctl().stepBackMove();
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_TRUE(anime->visible());
  EXPECT_FALSE(page->visible());
  EXPECT_EQ(fm().page(), 0);
  pageArrives({{0, 0, 280, 200}, {0, 200, 280, 200}, {0, 0, 100, 100}});
  EXPECT_EQ(engine().komaId(), 2u);
}

TEST_F(Controller, PauseAndResumeKeepTheDwellCount) {
  ctl().stepForMove();
  ctl().Start();
  pageArrives(TWO);
  advance(2 * 900);
  ctl().Pause();
  EXPECT_FALSE(ctl().isPlaying());
  advance(10000);
  EXPECT_EQ(engine().komaId(), 0u);
  ctl().Start();
  advance(899);
  EXPECT_EQ(engine().komaId(), 0u);
  advance(1);
  EXPECT_EQ(engine().komaId(), 1u);
}

TEST_F(Controller, StopRewindsAndPanelDataStaysSet) {
  ctl().stepForMove();
  ctl().Start();
  pageArrives(TWO);
  ctl().stepForMove();
  ctl().Stop();
  EXPECT_FALSE(ctl().isPlaying());
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_TRUE(ctl().isSetMangaData());
  fm().dispatchEvent(Event(FileManager::FILE_LOADED));
  EXPECT_TRUE(ctl().isSetMangaData());
  // Stopped, Stop only rewinds.
  engine().setKomaId(1);
  ctl().Stop();
  EXPECT_EQ(engine().komaId(), 0u);
}

}  // namespace
}  // namespace paxu
