// The page scroll bars: following the file manager, and the value of a drag or a tap.
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "managers/FileManager.h"
#include "myUI/CompoEvent.h"
#include "myUI/PageScrollBarHor.h"
#include "myUI/ScrollBarHor.h"
#include "myUI/ScrollBarHorSpeed.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

// A file of n pages shown at page p, as the file manager announces it.
void showFile(int n, int p, const char* event = FileManager::FILE_LOADED) {
  // One manager serves the whole process, so these numbers outlive the test that set them.
  auto& fm = FileManager::getInstance();
  fm.setTotalPage(n);
  fm.setPage(p);
  // Dispatched last, since listeners read the total and the page from the manager while they
  // handle the event.
  Event e(event);
  fm.dispatchEvent(e);
}

// A bar placed at (100, 200) on the stage, so stage and bar coordinates differ and mixing them up
// would show. The values of its CHANGE events collect in values.
class PageBar : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::scale = 2;  // thumb 64 across, outline 3: travel = 800 - 67
    bar = make<PageScrollBarHor>(800, 96, 0);
    bar->setPosition(100, 200);
    stage.addChild(bar);
    bar->on<CompoEvent>(CompoEvent::CHANGE,
                        [this](CompoEvent& e) { values.push_back(e.intValue()); });
  }
  double thumbStageX() const { return 100 + bar->thumb()->x(); }
  Stage stage{1000, 400};
  std::shared_ptr<PageScrollBarHor> bar;
  std::vector<int> values;
};

TEST_F(PageBar, ThumbFollowsTheFilesPage) {
  EXPECT_DOUBLE_EQ(bar->travel(), 733);
  EXPECT_DOUBLE_EQ(bar->barLineY(), 48);
  struct Case {
    int pages, page;
    double x;
  };
  // The thumb's middle starts at 32 and moves by 733 x page / (pages - 1): page 5 of 24 gives 32 +
  // 159.35. With one page that divisor is 0, and the thumb has to stay at the start.
  for (Case c : {Case{24, 0, 32}, Case{24, 23, 32 + 733}, Case{24, 5, 32 + 733 * 5 / 23.0},
                 Case{1, 0, 32}}) {
    // Odd pages are announced by PAGE_LOADED and even ones by FILE_LOADED, so the bar has to
    // follow both events.
    showFile(c.pages, c.page, c.page % 2 ? FileManager::PAGE_LOADED : FileManager::FILE_LOADED);
    EXPECT_DOUBLE_EQ(bar->thumb()->x(), c.x) << c.pages << " " << c.page;
    EXPECT_EQ(bar->maxValue(), c.pages - 1);
  }
}

TEST_F(PageBar, ADragReportsTheNearestPageWhereverThePointerIsLifted) {
  showFile(24, 0);
  const double y = 200 + 48;
  stage.pointerDown(thumbStageX(), y);
  // 200 of 733 is 6.28 of the 23 steps, so the value is 6 and the number shown is 7. The pointer
  // also goes 300 down, which must not move the thumb.
  stage.pointerMove(thumbStageX() + 200, y + 300);
  EXPECT_TRUE(bar->dragging());
  EXPECT_DOUBLE_EQ(bar->thumb()->y(), 48) << "horizontal only";
  // The page under the thumb, counted from 1, rides above it while it is dragged.
  ASSERT_TRUE(bar->dragNumber());
  EXPECT_TRUE(bar->dragNumber()->visible());
  EXPECT_EQ(bar->dragNumber()->text(), std::to_string(std::lround(200 / 733.0 * 23) + 1));
  EXPECT_NEAR(bar->dragNumber()->x() + bar->dragNumber()->width() / 2, bar->thumb()->x(), 1);
  // The thumb's top edge is at 48 - 32 = 16, and the number has to end above it.
  EXPECT_LT(bar->dragNumber()->y() + bar->dragNumber()->height(), 48 - 32);
  // The release point does not count: at x 990 the value would be 23, but the one reported below
  // is still 6, from the last move.
  stage.pointerUp(990, 390);  // far outside the bar
  EXPECT_FALSE(bar->dragging());
  EXPECT_FALSE(bar->dragNumber()->visible());
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0], int(std::lround(200 / 733.0 * 23)));

  stage.pointerDown(thumbStageX(), y);
  // Far beyond the stage, so the thumb must stop at 32 + 733 = 765, which is the last page.
  stage.pointerMove(5000, y);
  stage.pointerUp(5000, y);
  EXPECT_DOUBLE_EQ(bar->thumb()->x(), 32 + 733) << "held at the end of the travel";
  EXPECT_EQ(values.back(), 23);
}

