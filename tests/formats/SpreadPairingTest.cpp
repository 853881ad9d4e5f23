/*
 * Checks how a book's pages are grouped into spreads of one or two, and where the pages of a
 * layout land inside a view. The grouping tests turn each whole result into a short string, so a
 * misplaced page shows up beside the expected text, then step from spread to spread in both
 * directions. The layout tests compare rectangles and scales with values worked out by hand from
 * the page and view sizes. The two halves share no state: page numbers are passed to the layouts
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/PageLayout.h"
#include "formats/SpreadPairing.h"

namespace paxu {
namespace {

// The spreads as text: "0|1-2|3" reads page 0 alone, 1 and 2 together, 3 alone.
std::string spreadsText(const SpreadPairing& p) {
  // No spreads give an empty string. The second page is written only for a count of 2, so a lone
  // page never reads as "3-3".
  std::string out;
  for (const auto& s : p.spreads()) {
    if (!out.empty()) out += "|";
    out += std::to_string(s.first);
    if (s.count == 2) out += "-" + std::to_string(s.last());
  }
  return out;
}

// Each listed page must be below count, as the index is not checked.
std::vector<bool> wideAt(int count, std::vector<int> pages) {
  std::vector<bool> wide(std::size_t(count), false);
  for (int p : pages) wide[std::size_t(p)] = true;
  return wide;
}

TEST(SpreadPairing, PairsPagesAfterTheCover) {
  struct Case {
    const char* what;
    int count, cover;
    bool shifted;
    std::vector<int> wide;
    const char* expected;
  } cases[] = {
      {"even count: the last page alone", 6, 0, false, {}, "0|1-2|3-4|5"},
      {"odd count: the last pair full", 7, 0, false, {}, "0|1-2|3-4|5-6"},
      {"shifted: the page after the cover alone too", 7, 0, true, {}, "0|1|2-3|4-5|6"},
      {"shifted, even count", 6, 0, true, {}, "0|1|2-3|4-5"},
      {"a wide page alone, pairing starts again after it", 8, 0, false, {3}, "0|1-2|3|4-5|6-7"},
      {"a wide page leaves the page before it alone", 8, 0, false, {2}, "0|1|2|3-4|5-6|7"},
      {"two wide pages in a row", 6, 0, false, {2, 3}, "0|1|2|3|4-5"},
      {"a wide last page", 5, 0, false, {4}, "0|1-2|3|4"},
      {"a wide cover", 4, 0, false, {0}, "0|1-2|3"},
      {"a later cover: the pages before it alone", 7, 2, false, {}, "0|1|2|3-4|5-6"},
      {"a cover beyond the pages counts as page 0", 4, 9, false, {}, "0|1-2|3"},
      {"one page", 1, 0, true, {}, "0"},
      {"two pages", 2, 0, false, {}, "0|1"},
      {"three pages", 3, 0, false, {}, "0|1-2"},
  };
  for (const Case& c : cases) {
    SpreadPairing p(c.count, c.cover, c.shifted, wideAt(c.count, c.wide));
    EXPECT_EQ(spreadsText(p), c.expected) << c.what;
    // Every page is in exactly the spread that names it.
    for (int page = 0; page < c.count; ++page) {
      // The text fixes the grouping; this checks that the lookup from a page agrees with it, for
      // the second page of a pair as well as the first.
      const auto s = p.spreadOf(page);
      EXPECT_TRUE(s.first <= page && page <= s.last()) << c.what << ", page " << page;
    }
  }
}

TEST(SpreadPairing, TurnsMoveByTheSpreadAndStopAtTheEnds) {
  // Seven pages group as 0|1-2|3-4|5-6; the empty list stands for no wide pages.
  SpreadPairing p(7, 0, false, {});
  // -1 means there is no spread that way. Going back lands on the first page of the earlier pair:
  // from 3 to 1, not 2.
  struct Case {
    int page, next, prev;
  } cases[] = {
      {0, 1, -1}, {1, 3, 0},  {2, 3, 0},  // the second page of a pair turns as its first does
      {3, 5, 1},  {6, -1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p.nextFirst(c.page), c.next) << "page " << c.page;
    EXPECT_EQ(p.prevFirst(c.page), c.prev) << "page " << c.page;
  }
  // With no pages even page 0 does not exist, yet the answer must still be -1.
  EXPECT_EQ(SpreadPairing(0, 0, false, {}).nextFirst(0), -1);
  EXPECT_EQ(SpreadPairing(0, 0, false, {}).spreads().size(), 0u);
}

// The single layout is the page view's whole-page fit, to the pixel.
TEST(PageLayout, SingleIsTheWholePageFit) {
  // The smaller of the two ratios wins and the slack is halved: 1600 x 1200 gives min(1080/1600,
  // 1500/1200) = 0.675, so 810 high and (1500 - 810) / 2 = 345 down. The 100 x 100 page shows that
  // small pages are enlarged.
  struct Case {
    int w, h;
    double x, y, width, height, scale;
  } cases[] = {
      {1200, 1700, 10.588235294117, 0, 1058.823529411765, 1500, 1500.0 / 1700},
      {1600, 1200, 0, 345, 1080, 810, 0.675},
      {720, 1000, 0, 0, 1080, 1500, 1.5},
      {100, 100, 0, 210, 1080, 1080, 10.8},
  };
  for (const Case& c : cases) {
    const PageLayout l = PageLayout::single(4, c.w, c.h, 1080, 1500);
    ASSERT_EQ(l.pages.size(), 1u);
    EXPECT_EQ(l.first(), 4);
    EXPECT_NEAR(l.pages[0].rect.x, c.x, 1e-9);
    EXPECT_NEAR(l.pages[0].rect.y, c.y, 1e-9);
    EXPECT_NEAR(l.pages[0].rect.width, c.width, 1e-9);
    EXPECT_NEAR(l.pages[0].rect.height, c.height, 1e-9);
    EXPECT_NEAR(l.pages[0].scale, c.scale, 1e-12);
  }
}

TEST(PageLayout, SpreadSitsInReadingOrderAtOneHeight) {
  // Two 1000 x 1500 pages in a 1920 x 1080 view: 720 wide each at the full height, centred.
  const PageLayout rtl = PageLayout::spread(5, 1000, 1500, 0, 6, 1000, 1500, 0, true, 1920, 1080);
  ASSERT_TRUE(rtl.isSpread());
  EXPECT_EQ(rtl.first(), 5);
  // The reading direction changes only x; pages[0] stays the earlier page. The pair is 1440 wide,
  // leaving (1920 - 1440) / 2 = 240 on each side.
  EXPECT_EQ(rtl.pages[0].rect, (PageRect{960, 0, 720, 1080}));  // the first on the right
  EXPECT_EQ(rtl.pages[1].rect, (PageRect{240, 0, 720, 1080}));
  EXPECT_EQ(rtl.bounds(), (PageRect{240, 0, 1440, 1080}));
  const PageLayout ltr = PageLayout::spread(5, 1000, 1500, 0, 6, 1000, 1500, 0, false, 1920, 1080);
  EXPECT_EQ(ltr.pages[0].rect, (PageRect{240, 0, 720, 1080}));
  // Pages of different sizes share the height; a pair wider than the view takes its width.
  const PageLayout mixed = PageLayout::spread(1, 800, 1000, 0, 2, 1600, 1000, 0, false, 1200, 1000);
  // At the full height of 1000 the pair would be 800 + 1600 = 2400 wide, twice the view, so both
  // pages are halved and centred with 250 above.
  EXPECT_NEAR(mixed.pages[0].rect.height, 500, 1e-9);
  EXPECT_NEAR(mixed.pages[1].rect.height, 500, 1e-9);
  EXPECT_NEAR(mixed.pages[0].rect.width + mixed.pages[1].rect.width, 1200, 1e-9);
  EXPECT_NEAR(mixed.pages[0].rect.y, 250, 1e-9);
  EXPECT_NEAR(mixed.pages[0].scale, 0.5, 1e-12);
  EXPECT_NEAR(mixed.pages[1].scale, 0.5, 1e-12);
}

TEST(PageLayout, QuarterTurnsFitTheTurnedPage) {
  // A tall page turned a quarter is wide: it takes the view's width.
  const PageLayout l = PageLayout::single(0, 1000, 2000, 1000, 1000, 1);
  // The rectangle is that of the page after turning: 2000 x 1000 at scale 0.5.
  EXPECT_EQ(l.pages[0].rect, (PageRect{0, 250, 1000, 500}));
  EXPECT_EQ(l.pages[0].quarterTurns, 1);
  // Turns are stored as 0 to 3 here, so one turn back reads as three forward.
  EXPECT_EQ(PageLayout::single(0, 1000, 2000, 1000, 1000, -1).pages[0].quarterTurns, 3);
  EXPECT_EQ(PageLayout::single(0, 1000, 2000, 1000, 1000, 2).pages[0].rect,
            (PageRect{250, 0, 500, 1000}));
  ViewMode m = ViewMode::Single;
  EXPECT_TRUE(viewModeNamed("spread", m));
  EXPECT_EQ(m, ViewMode::Spread);
  // An unknown name must leave the mode as it was, hence the check for Spread again below.
  EXPECT_FALSE(viewModeNamed("double", m));
  EXPECT_EQ(m, ViewMode::Spread);
  EXPECT_STREQ(viewModeName(ViewMode::Single), "single");
}

}  // namespace
}  // namespace paxu
