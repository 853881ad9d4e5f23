#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "formats/resample/AreaAverageMethod.h"

namespace paxu {
namespace {

std::uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

BitmapDataPtr randomPage(int w, int h, unsigned seed, bool randomAlpha) {
  auto bd = std::make_shared<BitmapData>(w, h, true, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = rng();
      bd->setPixel32(x, y, randomAlpha ? v : (v | 0xFF000000u));
    }
  return bd;
}

TEST(AreaAverageMethod, HalvingTakesTheMeanOfEachBlockRoundedHalfUp) {
  // Two 2 x 2 blocks; per channel the four values and the expected mean.
  BitmapData src(4, 2, true, 0);
  src.setPixel32(0, 0, rgb(127, 0, 1));
  src.setPixel32(1, 0, rgb(128, 0, 1));
  src.setPixel32(0, 1, rgb(127, 0, 1));
  src.setPixel32(1, 1, rgb(128, 1, 0));  // red 127.5 -> 128, green 0.25 -> 0, blue 0.75 -> 1
  src.setPixel32(2, 0, rgb(0, 254, 10));
  src.setPixel32(3, 0, rgb(1, 255, 20));
  src.setPixel32(2, 1, rgb(0, 255, 30));
  src.setPixel32(3, 1, rgb(1, 255, 41));  // red 0.5 -> 1, green 254.75 -> 255, blue 25.25 -> 25
  auto out = AreaAverageMethod::resize(src, 2, 1);
  ASSERT_EQ(out->width(), 2);
  ASSERT_EQ(out->height(), 1);
  EXPECT_EQ(out->getPixel32(0, 0), rgb(128, 0, 1));
  EXPECT_EQ(out->getPixel32(1, 0), rgb(1, 255, 25));
}

TEST(AreaAverageMethod, ThreeToTwoTakesHalfOfTheMiddlePixel) {
  const int red[3][3] = {{0, 90, 200}, {180, 255, 30}, {60, 120, 240}};
  BitmapData src(3, 3, true, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) src.setPixel32(x, y, rgb(red[y][x], 0, 0));
  auto out = AreaAverageMethod::resize(src, 2, 2);
  // (0, 0): (1 * 0 + 0.5 * 90 + 0.5 * 180 + 0.25 * 255) / 2.25 = 88.33, and so on.
  EXPECT_EQ(out->getPixel32(0, 0), rgb(88, 0, 0));
  EXPECT_EQ(out->getPixel32(1, 0), rgb(144, 0, 0));
  EXPECT_EQ(out->getPixel32(0, 1), rgb(122, 0, 0));
  EXPECT_EQ(out->getPixel32(1, 1), rgb(168, 0, 0));
}

TEST(AreaAverageMethod, IgnoresAlphaAndMakesEveryPixelOpaque) {
  BitmapData clear(6, 4, true, 0x00FF8000);
  auto out = AreaAverageMethod::resize(clear, 4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(out->getPixel32(x, y), 0xFFFF8000u);

  auto page = randomPage(13, 11, 2, true);
  auto same = AreaAverageMethod::resize(*page, 13, 11);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 13; ++x)
      ASSERT_EQ(same->getPixel32(x, y), page->getPixel32(x, y) | 0xFF000000u);
}

// The method as written out, one output pixel at a time, in exact arithmetic: every bound
// x * sw / ow is kept as its numerator over ow (and likewise over oh), so weights are
// integers over ow * oh and ties are seen as ties.
std::uint32_t reference(const BitmapData& src, int ow, int oh, int x, int y) {
  const std::int64_t sw = src.width(), sh = src.height();
  const std::int64_t x1 = x * sw, x2 = (x + 1) * sw, y1 = y * sh, y2 = (y + 1) * sh;
  std::int64_t sum[3] = {0, 0, 0}, wsum = 0;
  for (std::int64_t j = y1 / oh; j * oh < y2; ++j)
    for (std::int64_t i = x1 / ow; i * ow < x2; ++i) {
      const std::int64_t w = (std::min((j + 1) * oh, y2) - std::max(j * oh, y1)) *
                             (std::min((i + 1) * ow, x2) - std::max(i * ow, x1));
      const std::uint32_t p = src.getPixel32(int(i), int(j));
      for (int c = 0; c < 3; ++c) sum[c] += w * ((p >> (16 - 8 * c)) & 0xFF);
      wsum += w;
    }
  std::uint32_t out = 0xFF000000u;
  // floor(sum / wsum + 1/2)
  for (int c = 0; c < 3; ++c)
    out |= std::uint32_t((2 * sum[c] + wsum) / (2 * wsum)) << (16 - 8 * c);
  return out;
}

TEST(AreaAverageMethod, MatchesTheRealNumberDefinition) {
  struct Size {
    int sw, sh, ow, oh;
  };
  const Size sizes[] = {{37, 23, 11, 7},  {10, 10, 13, 4},       {5, 9, 5, 9},
                        {7, 3, 20, 11},   {1, 1, 3, 2},          {64, 48, 1, 1},
                        {30, 45, 29, 44}, {1500, 1201, 541, 433}};  // large enough to be split over
                                                                    // threads
  for (const Size& s : sizes) {
    auto src = randomPage(s.sw, s.sh, unsigned(s.sw * 31 + s.oh), false);
    auto out = AreaAverageMethod::resize(*src, s.ow, s.oh);
    ASSERT_EQ(out->width(), s.ow);
    ASSERT_EQ(out->height(), s.oh);
    for (int y = 0; y < s.oh; ++y)
      for (int x = 0; x < s.ow; ++x)
        ASSERT_EQ(out->getPixel32(x, y), reference(*src, s.ow, s.oh, x, y))
            << s.sw << "x" << s.sh << " -> " << s.ow << "x" << s.oh << " at " << x << "," << y;
  }
}

TEST(AreaAverageMethod, ExactTiesRoundUpWhereFloatingPointFallsShort) {
  // Weights 9/13 and 1/13 across, 1, 1 and 1/2 down: the mean of this blue channel is
  // exactly 112.5, which a plain double evaluation puts just below.
  const int blue[3][2] = {{63, 91}, {139, 18}, {186, 97}};
  BitmapData src(10, 10, true, 0xFF000000);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 2; ++i) src.setPixel32(2 + i, 5 + j, 0xFF000000u | blue[j][i]);
  auto out = AreaAverageMethod::resize(src, 13, 4);
  EXPECT_EQ(out->getPixel32(3, 2), 0xFF000071u);  // 113
}

}  // namespace
}  // namespace paxu
