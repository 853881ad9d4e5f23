/*
 * Filters bitmaps in place and compares the pixels with values worked out by hand or, for large
 * images, with a slow reference computed from the same input. The small cases fix the arithmetic:
 * weights, edges, alpha, rounding and clamping. The large ones use random pixels, so that a row
 * taken from the wrong place or already overwritten would show. Since the filters overwrite their
 * input, a reference has to take its copy before the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "formats/Filters.h"

namespace paxu {
namespace {

// Opaque; g must stay within 0 to 255, or it spills into the next channel.
std::uint32_t grey(int g) { return 0xFF000000u | (g << 16) | (g << 8) | g; }
// Enough to read a grey pixel, whose three channels are equal.
int blue(std::uint32_t p) { return p & 0xFF; }

// fromCentre[dy][dx] holds one quadrant, the spread being symmetric. Each entry is 255 times the
// row weight times the column weight: for width 3, 255 / 9 = 28; for three passes of width 2, the
// centre is 255 * (20 / 64)^2 = 25.
struct BlurCase {
  const char* name;
  double width;
  int quality;
  // Expected values around a single 255 pixel on black, rows then columns from the centre.
  std::vector<std::vector<int>> fromCentre;
};

TEST(ApplyBlur, SpreadsASinglePixelByTheRepeatedBox) {
  const BlurCase cases[] = {
      {"odd width", 3, 1, {{28, 28, 0}, {28, 28, 0}, {0, 0, 0}}},
      // Width 2: the outer pixels at half weight, 1/4 1/2 1/4.
      {"even width", 2, 1, {{64, 32, 0}, {32, 16, 0}, {0, 0, 0}}},
      // Three passes of 1/4 1/2 1/4: the binomial 1 6 15 20 15 6 1 / 64.
      {"three passes", 2, 3, {{25, 19, 7}, {19, 14, 6}, {7, 6, 2}}},
      {"quality 0 does nothing", 3, 0, {{255, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {"width 1 does nothing", 1, 3, {{255, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  for (const BlurCase& c : cases) {
    // The widest spread here reaches 3 pixels from (5, 5), so no edge pixel takes part in the
    // sums.
    BitmapData bd(11, 11, true, grey(0));
    bd.setPixel32(5, 5, grey(255));
    applyBlur(bd, c.width, c.width, c.quality);
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        for (Point p : {Point{5.0 + dx, 5.0 + dy}, Point{5.0 - dx, 5.0 - dy}}) {
          const std::uint32_t v = bd.getPixel32(int(p.x), int(p.y));
          EXPECT_NEAR(blue(v), c.fromCentre[dy][dx], 1) << c.name << " at " << dx << "," << dy;
          EXPECT_EQ(v >> 24, 0xFFu) << c.name;
        }
  }
}

// A size of 0 or 1 must leave that direction alone.
TEST(ApplyBlur, RepeatsEdgePixelsAndBlursEachDirectionOnItsOwn) {
  BitmapData row(4, 3, true, grey(0));
  for (int y = 0; y < 3; ++y) row.setPixel32(3, y, grey(255));
  applyBlur(row, 3, 0, 1);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(blue(row.getPixel32(1, y)), 0);
    EXPECT_EQ(blue(row.getPixel32(2, y)), 85);
    EXPECT_EQ(blue(row.getPixel32(3, y)), 170);  // 0 + 255 + the repeated 255
  }
  // Horizontal stripes do not change under a horizontal blur.
  BitmapData stripes(9, 6, true, 0);
  // Neighbouring rows differ by 170, so the slightest vertical mixing would show. The comparison
  // is exact: three passes over a constant row may not lose even one step to rounding.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) stripes.setPixel32(x, y, grey(y % 2 ? 200 : 30));
  applyBlur(stripes, 5, 1, 3);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(stripes.getPixel32(x, y), grey(y % 2 ? 200 : 30));
}

TEST(ApplyBlur, ConstantImagesStayConstant) {
  // Opaque, half transparent and fully clear: alpha has to survive as well as colour. The sizes
  // below pair an even width with an odd height, so both kinds of box are run.
  for (std::uint32_t colour : {0xFF336699u, 0x80FF8000u, 0x00000000u}) {
    BitmapData bd(300, 200, true, colour);
    applyBlur(bd, 4, 5, 3);
    for (int y = 0; y < 200; y += 7)
      for (int x = 0; x < 300; x += 7)
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_NEAR(int((bd.getPixel32(x, y) >> shift) & 0xFF), int((colour >> shift) & 0xFF), 1)
              << std::hex << colour;
  }
}

TEST(ApplyBlur, TransparentNeighboursDoNotDarkenColour) {
  BitmapData bd(9, 1, true, 0x00000000);
  bd.setPixel32(4, 0, 0xFFFF0000);
  // Two passes of width 3 weigh 1 2 3 2 1 / 9, so alpha is above 0 exactly from x = 2 to 6. Red
  // must stay 255 there, which needs colour weighed by alpha; a plain average would give 85 at the
  // centre.
  applyBlur(bd, 3, 0, 2);
  for (int x = 2; x <= 6; ++x) {
    const std::uint32_t p = bd.getPixel32(x, 0);
    EXPECT_GT(p >> 24, 0u) << x;
    EXPECT_EQ((p >> 16) & 0xFF, 0xFFu) << x;
  }
}

TEST(ApplyBlur, LargeImagesMatchPlainRepeatedBoxesAcrossBands) {
  // Large enough to be filtered in several bands at once; every interior pixel is checked
  // against box passes done one after the other in real numbers.
  const int w = 400, h = 1500;
  BitmapData bd(w, h, true, 0);
  // A fixed seed gives the same image on every run.
  std::mt19937 rng(9);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bd.setPixel32(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  // Blue, green and red in that order, from the low byte up. They are read before the blur
  // overwrites them; alpha is 255 throughout and left out.
  std::vector<double> plane[3];
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < w * h; ++i) plane[c].push_back((bd.data()[i] >> (8 * c)) & 0xFF);
  applyBlur(bd, 3, 3, 2);
  // step leads to the next pixel on a line, lineStep to the next line, so one function serves rows
  // and columns. Each line is copied first, or a sum would take in neighbours already averaged.
  auto pass = [&](std::vector<double>& p, int step, int count, int lines, int lineStep) {
    for (int l = 0; l < lines; ++l) {
      std::vector<double> line(count);
      for (int i = 0; i < count; ++i) line[i] = p[l * lineStep + i * step];
      for (int i = 0; i < count; ++i) {
        double sum = 0;
        for (int k = -1; k <= 1; ++k) sum += line[std::clamp(i + k, 0, count - 1)];
        p[l * lineStep + i * step] = sum / 3;
      }
    }
  };
  for (int c = 0; c < 3; ++c)
    for (int q = 0; q < 2; ++q) {
      pass(plane[c], 1, w, h, w);  // along rows
      pass(plane[c], w, h, w, 1);  // down columns
    }
  // Two passes of radius 1 reach 2 pixels, so within this margin no repeated edge pixel counts.
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_NEAR(int((bd.getPixel32(x, y) >> (8 * c)) & 0xFF), plane[c][y * w + x], 1.0)
            << x << "," << y;
}

// ---------------------------------------------------------------------------------------------

using Kernel = std::array<double, 9>;
// The weights add up to 9, so a divisor of 9 gives the plain mean.
const Kernel BOX = {1, 1, 1, 1, 1, 1, 1, 1, 1};

struct ConvolutionCase {
  const char* name;
  Kernel matrix;
  double divisor, bias;
  bool preserveAlpha, clamp;
  // Expected blue and alpha at the corner, the middle of the top edge and the centre of a
  // 5 x 5 image of grey 100 with a 60 at the centre.
  int corner, edge, centre, cornerAlpha;
};

// With transparent outside, the corner has 4 of its 9 pixels in the image: 400 / 9 = 44, and alpha
// 4 * 255 / 9 = 113 when it is convolved too. The edge has 6: 600 / 9 = 67. The centre is (800 +
// 60) / 9 = 96.
TEST(ApplyConvolution, WeighsTheNeighbourhood) {
  const ConvolutionCase cases[] = {
      {"box, edges repeated", BOX, 9, 0, true, true, 100, 100, 96, 255},
      {"box, transparent outside", BOX, 9, 0, true, false, 44, 67, 96, 255},
      {"box, alpha convolved too", BOX, 9, 0, false, false, 44, 67, 96, 113},
      {"identity with bias", {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1, 10, true, true, 110, 110, 70, 255},
      {"zero divisor counts as one",
       {0, 0, 0, 0, 1, 0, 0, 0, 0},
       0,
       0,
       true,
       true,
       100,
       100,
       60,
       255},
      // Sharpening of width 4: p + (8p - neighbours) / 4, here 60 - 80, clamped.
      {"sharpen", {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0, true, true, 100, 100, 0, 255},
  };
  for (const ConvolutionCase& c : cases) {
    BitmapData bd(5, 5, true, grey(100));
    // Only the centre probe has this pixel in its neighbourhood; the corner and edge probes see
    // plain 100.
    bd.setPixel32(2, 2, grey(60));
    applyConvolution(bd, c.matrix, c.divisor, c.bias, c.preserveAlpha, c.clamp);
    EXPECT_EQ(blue(bd.getPixel32(0, 0)), c.corner) << c.name;
    EXPECT_EQ(blue(bd.getPixel32(2, 0)), c.edge) << c.name;
    EXPECT_EQ(blue(bd.getPixel32(2, 2)), c.centre) << c.name;
    EXPECT_EQ(int(bd.getPixel32(0, 0) >> 24), c.cornerAlpha) << c.name;
  }
}

TEST(ApplyConvolution, SharpenClampsAndRoundsPerChannel) {
  BitmapData bd(3, 3, true, grey(50));
  bd.setPixel32(1, 1, 0xFF3C00FF);  // red 60, green 0, blue 255
  // The weights add up to the divisor, so flat areas keep their value. At the centre green comes
  // to (0 - 400) / 4 = -100 and blue to (3060 - 400) / 4 = 665, each clamped without touching red.
  applyConvolution(bd, {-1, -1, -1, -1, 12, -1, -1, -1, -1}, 4, 0, true, true);
  const std::uint32_t centre = bd.getPixel32(1, 1);
  EXPECT_EQ((centre >> 16) & 0xFF, 80u);  // 60 + (480 - 400) / 4
  EXPECT_EQ((centre >> 8) & 0xFF, 0u);    // below 0
  EXPECT_EQ(centre & 0xFF, 255u);         // above 255
  // A neighbour of the centre: 50 + (400 - 7 * 50 - 60) / 4 = 47.5, rounded half up.
  EXPECT_EQ((bd.getPixel32(0, 1) >> 16) & 0xFF, 48u);
}

TEST(ApplyConvolution, LargeImagesMatchAPlainReferenceAcrossBands) {
  const int w = 700, h = 1100;
  BitmapData bd(w, h, true, 0);
  std::mt19937 rng(5);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bd.setPixel32(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  std::vector<std::uint32_t> before(bd.data(), bd.data() + std::size_t(w) * h);
  // Lopsided on purpose of the check: a matrix applied mirrored, turned or transposed would give
  // other sums.
  const Kernel k = {-1, -2, 0, 1, 7, -1, 0, 2, 1};
  applyConvolution(bd, k, 7, 3, true, true);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int shift : {0, 8, 16}) {
        // The bias of 3 is added after the division, so it enters the sum times 7.
        double sum = 3 * 7;
        for (int j = -1; j <= 1; ++j)
          for (int i = -1; i <= 1; ++i) {
            // Clamped coordinates repeat the edge, as the call asks, so border pixels are compared
            // too.
            const int sx = std::clamp(x + i, 0, w - 1), sy = std::clamp(y + j, 0, h - 1);
            sum += k[(j + 1) * 3 + i + 1] * ((before[std::size_t(sy) * w + sx] >> shift) & 0xFF);
          }
        const double want = std::clamp(sum / 7, 0.0, 255.0);
        // Half a step for rounding to a whole number, and a little slack for inexact arithmetic.
        ASSERT_NEAR(int((bd.getPixel32(x, y) >> shift) & 0xFF), want, 0.5 + 1e-3) << x << "," << y;
      }
}

}  // namespace
}  // namespace paxu