TEST_F(PageBar, ATapPutsTheThumbThereWithinTheTravel) {
  showFile(24, 0);
  struct Case {
    double x;
    int value;
  };
  // Half the travel is 11.5 steps, which rounds up to 12. The taps at 5 and 799 are on the bar but
  // outside the thumb's range of 32 to 765, so they clamp to the first and last page.
  for (Case c : {Case{32 + 733 / 2.0, 12}, Case{5, 0}, Case{799, 23}}) {
    // Ten below the bar's top is above the thumb, which begins at 16, so the press lands on the
    // track.
    stage.pointerDown(100 + c.x, 210);
    stage.pointerUp(100 + c.x, 210);
    EXPECT_EQ(values.back(), c.value) << c.x;
  }
  EXPECT_EQ(values.size(), 3u);
}

// No file is announced to this new bar, so its maximum is 0 and any share of the travel comes to
// 0.
TEST_F(PageBar, WithNoFileEveryPositionReportsZero) {
  for (double x : {40.0, 400.0, 780.0}) {
    stage.pointerDown(100 + x, 210);
    stage.pointerUp(100 + x, 210);
  }
  EXPECT_EQ(values, (std::vector<int>{0, 0, 0}));
}

TEST_F(PageBar, SettingTheMaximumPutsTheThumbAtTheStart) {
  showFile(24, 12);
  // Replaces the 23 taken from the file, and the thumb leaves page 12's place instead of being
  // rescaled.
  bar->setMaxValue(50);
  EXPECT_DOUBLE_EQ(bar->thumb()->x(), 32);
  EXPECT_EQ(bar->maxValue(), 50);
}

TEST(PlainBar, ItsMaximumIsThePageCountAndItsLineLiesAt32) {
  Stage stage(1000, 400);
  Settings::scale = 3;  // no effect on this bar
  auto bar = make<ScrollBarHor>(600, 64);
  stage.addChild(bar);
  EXPECT_DOUBLE_EQ(bar->thumbDiameter(), 32);
  EXPECT_DOUBLE_EQ(bar->barLineY(), 32);
  EXPECT_DOUBLE_EQ(bar->travel(), 600 - 34);
  // This bar divides by the page count, not by the count less one, so page 10 of 10 is the full
  // travel of 566.
  showFile(10, 10);
  EXPECT_EQ(bar->maxValue(), 10);
  EXPECT_DOUBLE_EQ(bar->thumb()->x(), 16 + 566);
  std::vector<int> values;
  bar->on<CompoEvent>(CompoEvent::CHANGE, [&](CompoEvent& e) { values.push_back(e.intValue()); });
  // The thumb's middle starts at 16, so this is three tenths of the travel, and 0.3 x 10 = 3.
  stage.pointerDown(16 + 566 * 0.3, 40);
  stage.pointerUp(16 + 566 * 0.3, 40);
  EXPECT_EQ(values, std::vector<int>{3});
}

TEST(SpeedBar, ValueIsTheThumbsShareOfTheBarLessTheThumb) {
  Stage stage(1000, 400);
  auto bar = make<ScrollBarHorSpeed>(532, 64, 2000);
  stage.addChild(bar);
  // Needed before the sizes are read, and before any press that relies on them.
  stage.tick();  // the first frame sizes the thumb
  EXPECT_DOUBLE_EQ(bar->thumb()->width(), 32);
  EXPECT_DOUBLE_EQ(bar->thumb()->height(), 32);
  std::vector<int> values;
  bar->on<CompoEvent>(CompoEvent::CHANGE, [&](CompoEvent& e) { values.push_back(e.intValue()); });
  stage.pointerDown(250, 50);
  stage.pointerUp(250, 50);
  EXPECT_EQ(values, std::vector<int>{1000});  // 250 / (532 - 32) x 2000
  bar->setTumbPos(900);
  // Setting a position scales by the whole bar, 532, whereas a tap or drag divides by 500. 900
  // therefore lands at 239.4.
  EXPECT_DOUBLE_EQ(bar->thumb()->x(), 900 / 2000.0 * 532);
  // A drag ends anywhere and keeps to the track.
  const double x = bar->thumb()->x();
  stage.pointerDown(x, 32);
  stage.pointerMove(-300, 200);
  stage.pointerUp(-300, 200);
  // The thumb's middle stops half its width from the edge, so a drag to the far left reports 64
  // rather than 0.
  EXPECT_DOUBLE_EQ(bar->thumb()->x(), 16);
  EXPECT_DOUBLE_EQ(bar->thumb()->y(), 32);
  EXPECT_EQ(values.back(), 64);  // 16 / 500 x 2000
  bar->setMaxValue(100);
  EXPECT_DOUBLE_EQ(bar->thumb()->x(), 0);
}

}  // namespace
}  // namespace paxu
