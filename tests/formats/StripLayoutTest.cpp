#include <gtest/gtest.h>

#include "formats/StripLayout.h"

namespace paxu {
namespace {

// Three pages at a view 200 wide: 300, 100 and 100 pixels high, at strip offsets 0, 300, 400.
StripLayout threePages(double viewHeight) {
  StripLayout s;
  s.reset(3, 200, viewHeight);
  s.setPageSize(0, 100, 150);
  s.setPageSize(1, 100, 50);
  s.setPageSize(2, 200, 100);
  return s;
}

TEST(StripLayoutTest, OffsetsAndPagesAgree) {
  const StripLayout s = threePages(150);
  EXPECT_DOUBLE_EQ(s.totalHeight(), 500);
  EXPECT_DOUBLE_EQ(s.maxOffset(), 350);
  struct Case {
    double y;
    int page;
  };
  for (const Case c : {Case{-5, 0},
                       {0, 0},
                       {299.9, 0},
                       {300, 1},
                       {399, 1},
                       {400, 2},
                       {499, 2},
                       {500, 2},
                       {9999, 2}})
    EXPECT_EQ(s.pageAt(c.y), c.page) << "y " << c.y;
  for (int page = 0; page < 3; ++page) EXPECT_EQ(s.pageAt(s.pageTop(page)), page);

  struct Shown {
    double offset;
    int first, last;
  };
  for (const Shown c : {Shown{0, 0, 0}, {150, 0, 0}, {151, 0, 1}, {250, 0, 1}, {300, 1, 2}}) {
    StripLayout v = s;
    v.scrollBy(c.offset);
    EXPECT_EQ(v.visiblePages().first, c.first) << "offset " << c.offset;
    EXPECT_EQ(v.visiblePages().last, c.last) << "offset " << c.offset;
  }
}

TEST(StripLayoutTest, ScrollingStopsAtBothEnds) {
  StripLayout s = threePages(150);
  EXPECT_FALSE(s.scrollBy(-10)) << "already at the top";
  EXPECT_TRUE(s.scrollBy(320));
  EXPECT_EQ(s.topPage(), 1);
  EXPECT_DOUBLE_EQ(s.topShare(), 0.2);
  EXPECT_TRUE(s.scrollBy(1000));
  EXPECT_DOUBLE_EQ(s.offset(), 350);
  EXPECT_FALSE(s.scrollBy(1));
  s.scrollTo(2, 0.9);  // past the end: the view stops with the last page's bottom at its bottom
  EXPECT_DOUBLE_EQ(s.offset(), 350);
  EXPECT_EQ(s.topPage(), 1);

  StripLayout shortStrip = threePages(800);  // shorter than the view
  EXPECT_DOUBLE_EQ(shortStrip.maxOffset(), 0);
  EXPECT_FALSE(shortStrip.scrollBy(50));

  StripLayout none;
  none.reset(0, 200, 100);
  EXPECT_FALSE(none.scrollBy(10));
  EXPECT_EQ(none.visiblePages().last, -1);
}

// The place is the page at the top and the share of it above the view: a page above it that
// turns out taller, or a wider window, leaves the same line of the same page at the top.
TEST(StripLayoutTest, LateSizesAndResizesKeepThePageAtTheTop) {
  StripLayout s;
  s.reset(4, 100, 100);
  EXPECT_DOUBLE_EQ(s.pageHeight(3), 150) << "an unknown page is a portrait page";
  s.scrollTo(2, 0.5);
  EXPECT_DOUBLE_EQ(s.offset(), 375);

  struct Step {
    int page, width, height;  // a page becoming known, or none (-1)
    double viewWidth;         // the view's width after the step
    double expectedOffset;    // where the view's top is then
  };
  const Step steps[] = {
      // A tall page above; the unknown page 1 takes its shape.
      {0, 100, 400, 100, 400 + 400 + 200},
      // The top page itself, square: the same share of it, page 1 square too.
      {2, 100, 100, 100, 400 + 100 + 50},
      // Twice the width: everything twice as high.
      {-1, 0, 0, 200, 800 + 200 + 100},
      // A wide page below the view: the page at the top stays where it is on screen.
      {3, 200, 100, 200, 800 + 100 + 100},
  };
  for (const Step& st : steps) {
    if (st.page >= 0) s.setPageSize(st.page, st.width, st.height);
    s.setViewSize(st.viewWidth, 100);
    EXPECT_EQ(s.topPage(), 2);
    EXPECT_DOUBLE_EQ(s.topShare(), 0.5);
    EXPECT_DOUBLE_EQ(s.offset(), st.expectedOffset);
  }
  EXPECT_TRUE(s.isKnown(0));
  EXPECT_FALSE(s.isKnown(1));
}

// One strip page 800 x 52,518 at full HD: 126,043 rows of strip, scrolled wheel step by wheel
// step to its bottom without ever leaving the page.
TEST(StripLayoutTest, AVeryLongStripScrollsToItsBottom) {
  StripLayout s;
  s.reset(1, 1920, 1080);
  s.setPageSize(0, 800, 52518);
  EXPECT_DOUBLE_EQ(s.totalHeight(), 126043);
  int steps = 0;
  while (s.scrollBy(120)) ++steps;
  EXPECT_EQ(steps, 1042);
  EXPECT_DOUBLE_EQ(s.offset(), s.totalHeight() - 1080);
  EXPECT_EQ(s.topPage(), 0);
  EXPECT_DOUBLE_EQ(s.topShare(), (126043.0 - 1080) / 126043);
}

}  // namespace
}  // namespace paxu
