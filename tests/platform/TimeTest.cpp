#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "platform/Bitmap.h"
#include "platform/Clock.h"
#include "platform/Stage.h"
#include "platform/Timer.h"
#include "platform/Tween.h"

namespace paxu {
namespace {

class ManualTime : public ::testing::Test {
 protected:
  void SetUp() override { Clock::instance().setManual(true); }
  Clock& clock() { return Clock::instance(); }
};

TEST_F(ManualTime, TimersRepeatAndComplete) {
  Timer t(100, 3);
  std::vector<double> fired;
  int completed = 0;
  t.addEventListener(TimerEvent::TIMER, [&](Event&) { fired.push_back(clock().now()); });
  t.addEventListener(TimerEvent::TIMER_COMPLETE, [&](Event&) { ++completed; });
  double start = clock().now();
  t.start();
  clock().advance(1000);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_DOUBLE_EQ(fired[0] - start, 100);
  EXPECT_DOUBLE_EQ(fired[2] - start, 300);
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(t.running());
}

TEST_F(ManualTime, StoppedTimerStaysSilentAndDelayChangesApplyNext) {
  Timer t(100);
  int n = 0;
  t.addEventListener(TimerEvent::TIMER, [&](Event&) {
    ++n;
    t.setDelay(50);
  });
  t.start();
  clock().advance(100);
  EXPECT_EQ(n, 1);
  clock().advance(50);
  EXPECT_EQ(n, 2);
  t.stop();
  clock().advance(1000);
  EXPECT_EQ(n, 2);
}

TEST_F(ManualTime, TimerMayBeDestroyedByItsListener) {
  auto t = std::make_unique<Timer>(10);
  int n = 0;
  t->addEventListener(TimerEvent::TIMER, [&](Event&) {
    ++n;
    t.reset();
  });
  t->start();
  clock().advance(100);
  EXPECT_EQ(n, 1);
}

TEST_F(ManualTime, TweensFollowWallClockWithTheirEasing) {
  Stage stage(100, 100);  // frame ticks drive the tweens
  double lin = -1, quint = -1;
  int finished = 0;
  auto a = Tween::create([&](double v) { lin = v; }, Easing::linear, 0, 100, 1.0);
  auto b = Tween::create([&](double v) { quint = v; }, Easing::quintEaseOut, 0, 100, 1.0);
  b->addEventListener(Tween::MOTION_FINISH, [&](Event&) { ++finished; });
  EXPECT_EQ(lin, 0);  // the property takes its start value at once
  clock().advance(500);
  EXPECT_NEAR(lin, 50, 100.0 / 60 + 1e-9);  // within one frame of the exact value
  EXPECT_NEAR(quint, 100 * (1 - std::pow(0.5, 5)), 3);
  clock().advance(600);
  EXPECT_EQ(lin, 100);
  EXPECT_EQ(quint, 100);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(b->isPlaying());
}

// A tween told to settle within half a unit ends, exactly at its finish, on the first frame that
// leaves less than that, and says so once; a tween without it runs its whole time.
TEST_F(ManualTime, ATweenSettlesOnceWhatIsLeftIsTooSmallToSee) {
  Stage stage(100, 100);
  double settled = -1, full = -1;
  int finishedSettled = 0;
  auto a = Tween::create([&](double v) { settled = v; }, Easing::quintEaseOut, 0, 100, 1.0);
  auto b = Tween::create([&](double v) { full = v; }, Easing::quintEaseOut, 0, 100, 1.0);
  a->setSettleWithin(0.5);
  a->addEventListener(Tween::MOTION_FINISH, [&](Event&) { ++finishedSettled; });
  // 100 * (1 - t)^5 < 0.5 from t = 1 - 0.005^(1/5), about 0.65 s.
  clock().advance(600);
  EXPECT_TRUE(a->isPlaying());
  EXPECT_LT(settled, 100);
  clock().advance(100);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_EQ(settled, 100);
  EXPECT_EQ(finishedSettled, 1);
  EXPECT_TRUE(b->isPlaying());
  EXPECT_GT(full, 99.5);
  EXPECT_LT(full, 100);
  clock().advance(400);
  EXPECT_EQ(finishedSettled, 1);
  EXPECT_FALSE(b->isPlaying());
}

TEST_F(ManualTime, StoppedTweenHoldsItsValue) {
  Stage stage(100, 100);
  double v = 0;
  auto t = Tween::create([&](double x) { v = x; }, Easing::linear, 0, 100, 1.0);
  clock().advance(250);
  t->stop();
  double held = v;
  clock().advance(2000);
  EXPECT_EQ(v, held);
  EXPECT_GT(held, 0);
  EXPECT_LT(held, 100);
}

TEST_F(ManualTime, FrameRateSetsTheTickRhythm) {
  Stage stage(100, 100);
  int ticks = 0;
  auto node = make<Sprite>();
  node->addEventListener(Event::ENTER_FRAME, [&](Event&) { ++ticks; });
  clock().advance(1000);
  EXPECT_NEAR(ticks, 60, 1);
  stage.setFrameRate(0.01);
  ticks = 0;
  clock().advance(99000);
  EXPECT_EQ(ticks, 0);
  clock().advance(1000);
  EXPECT_EQ(ticks, 1);
}

// A stage with nothing to do stops ticking and leaves nothing on the clock, so it costs no
// wake-ups; each kind of work brings frames back, and the stage stops again once it is done.
TEST_F(ManualTime, AnIdleStageStopsTickingUntilSomethingGivesItWork) {
  Stage stage(100, 100);
  auto node = make<Sprite>();
  auto shown = make<Bitmap>(std::make_shared<BitmapData>(4, 4, false, 0xFF000000));
  stage.addChild(node);
  stage.addChild(shown);
  clock().advance(100);
  ASSERT_FALSE(stage.ticking());
  EXPECT_EQ(clock().scheduledCount(), 0u);
  int frames = stage.frameCount();
  clock().advance(10000);
  EXPECT_EQ(stage.frameCount(), frames);

  int listened = 0;
  ListenerId listener = 0;
  struct Work {
    const char* what;
    std::function<void()> start;
    int frames;  // how many it takes, 0 when it does not matter
  } work[] = {
      {"an invalidation", [&] { node->setX(node->x() + 1); }, 1},
      {"a bitmap changed in place", [&] { shown->bitmapData()->setPixel32(0, 0, 0xFFFFFFFF); }, 1},
      {"a tween", [&] { Tween::create([](double) {}, Easing::linear, 0, 1, 0.1); }, 0},
      {"a frame listener for three frames",
       [&] {
         listened = 0;
         listener = node->addEventListener(Event::ENTER_FRAME, [&](Event&) {
           if (++listened == 3) node->removeEventListener(Event::ENTER_FRAME, listener);
         });
       },
       3},
  };
  for (const Work& w : work) {
    SCOPED_TRACE(w.what);
    frames = stage.frameCount();
    w.start();
    EXPECT_TRUE(stage.ticking());
    clock().advance(1000);
    if (w.frames)
      EXPECT_EQ(stage.frameCount() - frames, w.frames);
    else
      EXPECT_GE(stage.frameCount() - frames, 6);  // 0.1 s at 60 frames a second
    EXPECT_FALSE(stage.ticking());
    EXPECT_EQ(clock().scheduledCount(), 0u);
  }

  // A worker's change to a bitmap reaches the stage through the event loop.
  frames = stage.frameCount();
  std::thread([&] { shown->bitmapData()->setPixel32(1, 1, 0xFFFFFFFF); }).join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(stage.ticking());
  clock().advance(100);
  EXPECT_EQ(stage.frameCount() - frames, 1);
  EXPECT_FALSE(stage.ticking());
}

// Frames after a pause keep the rhythm of a stage that never stopped: a change waits for the
// next frame of that rhythm, at the rate in force (one frame in 100 s while the application is
// inactive), never for less than a whole period after the last frame.
TEST_F(ManualTime, FramesAfterAPauseKeepTheirRhythm) {
  const double start = clock().now();
  Stage stage(100, 100);
  auto node = make<Sprite>();
  stage.addChild(node);
  clock().advance(1000.5);
  ASSERT_FALSE(stage.ticking());
  const double period = 1000.0 / 60;
  auto nextFrameAt = [&] {
    const int frames = stage.frameCount();
    for (int ms = 0; ms < 200000; ++ms) {
      clock().advance(1);
      if (stage.frameCount() != frames) return clock().now();
    }
    return -1.0;
  };
  node->setX(1);
  double at = nextFrameAt();
  // On the rhythm: the first frame at start + period, then one every period.
  const double k = std::round((at - start) / period);
  EXPECT_LT(at - (start + k * period), 1.0 + 1e-9);
  EXPECT_GE(at - (start + k * period), 0.0);
  node->setX(2);
  const double next = nextFrameAt();
  EXPECT_NEAR(next - at, period, 1.0);

  stage.setFrameRate(0.01);
  node->setX(3);
  at = nextFrameAt();
  EXPECT_NEAR(at - next, 100000, 1.0);
  EXPECT_FALSE(stage.ticking());
  stage.setFrameRate(60);
  EXPECT_FALSE(stage.ticking());  // nothing to do yet
  clock().advance(500);
  node->setX(4);
  EXPECT_TRUE(stage.ticking());
  const double back = nextFrameAt();
  EXPECT_LT(back - at - std::floor((back - at) / period) * period, 1.0 + 1e-9);
}

// A frame that runs late (its work took 25 ms, or the event loop was busy) neither shifts the
// rhythm nor brings the next frame right behind it: every frame lands on start + k * period,
// no two frames come less than half a period apart, and a tween sampled by them still follows
// the wall clock.
TEST_F(ManualTime, ALateFrameIsNotFollowedByABurst) {
  Stage stage(100, 100);
  const double period = 1000.0 / 60;
  std::vector<double> at;
  std::vector<double> values;
  double value = 0;
  auto tween = Tween::create([&](double v) { value = v; }, Easing::linear, 0, 1000, 1.0);
  const double begin = clock().now();
  struct Stall {
    int frame;
    double ms;
  };
  for (const Stall stall : {Stall{5, 25}, Stall{12, 3}, Stall{20, 40}, Stall{30, 16}}) {
    SCOPED_TRACE(stall.frame);
    auto node = make<Sprite>();
    stage.addChild(node);
    at.clear();
    values.clear();
    const ListenerId id = node->addEventListener(Event::ENTER_FRAME, [&](Event&) {
      at.push_back(clock().now());
      values.push_back(value);
      if (int(at.size()) == stall.frame) clock().advance(stall.ms);
    });
    clock().advance(period * (stall.frame + 6));
    node->removeEventListener(Event::ENTER_FRAME, id);
    stage.removeChild(node.get());
    ASSERT_GT(at.size(), std::size_t(stall.frame + 2));
    const double origin = at.front();
    for (std::size_t i = 1; i < at.size(); ++i) {
      EXPECT_GE(at[i] - at[i - 1], period / 2) << "frame " << i;
      const double beats = (at[i] - origin) / period;
      EXPECT_NEAR(beats, std::round(beats), 1e-6) << "frame " << i;
    }
    for (std::size_t i = 0; i < at.size(); ++i)
      if (at[i] - begin < 1000) {
        EXPECT_NEAR(values[i], at[i] - begin, 1e-6) << "frame " << i;
      }
  }
  tween->stop();
}

}  // namespace
}  // namespace paxu
