// The panel animation engine on pages drawn here, with the clock moved by hand: which scale and
// target each move has, how it moves, how long each panel is held, and how pages are crossed.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/KomaLinkedList.h"
#include "formats/ScaledDraw.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/ReadingMode.h"
#include "platform/Bitmap.h"
#include "platform/Clock.h"
#include "platform/ImageDecoder.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

constexpr double FRAME_MS = 1000.0 / 60;

KomaLinkedList listOf(const std::vector<Rectangle>& rects, const std::vector<int>& flags = {}) {
  KomaLinkedList list;
  for (std::size_t i = 0; i < rects.size(); ++i)
    list.push(KomaData::create(rects[i], i < flags.size() ? flags[i] : 0));
  return list;
}

// A full-resolution page of 40-pixel tiles in varied greys and colours, so that a picture
// shifted by even a few pixels differs visibly from the original.
BitmapDataPtr tiledPage(int width, int height) {
  auto page = std::make_shared<BitmapData>(width, height, false, 0xFFFFFFFF);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint32_t t = std::uint32_t((x / 40) * 7 + (y / 40) * 13);
      std::uint32_t r = 60 + (t * 37) % 190, g = 60 + (t * 71) % 190, b = 60 + (t * 23) % 190;
      page->data()[std::size_t(y) * width + x] = 0xFF000000 | r << 16 | g << 8 | b;
    }
  page->touch();
  return page;
}

// The worked example: a view of 1080 x 1400, the page fitted at 980 x 1400 from a decoded
// image of 1960 x 2800, analysed at 280 x 400.
class Engine : public ::testing::Test {
 protected:
  static constexpr int VIEW_W = 1080, VIEW_H = 1400;
  static constexpr int FULL_W = 1960, FULL_H = 2800;
  static constexpr int PAGE_W = 980, PAGE_H = 1400;
  static constexpr double SCALE = 400.0 / PAGE_H;  // analysis pixels per page-layer pixel

  void SetUp() override {
    Clock::instance().setManual(true);
    // Whole milliseconds from here on, so that periods add up without rounding.
    const double now = Clock::instance().now();
    Clock::instance().advance(std::ceil(now) - now);
    ASSERT_EQ(Clock::instance().now(), std::ceil(now));
    stage = std::make_unique<Stage>(VIEW_W, VIEW_H);
    Settings::stage = stage.get();
    ReadingMode::getInstance().setPageMode(true);
    ReadingMode::getInstance().setWaitingPage(false);
    full = tiledPage(FULL_W, FULL_H);
    fm().currentPage().show(0, full);
    auto fitted = std::make_shared<BitmapData>(PAGE_W, PAGE_H, true, 0xFFFFFFFF);
    drawScaled(*fitted, *full, Matrix::scaling(0.5, 0.5), true, DrawQuality::High16x16);
    koma = std::make_shared<Bitmap>(std::make_shared<BitmapData>(VIEW_W, VIEW_H, true, 0));
    anime = std::make_shared<Bitmap>(fitted, true);
    stage->addChild(koma);
    stage->addChild(anime);
    koma->setVisible(false);
    fm().setTotalPage(3);
    fm().setPage(0);
  }
  void TearDown() override { engine().stop(); }

  static KomaAnimation& engine() { return KomaAnimation::getInstance(); }
  static FileManager& fm() { return FileManager::getInstance(); }
  void take(const std::vector<Rectangle>& rects, const std::vector<int>& flags = {}) {
    AnimePage page;
    page.panels = listOf(rects, flags);
    page.analysisScale = SCALE;
    page.analysisWidth = PAGE_W * SCALE;
    page.analysisHeight = 400;
    page.viewWidth = VIEW_W;
    page.viewHeight = VIEW_H;
    page.pageScale = pageScale;
    page.page = fm().page();
    page.pageCount = fm().totalPage();
    page.decoded = fm().currentPage().data();
    page.fullSizeDecoder = fm().currentPage().fullSizeDecoder();
    engine().setNewPage2(anime, koma, page);
  }
  static void advance(double ms) { Clock::instance().advance(ms); }
  // Time until the current move and its fade are over.
  static void settle() { advance(1500); }
  // Makes the animation layer as the controller does (opaque, drawn by the frame-rate scaler)
  // and records when the stage is asked to present at once.
  void useOpaqueLayerAndRecordPresents() {
    auto opaque = std::make_shared<BitmapData>(PAGE_W, PAGE_H, false, 0xFFFFFFFF);
    opaque->copyPixels(*anime->bitmapData(), anime->bitmapData()->rect(), {0, 0});
    anime->setBitmapData(opaque);
    stage->onPresentRequest = [this] { presentedAt.push_back(Clock::instance().now()); };
  }

