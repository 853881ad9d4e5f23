/*
 * Drives a vertical slider, a text scroll bar and a watcher of display changes through a simulated
 * stage. Pointer calls go in at stage coordinates; the slider answers with CHANGE events that the
 * fixture collects, while the scroll bar and its text field move each other. The scroll bar
 * redraws on a frame, so its tests call stage.tick() between a change and the check. The watcher
 * test adds and removes ancestors and compares the events received.
 */
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "myUI/CompoEvent.h"
#include "myUI/ScrollBar.h"
#include "myUI/SliderV2.h"
#include "myUI/StageDetector.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {
namespace {

// The slider lies at (100, 50) and runs from 10 to 110 over a height of 400, so one hundredth of
// the travel is one unit of value.
class Slider : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::scale = 1;
    slider = make<SliderV2>();
    slider->init({.width = 40, .height = 400, .min = 10, .max = 110, .thumbHeight = 48});
    slider->setPosition(100, 50);
    stage.addChild(slider);
    slider->on<CompoEvent>(CompoEvent::CHANGE,
                           [this](CompoEvent& e) { values.push_back(e.intValue()); });
  }
  // Drags the thumb by dy pixels from its middle.
  void drag(double dy, bool releaseOutside = false) {
    // The slider's top on the stage, plus the thumb's top, plus half the nominal thumb height of
    // 48.
    double y = 50 + slider->thumb()->y() + 24;
    stage.pointerDown(120, y);
    stage.pointerMove(120, y + dy / 2);
    stage.pointerMove(120, y + dy);
    if (releaseOutside)
      stage.pointerUp(390, 5);
    else
      stage.pointerUp(120, y + dy);
  }
  Stage stage{400, 600};
  std::shared_ptr<SliderV2> slider;
  std::vector<int> values;
};

TEST_F(Slider, DraggingToTheEndsGivesTheMaximumAndTheMinimum) {
  drag(1000);
  EXPECT_DOUBLE_EQ(slider->thumb()->y(), 400 - slider->thumb()->height())
      << "clamped to the travel of the drawn thumb";
  // Released at (390, 5), outside the slider's box, and the drag must still end and report its
  // value.
  drag(-1000, true);
  EXPECT_DOUBLE_EQ(slider->thumb()->y(), 0);
  EXPECT_EQ(values, (std::vector<int>{110, 10}));
}

TEST_F(Slider, ValueIsTheShareOfTheTravelRoundedHalfUp) {
  const double travel = 400 - slider->thumb()->height();  // outline included
  struct Case {
    double share;
    int value;
  };
  // The value is 10 + 100 x share, so 0.255 gives 35.5 and then 36. The cases 34.5 to 35 and 22.5
  // to 23 tell rounding half up from rounding half to even, which would give 34 and 22.
  for (Case c : {Case{0.5, 60}, Case{0.255, 36}, Case{0.245, 35}, Case{0.125, 23}}) {
    values.clear();
    // A tap on the track puts the thumb's top there.
    stage.pointerDown(120, 50 + c.share * travel);
    stage.pointerUp(120, 50 + c.share * travel);
    ASSERT_EQ(values.size(), 1u) << c.share;
    EXPECT_EQ(values[0], c.value) << c.share;
  }
}

TEST_F(Slider, ATapBelowTheTravelClampsTheThumbToTheBottom) {
  // 395 is still on the track but below the lowest place the thumb's top can take, so the tap must
  // not push the thumb over the edge.
  stage.pointerDown(120, 50 + 395);
  stage.pointerUp(120, 50 + 395);
  EXPECT_EQ(values, std::vector<int>{110});
  EXPECT_DOUBLE_EQ(slider->thumb()->y() + slider->thumb()->height(), 400);
}

TEST_F(Slider, LeavingTheWindowEndsTheDragAndReports) {
  double y = 50 + 24;
  stage.pointerDown(120, y);
  stage.pointerMove(120, y + 100);
  EXPECT_TRUE(slider->dragging());
  // Counts as the end of the drag and sends its one report; the release that follows must not send
  // another.
  stage.pointerLeave();
  EXPECT_FALSE(slider->dragging());
  ASSERT_EQ(values.size(), 1u);
  stage.pointerUp(120, y + 300);
  EXPECT_EQ(values.size(), 1u) << "the drag is over";
}

TEST_F(Slider, PositionsFromPercentAndReset) {
  slider->setTumbPos(50);
  EXPECT_DOUBLE_EQ(slider->thumb()->y(), 200) << "a percentage of the whole height";
  // Naming one field leaves the range as it was: 60 is half way from 10 to 110. The position then
  // uses the nominal 48, giving 176, not the drawn height with its outline.
  slider->init({.init = 60});
  slider->reset();
  EXPECT_EQ(slider->value(), 60);
  EXPECT_DOUBLE_EQ(slider->thumb()->y(), 0.5 * (400 - 48));
}

TEST_F(Slider, OffTheDisplayItNoLongerFollowsTheWindow) {
  double y = 50 + 24;
  stage.pointerDown(120, y);
  // Removed in the middle of a drag while the fixture still holds the object, so a listener left
  // on the stage would report on the release.
  stage.removeChild(slider.get());
  stage.pointerUp(120, y + 100);
  EXPECT_TRUE(values.empty());
}

// A text field and its scroll bar are added to the stage as siblings, so the bar's track and thumb
// are measured in stage coordinates, like the field itself.
class TextScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    field = make<TextField>();
    field->multiline = true;
    field->wordWrap = true;
    field->setPosition(20, 30);
    field->setWidth(200);
    field->setHeight(100);
    stage.addChild(field);
    bar = make<ScrollBar>(field);
    stage.addChild(bar);
  }
  void lines(int n) {
    std::string t;
    for (int i = 1; i <= n; ++i) t += "line " + std::to_string(i) + "\n";
    field->setText(t);
  }
  Stage stage{400, 400};
  std::shared_ptr<TextField> field;
  std::shared_ptr<ScrollBar> bar;
};

