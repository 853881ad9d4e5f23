#include <gtest/gtest.h>

#include <vector>

#include "formats/Utility.h"
#include "support/TestPage.h"

namespace paxu {
namespace {

TEST(UtilityTest, FindIndexGivesTheStartOfEveryRunAboveTheThreshold) {
  struct Case {
    std::vector<double> values;
    std::vector<int> starts;
  };
  const Case cases[] = {
      {{0, 300, 300, 0, 300}, {1, 4}},
      {{300, 0}, {0}},
      {{254, 255, 254.5}, {1}},  // strictly above 254
      {{254, 254}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.values));
    EXPECT_EQ(Utility::findIndex(c.values, 254), c.starts);
  }
}

struct Span {
  double start, length;
  bool operator==(const Span&) const = default;
};
void PrintTo(const Span& s, std::ostream* os) { *os << "[" << s.start << "+" << s.length << "]"; }

TEST(UtilityTest, SetKomaCutsDropsShortIntervalsAndStretchesTheEnds) {
  struct Case {
    std::vector<int> positions;
    int size;
    double th;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      // The short interval 100..105 is dropped and its gap stays.
      {{100, 105, 300}, 400, 0.09, {{0, 100}, {105, 195}, {300, 100}}},
      // Only 60..280 survives; it is widened to the start.
      {{30, 60}, 280, 0.15, {{0, 280}}},
      {{}, 400, 0.09, {{0, 400}}},
      // 0 and size are not doubled when the positions already hold them.
      {{0, 200, 400}, 400, 0.09, {{0, 200}, {200, 200}}},
      // Both ends dropped: the kept middle is widened both ways.
      {{10, 390}, 400, 0.09, {{0, 400}}},
      // A kept interval followed by dropped ones reaches the end.
      {{200, 390}, 400, 0.09, {{0, 200}, {200, 200}}},
      // Exactly th of the length is not enough.
      {{40, 200}, 400, 0.1, {{0, 200}, {200, 200}}},
      {{100, 200}, 400, 1.0, {{0, 400}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.positions));
    std::vector<Span> vertical, horizontal;
    for (const Rectangle& r : Utility::setKoma(c.positions, Utility::VERT, c.size, c.th)) {
      EXPECT_EQ(r.x, 0);
      EXPECT_EQ(r.width, 0);
      vertical.push_back({r.y, r.height});
    }
    for (const Rectangle& r : Utility::setKoma(c.positions, Utility::HORI, c.size, c.th)) {
      EXPECT_EQ(r.y, 0);
      EXPECT_EQ(r.height, 0);
      horizontal.push_back({r.x, r.width});
    }
    EXPECT_EQ(vertical, c.spans);
    EXPECT_EQ(horizontal, c.spans);
  }
}

TEST(UtilityTest, DetectOuterBoxFindsTheOutermostDarkPixelOfEachScanBand) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<Rectangle> black;
    Rectangle box;
  };
  const Case cases[] = {
      {"all white", 280, 400, {}, {0, 0, 280, 400}},
      {"frame 20..259 x 20..379, padding 3",
       280,
       400,
       {{20, 20, 240, 2}, {20, 378, 240, 2}, {20, 20, 2, 360}, {258, 20, 2, 360}},
       {17, 17, 245, 365}},
      // The scan starts at column 2, already dark: 2 - 3 clamps to 0.
      {"artwork off the left edge", 280, 400, {{0, 0, 30, 400}}, {0, 0, 280, 400}},
      {"artwork off the left edge, wider page", 560, 400, {{0, 0, 30, 400}}, {2, 0, 558, 400}},
      // Column 1 lies in the outer 1 %, column 50 beyond the 15 % band: neither is seen.
      {"dark only outside the bands",
       280,
       400,
       {{1, 0, 1, 400}, {50, 0, 1, 400}},
       {0, 0, 280, 400}},
      // Rows outside the middle 76 % are not scanned, and inside it only every fourth.
      {"mark only near the top corner", 280, 400, {{10, 0, 2, 40}}, {0, 0, 280, 400}},
      {"mark between scanned rows", 280, 400, {{10, 49, 3, 3}}, {0, 0, 280, 400}},
      {"mark on a scanned row", 280, 400, {{10, 52, 3, 1}}, {7, 0, 273, 400}},
      // The right band runs from column 277 down to 239; 238 is outside it.
      {"dark at column 238", 280, 400, {{238, 0, 1, 400}}, {0, 0, 280, 400}},
      {"dark at column 239", 280, 400, {{239, 0, 1, 400}}, {0, 0, 242, 400}},
      // On a tall page the padding would reach past the edge; the box stays inside.
      {"artwork off the right edge", 280, 1000, {{260, 0, 20, 1000}}, {0, 0, 280, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapData bm(c.width, c.height, false, 0xFFFFFFFF);
    for (const Rectangle& r : c.black) bm.fillRect(r, 0xFF000000);
    EXPECT_EQ(Utility::detectOuterBox(bm), c.box);
  }
}

}  // namespace
}  // namespace paxu