  std::unique_ptr<Stage> stage;
  double pageScale = 0.5;  // page-layer pixels per decoded pixel
  BitmapDataPtr full;
  std::shared_ptr<Bitmap> koma, anime;
  std::vector<double> presentedAt;
};

// Four panels in right-to-left reading order: top right, top left, bottom right, bottom left.
const std::vector<Rectangle> FOUR = {
    {140, 0, 140, 130}, {0, 0, 140, 130}, {140, 130, 140, 270}, {0, 130, 140, 270}};

// ---- the rules ---------------------------------------------------------------------------

TEST(KomaDwell, TicksByAreaValueAndFlag) {
  // A panel as wide as the page whose height makes wp * hp * 100 just below v squared has the
  // area value v.
  const double xNum = 280, yNum = 400;
  auto panelOfValue = [&](int v) {
    return v == 0 ? Rectangle{} : Rectangle{0, 0, xNum, (v * v - 0.5) / 100 * yNum};
  };
  const int ticks[] = {3, 1, 2, 3, 4, 5, 8, 9, 10, 15, 16};
  for (int v = 0; v <= 10; ++v)
    EXPECT_EQ(KomaAnimation::calcKomaArea(panelOfValue(v), xNum, yNum, 0), ticks[v])
        << "area value " << v;

  const Rectangle wholePage{0, 0, xNum, yNum};
  struct {
    int flags, ticks;
  } overrides[] = {{0, 16}, {1, 16}, {2, 16}, {8, 16}, {21, 16}, {22, 16},
                   {10, 4}, {11, 5}, {12, 5}, {3, 4},  {4, 3}};
  for (auto c : overrides)
    EXPECT_EQ(KomaAnimation::calcKomaArea(wholePage, xNum, yNum, c.flags), c.ticks)
        << "flags " << c.flags;
  // Small panels keep their override too: a uniform panel is held 3 ticks whatever its size.
  EXPECT_EQ(KomaAnimation::calcKomaArea({0, 0, 10, 10}, xNum, yNum, 4), 3);
  // A full-width strip a quarter of the page high.
  EXPECT_EQ(KomaAnimation::calcKomaArea({0, 0, xNum, yNum / 4}, xNum, yNum, 0), 5);
  EXPECT_EQ(KomaAnimation::calcKomaArea({10, 10, 0, 50}, xNum, yNum, 0), 3);
}

TEST(KomaMotion, ChoiceByDirectionAndZoom) {
  struct {
    double x0, x1;
    bool zoomIn;
    Easing::Fn easing;
    double seconds;
  } cases[] = {
      {50, 300, true, Easing::linear, 0.45},  // on to the left-hand neighbour
      {50, 300, false, Easing::linear, 0.45},
      {50, -1080, true, Easing::quintEaseOut, 1.0},
      {50, -1080, false, Easing::quintEaseOut, 0.75},
      {50, 50, true, Easing::quintEaseOut, 1.0},  // straight down keeps x
      {50, 50, false, Easing::quintEaseOut, 0.75},
  };
  for (auto c : cases) {
    auto m = KomaAnimation::chooseMotion(c.x0, c.x1, c.zoomIn);
    EXPECT_EQ(m.easing, c.easing) << c.x0 << " -> " << c.x1;
    EXPECT_EQ(m.seconds, c.seconds) << c.x0 << " -> " << c.x1;
  }
}