TEST_F(TextScroll, AFittingTextShowsNoThumbAVeryLongOneATenPixelThumb) {
  lines(2);
  stage.tick();
  EXPECT_FALSE(bar->thumb()->visible());
  // The field's right edge: 20 + 200.
  EXPECT_DOUBLE_EQ(bar->track()->x(), 220);
  EXPECT_DOUBLE_EQ(bar->track()->y(), 30);
  EXPECT_DOUBLE_EQ(bar->track()->height(), 100);

  lines(2000);
  // Scroll positions count from 1, so this is the top of the text.
  field->setScrollV(1);
  field->setHeight(101);  // a size change flags an update
  stage.tick();
  ASSERT_TRUE(bar->thumb()->visible());
  // In proportion to 2000 lines the thumb would be under a pixel or so high; ten is the least it
  // shrinks to.
  EXPECT_DOUBLE_EQ(bar->thumb()->height(), 10);
  EXPECT_DOUBLE_EQ(bar->thumb()->y(), 30);
  field->setScrollV(field->maxScrollV());
  stage.tick();
  // The thumb's bottom meets the field's bottom: 30 + 101 - 10 = 121.
  EXPECT_DOUBLE_EQ(bar->thumb()->y(), 30 + 101 - 10);
}

// The bar wants frames only while it has a change to draw, so an idle reader's stage can stop.
TEST_F(TextScroll, TheBarListensForFramesOnlyUntilItHasDrawnItsChange) {
  lines(40);
  stage.tick();
  EXPECT_FALSE(EventDispatcher::isFrameListener(bar.get()));
  // A resize here and a scroll below each have to start the listening again, and one tick has to
  // end it.
  field->setHeight(60);
  EXPECT_TRUE(EventDispatcher::isFrameListener(bar.get()));
  stage.tick();
  EXPECT_FALSE(EventDispatcher::isFrameListener(bar.get()));
  EXPECT_DOUBLE_EQ(bar->track()->height(), 60);
  field->setScrollV(3);
  EXPECT_TRUE(EventDispatcher::isFrameListener(bar.get()));
  stage.tick();
  EXPECT_FALSE(EventDispatcher::isFrameListener(bar.get()));
  EXPECT_GT(bar->thumb()->y(), 30);
}

TEST_F(TextScroll, ThumbFollowsTheTextAndTheTextFollowsADrag) {
  lines(40);
  field->setHeight(100);
  stage.tick();
  ASSERT_TRUE(bar->thumb()->visible());
  // Both ends are inclusive, hence the 1.
  const int visible = field->bottomScrollV() - field->scrollV() + 1;
  // The visible share of the height, cut to whole pixels: 7 lines of 40 would give 17.5 and so 17.
  const double thumbH = std::floor(100.0 * visible / 40);
  EXPECT_DOUBLE_EQ(bar->thumb()->height(), thumbH);
  const int maxV = field->maxScrollV();
  ASSERT_GT(maxV, 2);
  field->setScrollV(2);
  stage.tick();
  EXPECT_NEAR(bar->thumb()->y(), 30 + (100 - thumbH) / (maxV - 1), 1e-9);

  // Dragging the thumb to the bottom shows the last lines.
  const double ty = bar->thumb()->y() + thumbH / 2;
  stage.pointerDown(225, ty);
  stage.pointerMove(225, ty + 500);
  stage.pointerUp(225, ty + 500);
  EXPECT_DOUBLE_EQ(bar->thumb()->y(), 30 + 100 - thumbH);
  EXPECT_EQ(field->scrollV(), maxV);
}

TEST(Detector, ReportsOnceForEachRemovalAndAdditionOfAnAncestor) {
  Stage stage(100, 100);
  auto outer = make<Sprite>();
  auto inner = make<Sprite>();
  auto node = make<Sprite>();
  outer->addChild(inner);
  inner->addChild(node);
  stage.addChild(outer);
  StageDetector d(node.get());
  std::vector<std::string> seen;
  for (auto t : {StageDetector::ADDED_TO_STAGE, StageDetector::REMOVED_FROM_STAGE})
    d.addEventListener(t, [&seen](Event& e) { seen.push_back(e.type()); });
  EXPECT_TRUE(d.isOnStage()) << "on at once, without an event";
  EXPECT_TRUE(seen.empty());

  // The node stays inside inner, so it leaves the display only through its ancestor, and that must
  // give exactly one event.
  outer->removeChild(inner.get());
  EXPECT_EQ(seen, std::vector<std::string>{"REMOVED_FROM_STAGE"});
  auto holder = make<Sprite>();
  holder->addChild(inner);  // still off the display
  // The addition is reported here, when the whole branch reaches the stage, and not when inner
  // joined the detached holder.
  stage.addChild(holder);
  EXPECT_EQ(seen, (std::vector<std::string>{"REMOVED_FROM_STAGE", "ADDED_TO_STAGE"}));
  EXPECT_TRUE(d.isOnStage());
  auto sibling = make<Sprite>();
  holder->addChild(sibling);
  holder->removeChild(sibling.get());
  EXPECT_EQ(seen.size(), 2u) << "other nodes come and go unnoticed";
  d.dispose();
  // Would be a second removal if the detector were still listening.
  stage.removeChild(holder.get());
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(d.getWatchedObject(), nullptr);
}

}  // namespace
}  // namespace paxu
