/*
 * Checks how a page is prepared for analysis: scaled to a fixed height with its proportions kept,
 * laid on white, and turned to black and white.
 */
#include <gtest/gtest.h>

#include "formats/AnalysisImage.h"

namespace paxu {
namespace {

TEST(AnalysisImage, ReducesToTheAnalysisHeight) {
  struct Case {
    int w, h;
    double scale;
    int outW;
  };
  // The scale is 400 / height and may enlarge: 200 rows double, so 150 becomes 300. 1058 * 400 /
  // 1500 is 282.13, giving 282.
  for (const Case& c : {Case{1000, 1600, 0.25, 250}, Case{150, 200, 2.0, 300},
                        Case{1058, 1500, 400.0 / 1500, 282}}) {
    BitmapData page(c.w, c.h, false, 0x000000);
    auto r = AnalysisImage::reduce(page, 400);
    EXPECT_DOUBLE_EQ(r.scale, c.scale);
    EXPECT_EQ(r.bitmap->width(), c.outW);
    EXPECT_EQ(r.bitmap->height(), 400);
    EXPECT_EQ(r.bitmap->getPixel32(c.outW / 2, 200), 0xFF000000u);
  }
}

TEST(AnalysisImage, TransparentPartsBecomeWhitePaper) {
  BitmapData page(100, 100, true, 0x00000000);
  auto r = AnalysisImage::reduce(page, 400);
  EXPECT_EQ(r.bitmap->getPixel32(10, 10), 0xFFFFFFFFu);
}

// The threshold is 0xAAAAAA, compared as one number, so green and blue matter only when red is
// equal: AA00FF turns black, AAAB00 white. The threshold itself stays unchanged.
TEST(AnalysisImage, BlackAndWhiteComparesWholeValuesRedFirst) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0xFF0000FF, 0xFF000000}, {0xFFFF0000, 0xFFFFFFFF}, {0xFF808080, 0xFF000000},
      {0xFFC0C0C0, 0xFFFFFFFF}, {0xFFAA00FF, 0xFF000000}, {0xFFAAAAAA, 0xFFAAAAAA},
      {0xFFAAAAAB, 0xFFFFFFFF}, {0xFFAAAB00, 0xFFFFFFFF},
  };
  BitmapData bd(int(std::size(cases)), 1, true, 0);
  for (int i = 0; i < bd.width(); ++i) bd.setPixel32(i, 0, cases[i].first);
  AnalysisImage::toBlackAndWhite(bd);
  for (int i = 0; i < bd.width(); ++i)
    EXPECT_EQ(bd.getPixel32(i, 0), cases[i].second) << std::hex << cases[i].first;
}

}  // namespace
}  // namespace paxu