TEST(KomaScale, LargestFitCappedAtThree) {
  // Wider than the view: the width decides; taller: the height; equal ratios: the height.
  EXPECT_NEAR(KomaAnimation::calcKomaScale(490, 455, 1080, 1400), 1080.0 / 490, 1e-12);
  EXPECT_NEAR(KomaAnimation::calcKomaScale(490, 945, 1080, 1400), 1400.0 / 945, 1e-12);
  EXPECT_NEAR(KomaAnimation::calcKomaScale(540, 700, 1080, 1400), 2.0, 1e-12);
  EXPECT_EQ(KomaAnimation::calcKomaScale(100, 100, 1080, 1400), 3.0);
}

// ---- the worked example ------------------------------------------------------------------

TEST_F(Engine, WorkedExampleScalesTargetsAndMotion) {
  take(FOUR);
  EXPECT_EQ(anime->x(), 50);
  EXPECT_EQ(anime->y(), 0);
  EXPECT_NEAR(engine().xNum(), 280, 1e-9);
  EXPECT_EQ(engine().yNum(), 400);

  engine().moveKoma(0);
  EXPECT_NEAR(engine().komaScale(), 2.2041, 1e-4);
  EXPECT_NEAR(engine().komaScale2(), 7.7143, 1e-4);
  EXPECT_TRUE(engine().isZoomIn());
  const double target[4] = {-1080, 198.5714, engine().komaScale(), engine().komaScale()};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(engine().tween(i));
    EXPECT_NEAR(engine().tween(i)->finish(), target[i], 1e-3) << "tween " << i;
    EXPECT_EQ(engine().tween(i)->duration(), 1.0);
  }
  // Quintic ease-out: after a fifth of the move x has covered 1 - 0.8^5 of its way.
  advance(200);
  double covered = (anime->x() - 50) / (-1080 - 50);
  EXPECT_NEAR(covered, 1 - std::pow(0.8, 5), 0.03);
  EXPECT_FALSE(koma->visible());

  advance(820);  // the move has ended on the frame after 1.0 s
  EXPECT_NEAR(anime->x(), -1080, 1e-6);
  EXPECT_NEAR(anime->y(), 198.5714, 1e-3);
  EXPECT_NEAR(anime->scaleX(), 2.2041, 1e-4);
  EXPECT_TRUE(koma->visible());  // the fade has begun
  ASSERT_TRUE(engine().fadeTween());
  EXPECT_EQ(engine().fadeTween()->duration(), 0.25);
  advance(270);
  EXPECT_EQ(anime->alpha(), 0);
}

// The fade ends once the layer is fainter than half of one of the 256 levels, which no frame can
// show: about 0.18 s into its 0.25 s, where the rest would only repeat the same picture. Every
// frame before that still shows the layer.
TEST_F(Engine, TheFadeEndsOnceTheLayerCanChangeNoPixel) {
  take(FOUR);
  engine().moveKoma(0);
  int frames = 0;
  while (!koma->visible()) {
    ASSERT_LT(++frames, 200);
    advance(FRAME_MS);
  }
  const double fadeFrom = Clock::instance().now();
  ASSERT_TRUE(engine().fadeTween()->isPlaying());
  double last = anime->alpha();
  while (engine().fadeTween()->isPlaying()) {
    ASSERT_LT(++frames, 400);
    last = anime->alpha();
    EXPECT_GE(last, 0.5 / 256);
    advance(FRAME_MS);
  }
  EXPECT_EQ(anime->alpha(), 0);
  const double lasted = Clock::instance().now() - fadeFrom;
  EXPECT_LT(lasted, 250 - FRAME_MS);
  EXPECT_GT(lasted, 150);
  EXPECT_LT(last, 0.02);
}

