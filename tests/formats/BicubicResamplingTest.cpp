/*
 * Checks bicubic resampling on images whose result can be worked out beforehand: flat colours,
 * random pixels at scale one, a straight ramp and a transparent bitmap. Each test builds a source,
 * resamples it by a horizontal and a vertical factor and reads the output pixels back.
 */
#include <gtest/gtest.h>

#include <random>

#include "formats/resample/BicubicResampling.h"

namespace paxu {
namespace {

TEST(BicubicResampling, OutputSizeIsTheTruncatedProduct) {
  const struct {
    int w, h;
    double sx, sy;
    int ow, oh;
  } cases[] = {{101, 99, 0.5, 0.5, 50, 49},
               {10, 10, 2.55, 0.31, 25, 3},
               {7, 3, 1, 1, 7, 3},
               {19, 19, 810.0 / 19, 810.0 / 19, 809, 809}};
  // In the last case 19 times the rounded quotient 810.0 / 19 falls just short of 810, so
  // truncation gives 809.
  BicubicResampling bicubic;
  for (const auto& c : cases) {
    BitmapData src(c.w, c.h, true, 0xFF808080);
    auto out = bicubic.resample(src, c.sx, c.sy);
    EXPECT_EQ(out->width(), c.ow);
    EXPECT_EQ(out->height(), c.oh);
  }
}

TEST(BicubicResampling, ConstantImageStaysConstant) {
  BicubicResampling bicubic;
  for (double s : {0.5, 0.37, 1.0, 2.5})
    for (std::uint32_t colour : {0xFF123456u, 0xFFFFFFFFu, 0xFF000000u}) {
      BitmapData src(41, 33, true, colour);
      auto out = bicubic.resample(src, s, s * 1.1);
      for (int y = 0; y < out->height(); ++y)
        for (int x = 0; x < out->width(); ++x)
          ASSERT_EQ(out->getPixel32(x, y), colour) << s << " at " << x << "," << y;
    }
}

TEST(BicubicResampling, ScaleOneCopiesExactly) {
  BitmapData src(23, 17, true, 0);
  std::mt19937 rng(4);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) src.setPixel32(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  auto out = BicubicResampling().resample(src, 1, 1);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) ASSERT_EQ(out->getPixel32(x, y), src.getPixel32(x, y));
}

TEST(BicubicResampling, EnlargementFollowsARampBetweenPixelCentres) {
  // The cubic reproduces straight lines, so away from the edges the output lies on the ramp.
  BitmapData src(20, 4, true, 0);
  // Blue runs from 20 to 10 * 19 + 20 = 210, so no value clips.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 20; ++x) src.setPixel32(x, y, 0xFF000000u | (10 * x + 20));
  auto out = BicubicResampling().resample(src, 2.5, 1);
  // Columns 5 to 44 map to u from 1.7 to 17.3, where the four taps around u stay within source
  // columns 0 to 19.
  for (int x = 5; x < 45; ++x) {
    // Maps the centre of an output pixel back to source coordinates.
    const double u = (x + 0.5) / 2.5 - 0.5;
    EXPECT_NEAR(int(out->getPixel32(x, 1) & 0xFF), 10 * u + 20, 1.0) << x;
  }
}

TEST(BicubicResampling, KernelResultReplacesTheWhiteFill) {
  BitmapData clear(8, 8, true, 0x00000000);
  auto out = BicubicResampling().resample(clear, 0.5, 0.5);
  EXPECT_EQ(out->getPixel32(1, 1), 0x00000000u);
}

}  // namespace
}  // namespace paxu
