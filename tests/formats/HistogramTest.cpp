#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "formats/Histogram.h"

namespace paxu {
namespace {

std::uint32_t withRed(int red) { return 0xFF000000u | (std::uint32_t(red) << 16) | 0x00ABCD; }

// The profile written the slow way, pixel by pixel through the bounds-checked accessor.
std::vector<double> naiveCountGray(const BitmapData& bm, bool perColumn, int x, int y, int w,
                                   int h) {
  std::vector<double> out;
  int outer = perColumn ? w : h, inner = perColumn ? h : w;
  for (int k = 0; k < outer; ++k) {
    double sum = 0;
    for (int j = 0; j < inner; ++j)
      sum += perColumn ? (bm.getPixel(x + k, y + j) >> 16) : (bm.getPixel(x + j, y + k) >> 16);
    out.push_back(sum / inner);
  }
  return out;
}

TEST(HistogramTest, MeansOfRowsAndColumnsReadOnlyTheRedChannel) {
  BitmapData bm(3, 2, true, 0);
  int reds[2][3] = {{0, 30, 255}, {60, 90, 255}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) bm.setPixel32(x, y, withRed(reds[y][x]));
  bm.setPixel32(2, 1, 0x00FF0000);  // transparent, still red 255

  EXPECT_EQ(Histogram::countGray(bm, Histogram::HORI, {0, 0, 3, 2}),
            (std::vector<double>{30, 60, 255}));
  EXPECT_EQ(Histogram::countGray(bm, Histogram::VERT, {0, 0, 3, 2}),
            (std::vector<double>{95, 135}));
  EXPECT_TRUE(Histogram::countGray(bm, "diagonal", {0, 0, 3, 2}).empty());
}

TEST(HistogramTest, OutsideTheBitmapCountsAsBlack) {
  BitmapData white(10, 4, false, 0xFFFFFFFF);
  // Half the rectangle sticks out on the right: every row mean halves.
  EXPECT_EQ(Histogram::countGray(white, Histogram::VERT, {5, 0, 10, 4}),
            std::vector<double>(4, 127.5));
  std::vector<double> columns = Histogram::countGray(white, Histogram::HORI, {5, 0, 10, 4});
  EXPECT_EQ(columns, (std::vector<double>{255, 255, 255, 255, 255, 0, 0, 0, 0, 0}));
  // A row above the bitmap is a black row.
  EXPECT_EQ(Histogram::countGray(white, Histogram::VERT, {0, -1, 10, 2}),
            (std::vector<double>{0, 255}));
  EXPECT_DOUBLE_EQ(Histogram::countGrayRatio(white, {5, 0, 10, 4}), 0.5);
}

TEST(HistogramTest, RectangleIsTruncatedToWholePixels) {
  BitmapData bm(4, 4, false, 0xFFFFFFFF);
  bm.setPixel32(2, 0, 0xFF000000);
  EXPECT_EQ(Histogram::countGray(bm, Histogram::HORI, {0.9, 0.9, 3.9, 1.9}),
            (std::vector<double>{255, 255, 0}));
  EXPECT_EQ(Histogram::countGray(bm, Histogram::VERT, {0.9, 0.9, 3.9, 1.9}),
            (std::vector<double>{170}));
}

TEST(HistogramTest, GrayRatioIsTheMeanRedOverTheRectangle) {
  BitmapData bm(4, 2, false, 0xFFFFFFFF);
  bm.fillRect({0, 0, 2, 2}, 0xFF000000);
  EXPECT_DOUBLE_EQ(Histogram::countGrayRatio(bm, {0, 0, 4, 2}), 0.5);
  EXPECT_DOUBLE_EQ(Histogram::countGrayRatio(bm, {2, 0, 2, 2}), 1.0);
  EXPECT_DOUBLE_EQ(Histogram::countGrayRatio(bm, {1, 0, 2, 1}), 0.5);
  // Columns 2 and 3 are summed, but the area is the rectangle's own.
  EXPECT_DOUBLE_EQ(Histogram::countGrayRatio(bm, {2, 0, 2.5, 1}), 0.8);
}

// The row-pointer loops must agree with the plain definition for every placement of the
// rectangle, inside, across any edge and fully outside.
TEST(HistogramTest, FastProfilesMatchThePixelByPixelDefinition) {
  std::mt19937 rng(7);
  BitmapData bm(37, 23, true, 0);
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x) bm.setPixel32(x, y, rng());
  std::uniform_int_distribution<int> pos(-12, 45), len(1, 50);
  for (int i = 0; i < 300; ++i) {
    int x = pos(rng), y = pos(rng), w = len(rng), h = len(rng);
    SCOPED_TRACE(testing::Message() << x << "," << y << "," << w << "," << h);
    Rectangle r{double(x), double(y), double(w), double(h)};
    EXPECT_EQ(Histogram::countGray(bm, Histogram::HORI, r), naiveCountGray(bm, true, x, y, w, h));
    EXPECT_EQ(Histogram::countGray(bm, Histogram::VERT, r), naiveCountGray(bm, false, x, y, w, h));
  }
}

}  // namespace
}  // namespace paxu