TEST_F(Engine, WorkedExampleSharpRegion) {
  const auto s = KomaAnimation::calcSharpRegion(FOUR[0], 400.0 / 1400, 0.5, 1080.0 / 490, VIEW_W,
                                                VIEW_H, FULL_W, FULL_H);
  EXPECT_NEAR(s.f, 7, 1e-9);
  EXPECT_NEAR(s.r, 1.1020, 1e-4);
  EXPECT_NEAR(s.regionWidth, 980, 1e-9);
  EXPECT_EQ(int(s.regionHeight), 1270);
  EXPECT_NEAR(s.centre.x, 1470, 1e-9);
  EXPECT_NEAR(s.centre.y, 455, 1e-9);
  EXPECT_NEAR(s.source.x, 980, 1e-9);
  EXPECT_EQ(s.source.y, 0);
  EXPECT_NEAR(s.source.width, 980, 1e-9);
  EXPECT_NEAR(s.source.height, 1090.2, 0.05);
  EXPECT_EQ(s.dest.x, 0);
  EXPECT_NEAR(s.dest.y, 180.2, 0.05);
  EXPECT_NEAR(s.dest.y * s.r, 198.57, 0.01);

  // A region reaching past the right and bottom edges is clipped there instead.
  const auto c = KomaAnimation::calcSharpRegion({0, 300, 140, 100}, 400.0 / 1400, 0.5, 1080.0 / 490,
                                                VIEW_W, VIEW_H, FULL_W, FULL_H);
  EXPECT_EQ(c.source.x, 0);
  EXPECT_NEAR(c.dest.x, 490 - 490, 1e-9);
  EXPECT_NEAR(c.source.y + c.source.height, FULL_H, 1e-9);
}

// The sharp view replaces the blurred one without a jump: rendered, the stage shows the same
// picture at the end of the move and after the fade, and the band above the page is black in
// both.
TEST_F(Engine, SharpViewMatchesTheEndOfTheMove) {
  take(FOUR);
  engine().moveKoma(0);
  advance(1017);
  ASSERT_FALSE(engine().tween(0)->isPlaying());
  anime->setAlpha(1);
  engine().fadeTween()->stop();
  QImage moved = Renderer::renderStage(*stage);
  anime->setVisible(false);
  QImage sharp = Renderer::renderStage(*stage);
  ASSERT_TRUE(koma->visible());

  auto grey = [](QRgb p) { return (qRed(p) + qGreen(p) + qBlue(p)) / 3; };
  // Rows 0 to 197 lie above the page's top edge, from row 199 on the page shows.
  for (int y : {0, 100, 197}) {
    EXPECT_EQ(sharp.pixel(540, y) & 0xFFFFFF, 0u) << "row " << y;
    EXPECT_EQ(moved.pixel(540, y) & 0xFFFFFF, 0u) << "row " << y;
  }
  EXPECT_GT(grey(sharp.pixel(540, 200)), 40);
  double diff = 0;
  int n = 0;
  for (int y = 210; y < VIEW_H - 10; y += 3)
    for (int x = 10; x < VIEW_W - 10; x += 3) {
      diff += std::abs(grey(moved.pixel(x, y)) - grey(sharp.pixel(x, y)));
      ++n;
    }
  // The tiles' edges are soft in the enlarged fitted page and crisp in the sharp view; a shift
  // of one full-resolution pixel more than doubles this.
  EXPECT_LT(diff / n, 1.0);
}

// ---- timing ------------------------------------------------------------------------------

TEST_F(Engine, TimedAdvanceHoldsEachPanelItsDwell) {
  take(FOUR);
  engine().moveKoma(0);
  engine().start();
  EXPECT_FALSE(Settings::isPageMode);
  // Panel 0: wp 0.5, hp 0.325, area value 5, five ticks of 900 ms.
  advance(4 * 900);
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_EQ(engine().timerCount(), 4);
  advance(900);
  EXPECT_EQ(engine().komaId(), 1u);
  EXPECT_EQ(engine().timerCount(), 0);
  EXPECT_TRUE(engine().tween(0)->isPlaying());
  EXPECT_EQ(engine().komaArea(), 5);
}

TEST_F(Engine, TimedAdvancePastTheLastPanelRequestsTheNextPage) {
  struct {
    int page, expected;
  } cases[] = {{0, 1}, {2, 0}};  // the last page wraps to the first
  for (auto c : cases) {
    fm().setPage(c.page);
    ReadingMode::getInstance().setWaitingPage(false);
    take({{0, 0, 280, 400}}, {4});  // one panel, held 3 ticks
    engine().setKomaId(0);
    engine().moveKoma(0);
    engine().start();
    advance(3 * 900);
    EXPECT_EQ(fm().page(), c.expected);
    EXPECT_TRUE(Settings::isWaitingPage);
    EXPECT_FALSE(engine().isRunning());
    EXPECT_EQ(engine().komaId(), 0u);
  }
}

TEST_F(Engine, PageWithoutPanelsIsHeldThenTurned) {
  take({});
  EXPECT_THROW(engine().moveKoma(0), std::out_of_range);
  engine().start();
  advance(3 * 900);
  EXPECT_EQ(fm().page(), 1);
  EXPECT_TRUE(Settings::isWaitingPage);
}

TEST_F(Engine, PauseInTheMiddleOfAMoveFreezesItAndKeepsTheCount) {
  take(FOUR);
  engine().moveKoma(0);
  engine().start();
  advance(900 + 300);      // one tick counted, 300 ms into nothing in particular
  engine().stepForMove();  // a move to panel 1 begins
  advance(200);
  engine().stop();
  const double x = anime->x(), y = anime->y(), s = anime->scaleX();
  advance(3000);
  EXPECT_EQ(anime->x(), x);
  EXPECT_EQ(anime->y(), y);
  EXPECT_EQ(anime->scaleX(), s);
  EXPECT_FALSE(koma->visible());
  EXPECT_EQ(anime->alpha(), 1);
  EXPECT_EQ(engine().timerCount(), 1);

  // Resumed, panel 1 (dwell 5) is left after the four ticks it still has to run.
  engine().start();
  advance(3 * 900);
  EXPECT_EQ(engine().komaId(), 1u);
  advance(900);
  EXPECT_EQ(engine().komaId(), 2u);
}

TEST_F(Engine, SpeedChangeWhileRunningCountsAFullNewPeriod) {
  take(FOUR);
  engine().moveKoma(0);
  engine().start();
  advance(900 * 2 + 600);
  ASSERT_EQ(engine().timerCount(), 2);
  engine().resetDelay(450);
  EXPECT_EQ(engine().TIMER_PERIOD(), 450);
  advance(449);
  EXPECT_EQ(engine().timerCount(), 2);
  advance(1);
  EXPECT_EQ(engine().timerCount(), 3);
  advance(450);
  EXPECT_EQ(engine().timerCount(), 4);

  // Paused, a new speed is only remembered; it applies from the next start.
  engine().stop();
  engine().resetDelay(2000);
  advance(5000);
  EXPECT_EQ(engine().timerCount(), 4);
  engine().start();
  advance(1999);
  EXPECT_EQ(engine().komaId(), 0u);
  advance(1);
  EXPECT_EQ(engine().komaId(), 1u);
}

// ---- steps ---------------------------------------------------------------------------------

TEST_F(Engine, StepForwardAtTheLastPanelOfTheLastPageLandsOnPageZero) {
  fm().setPage(2);
  take(FOUR);
  engine().setKomaId(3);
  engine().start();
  engine().stepForMove();
  EXPECT_EQ(fm().page(), 0);
  EXPECT_TRUE(engine().isRunning());  // steps leave the timer alone

  take({{0, 0, 280, 200}, {0, 200, 280, 200}});  // page 0 arrives
  EXPECT_EQ(engine().komaId(), 0u);
  ASSERT_TRUE(engine().tween(0)->isPlaying());
  EXPECT_NEAR(engine().tween(1)->finish(), 700 - 100 * engine().komaScale2(), 1e-9);
  // The landing happens once: the next page taken stays where it is.
  take(FOUR);
  EXPECT_FALSE(engine().tween(0)->isPlaying());
}

TEST_F(Engine, StepBackAtTheFirstPanelOfPageZeroLandsOnTheLastPanelOfTheLastPage) {
  take(FOUR);
  engine().setKomaId(0);
  engine().stepBackMove();
  EXPECT_EQ(fm().page(), 2);
  EXPECT_FALSE(engine().isRunning());
  take({{0, 0, 280, 100}, {0, 100, 280, 100}, {0, 200, 280, 200}});
  EXPECT_EQ(engine().komaId(), 2u);
  EXPECT_NEAR(engine().tween(1)->finish(), 700 - 300 * engine().komaScale2(), 1e-9);

  // Within a page a step moves to the neighbour and turns nothing.
  engine().stepBackMove();
  EXPECT_EQ(engine().komaId(), 1u);
  EXPECT_EQ(fm().page(), 2);
}

TEST_F(Engine, StepWhileMovingStartsFromWhereTheLayerIs) {
  take(FOUR);
  engine().moveKoma(0);
  advance(300);
  const double x = anime->x(), s = anime->scaleX();
  ASSERT_LT(x, 0);
  engine().stepForMove();
  // Panel 1 lies left of panel 0: the layer moves right, linearly, from where it was.
  ASSERT_TRUE(engine().tween(0)->isPlaying());
  EXPECT_EQ(engine().tween(0)->duration(), 0.45);
  EXPECT_EQ(anime->x(), x);
  EXPECT_EQ(anime->scaleX(), s);
  advance(500);
  EXPECT_NEAR(anime->x(), 540 - 70 * engine().komaScale2(), 1e-6);
}

// A tap during a move: the new move's first frame is drawn a moment later, before the next
// frame tick; every frame of it differs from the one before until it rests on the new panel,
// where the sharp view of that panel, not of the one left, fades in.
TEST_F(Engine, AStepDuringAMoveShowsAtOnceAndLandsOnItsPanel) {
  useOpaqueLayerAndRecordPresents();
  take(FOUR);
  engine().moveKoma(0);
  advance(300);
  ASSERT_TRUE(engine().tween(0)->isPlaying());
  presentedAt.clear();
  QImage before = Renderer::renderStage(*stage);

  const double tapAt = Clock::instance().now();
  engine().stepForMove();
  ASSERT_EQ(engine().komaId(), 1u);
  advance(KomaAnimation::FIRST_FRAME_MS);
  ASSERT_EQ(presentedAt.size(), 1u);
  EXPECT_EQ(presentedAt[0], tapAt + KomaAnimation::FIRST_FRAME_MS);
  int frames = 0;
  while (engine().tween(0)->isPlaying()) {
    ASSERT_LT(++frames, 120);
    EXPECT_FALSE(koma->visible()) << "frame " << frames;
    EXPECT_EQ(anime->alpha(), 1);
    QImage now = Renderer::renderStage(*stage);
    EXPECT_NE(now, before) << "frame " << frames << " repeats the one before";
    before = now;
    advance(FRAME_MS);
  }
  // The linear glide to the left-hand neighbour takes 0.45 s, at 60 frames a second.
  EXPECT_GE(frames, 25);
  const Rectangle& panel = FOUR[1];
  EXPECT_NEAR(anime->x(), 540 - (panel.x + panel.width / 2) * engine().komaScale2(), 1e-6);
  EXPECT_NEAR(anime->y(), 700 - (panel.y + panel.height / 2) * engine().komaScale2(), 1e-6);
  settle();
  ASSERT_TRUE(koma->visible());
  const auto expected = KomaAnimation::renderSharpView(
      *full,
      KomaAnimation::calcSharpRegion(panel, SCALE, 0.5, engine().komaScale(), VIEW_W, VIEW_H,
                                     FULL_W, FULL_H),
      VIEW_W, VIEW_H);
  const BitmapDataPtr shown = koma->bitmapData();
  ASSERT_TRUE(shown);
  EXPECT_EQ(std::memcmp(shown->data(), expected->data(), expected->byteSize()), 0);
}

// A tap while the sharp view rests on screen: the camera takes over at once, in the tap's own
// event, and that first frame already differs from the sharp view; the move then goes on frame
// by frame, each differing from the one before.
TEST_F(Engine, AStepFromTheSharpViewShowsInTheTapsOwnEvent) {
  useOpaqueLayerAndRecordPresents();
  take(FOUR);
  engine().moveKoma(0);
  settle();
  ASSERT_TRUE(koma->visible());
  ASSERT_EQ(anime->alpha(), 0);
  presentedAt.clear();
  QImage before = Renderer::renderStage(*stage);

  const double tapAt = Clock::instance().now();
  engine().stepForMove();
  ASSERT_EQ(presentedAt.size(), 1u);
  EXPECT_EQ(presentedAt[0], tapAt);
  EXPECT_FALSE(koma->visible());
  EXPECT_EQ(anime->alpha(), 1);
  QImage first = Renderer::renderStage(*stage);
  EXPECT_NE(first, before) << "the first frame still shows the sharp view";
  // No second early frame follows: the frame ticks take over.
  advance(KomaAnimation::FIRST_FRAME_MS);
  EXPECT_EQ(presentedAt.size(), 1u);
  before = first;
  int frames = 0;
  for (advance(FRAME_MS); engine().tween(0)->isPlaying(); advance(FRAME_MS)) {
    ASSERT_LT(++frames, 120);
    QImage now = Renderer::renderStage(*stage);
    EXPECT_NE(now, before) << "frame " << frames << " repeats the one before";
    before = now;
  }
  EXPECT_GE(frames, 25);
}

// The sharp view of a step is drawn on a worker only once the event loop has handed the move's
// first frame to the screen: started at once, it would take the core that frame is drawn on.
TEST_F(Engine, TheSharpViewIsDrawnAfterTheFirstFrameIsHandedOver) {
  useOpaqueLayerAndRecordPresents();
  take(FOUR);
  engine().moveKoma(0);
  settle();
  ASSERT_TRUE(engine().sharpViewIsReady());
  presentedAt.clear();
  engine().stepForMove();
  ASSERT_EQ(presentedAt.size(), 1u);
  ImageDecoder::waitForWorkers();
  EXPECT_FALSE(engine().sharpViewStarted()) << "drawn before the frame was handed over";
  EXPECT_TRUE(testsupport::waitUntil([] { return engine().sharpViewIsReady(); }));
  const Rectangle& panel = FOUR[1];
  const auto expected = KomaAnimation::renderSharpView(
      *full,
      KomaAnimation::calcSharpRegion(panel, SCALE, 0.5, engine().komaScale(), VIEW_W, VIEW_H,
                                     FULL_W, FULL_H),
      VIEW_W, VIEW_H);
  ASSERT_TRUE(koma->bitmapData());
  EXPECT_EQ(std::memcmp(koma->bitmapData()->data(), expected->data(), expected->byteSize()), 0);
  EXPECT_FALSE(koma->visible()) << "shown only when the move has ended";
}

TEST_F(Engine, SmallPanelIsShownAtScaleThreeCentred) {
  take({{130, 190, 20, 20}});
  engine().moveKoma(0);
  settle();
  EXPECT_EQ(anime->scaleX(), 3);
  // Its centre (140, 200) in analysis pixels lands on the view's centre.
  const double k = 3 / SCALE;
  EXPECT_NEAR(anime->x() + 140 * k, 540, 1e-6);
  EXPECT_NEAR(anime->y() + 200 * k, 700, 1e-6);
}

// A page decoded at half size (the fitted page's own size here): a panel zoomed to the highest
// scale is drawn from the image decoded at full size then, as sharp as from a page decoded whole;
// the next zoomed panel uses the same full-size decode.
TEST_F(Engine, APanelAtTheHighestZoomIsDrawnFromTheFullSizeImage) {
  auto reduced = std::make_shared<BitmapData>(PAGE_W, PAGE_H, false, 0xFFFFFFFF);
  drawScaled(*reduced, *full, Matrix::scaling(0.5, 0.5), true, DrawQuality::High16x16);
  reduced->setSourceSize(FULL_W, FULL_H);
  auto decodes = std::make_shared<std::atomic<int>>(0);
  BitmapDataPtr image = full;
  fm().currentPage().show(0, reduced, [image, decodes] {
    ++*decodes;
    return DecodeResult{image, {}};
  });
  pageScale = 1;  // the reduced page is the fitted size
  const Rectangle small{130, 190, 20, 20};
  take({small, {40, 40, 20, 20}});
  engine().moveKoma(0);
  settle();
  ASSERT_EQ(engine().komaScale(), 3);
  const auto expected = KomaAnimation::renderSharpView(
      *full, KomaAnimation::calcSharpRegion(small, SCALE, 0.5, 3, VIEW_W, VIEW_H, FULL_W, FULL_H),
      VIEW_W, VIEW_H);
  const auto fromReduced = KomaAnimation::renderSharpView(
      *reduced, KomaAnimation::calcSharpRegion(small, SCALE, 1, 3, VIEW_W, VIEW_H, PAGE_W, PAGE_H),
      VIEW_W, VIEW_H);
  const BitmapDataPtr shown = koma->bitmapData();
  ASSERT_TRUE(shown);
  auto diff = [](const BitmapData& a, const BitmapData& b) {
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        for (int s : {0, 8, 16}) {
          int d = std::abs(int((a.getPixel32(x, y) >> s) & 0xFF) -
                           int((b.getPixel32(x, y) >> s) & 0xFF));
          sum += d;
          worst = std::max(worst, d);
        }
    return std::make_pair(sum / (3.0 * a.width() * a.height()), worst);
  };
  const auto [mean, worst] = diff(*shown, *expected);
  EXPECT_LE(worst, 2);
  EXPECT_LT(mean, 0.1);
  // Drawn from the reduced decode, the tiles' edges would be soft: this comparison can fail.
  EXPECT_GT(diff(*fromReduced, *expected).first, 10 * mean + 0.5);
  EXPECT_EQ(*decodes, 1);
  engine().moveKoma(1);
  settle();
  EXPECT_EQ(*decodes, 1);
  EXPECT_EQ(engine().fullSizePage(), full);
}

TEST_F(Engine, TakingAPageShowsItWholeAndKeepsIndexAndTimer) {
  take(FOUR);
  engine().moveKoma(2);
  engine().start();
  advance(900 + 500);  // mid-dwell, the move over, the fade under way
  int completed = 0;
  engine().addEventListener(KomaAnimation::PAGE_COMPLETED, [&](Event&) { ++completed; });
  take({{0, 0, 100, 100}});
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(engine().komaId(), 2u);
  EXPECT_EQ(engine().timerCount(), 1);
  EXPECT_TRUE(engine().isRunning());
  EXPECT_EQ(engine().komaSeqLength(), 1u);
  advance(1000);
  EXPECT_EQ(anime->scaleX(), 1);
  EXPECT_EQ(anime->x(), 50);
  EXPECT_EQ(anime->y(), 0);
  EXPECT_EQ(anime->alpha(), 1);
}

TEST_F(Engine, FileLoadedRewindsAndDebugHoldStopsTheTimer) {
  take(FOUR);
  engine().setKomaId(3);
  fm().dispatchEvent(Event(FileManager::FILE_LOADED));
  EXPECT_EQ(engine().komaId(), 0u);

  engine().moveKoma(1);
  engine().start();
  advance(900);
  engine().setDEBUG(true);
  EXPECT_FALSE(engine().isRunning());
  EXPECT_EQ(engine().komaId(), 0u);
  EXPECT_EQ(engine().timerCount(), 0);
  const double x = anime->x();
  engine().moveKoma(2);
  advance(1000);
  EXPECT_EQ(anime->x(), x);
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

TEST(KomaTimerPeriod, TheEngineStartsAtTheStoredSpeed) {
  DataManager& store = DataManager::getInstance();
  store.connect();
  store.updateTimerPeriod(1500);
  store.close();
  Clock::instance().setManual(true);
  KomaAnimation& engine = KomaAnimation::getInstance();
  EXPECT_EQ(engine.TIMER_PERIOD(), 1500);
  // The first tick comes one stored period after the start.
  engine.start();
  Clock::instance().advance(1499);
  EXPECT_EQ(engine.timerCount(), 0);
  Clock::instance().advance(2);
  EXPECT_EQ(engine.timerCount(), 1);
  engine.stop();
}

TEST(KomaTimerPeriod, DefaultsTo900WithAFreshStore) {
  EXPECT_EQ(KomaAnimation::getInstance().TIMER_PERIOD(), 900);
}

}  // namespace
}  // namespace paxu
