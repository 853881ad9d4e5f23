/*
 * Draws small patterns and seeded random pages with drawScaled and drawScaledNew, then compares
 * the pixels with values worked out here in some other way. Unsmoothed draws and whole-pixel
 * shifts must match bit for bit, by mapping each output centre back into the source. Filtered
 * draws are held against two plain floating-point filters, a box mean and a bilinear mix, or
 * against numbers worked by hand, mostly within one level for rounding. The target is filled with
 * a known colour first, so pixels the page does not cover can be checked as untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "formats/ScaledDraw.h"

namespace paxu {
namespace {

// Pixels are packed with alpha in the top byte, then red, green and blue. Blue needs no helper:
// the tests take it as p & 0xFF.
int red(std::uint32_t p) { return (p >> 16) & 0xFF; }
int green(std::uint32_t p) { return (p >> 8) & 0xFF; }
int alpha(std::uint32_t p) { return p >> 24; }

// The seed fixes the picture, so a failure repeats with the same pixels. Alpha is forced to 255
// and only the low 24 bits are random, which lets the reference filters average raw channel values
// without weighting by alpha.
BitmapDataPtr randomOpaque(int w, int h, unsigned seed) {
  auto bd = std::make_shared<BitmapData>(w, h, true, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bd->setPixel32(x, y, 0xFF000000u | (rng() & 0xFFFFFF));
  return bd;
}

// Grey level g in every colour channel.
std::uint32_t grey(int g) { return 0xFF000000u | (g << 16) | (g << 8) | g; }

// Spread of the red channel, which stands for the grey level in grey pictures: mean of the squares
// less the square of the mean. An even picture gives 0; half black and half white gives 255 * 255
// / 2 - 127.5 * 127.5, about 16256. The bitmap must not be empty, as n divides.
double variance(const BitmapData& bd) {
  double sum = 0, sq = 0;
  const double n = double(bd.width()) * bd.height();
  for (int y = 0; y < bd.height(); ++y)
    for (int x = 0; x < bd.width(); ++x) {
      const double v = red(bd.getPixel32(x, y));
      sum += v;
      sq += v * v;
    }
  return sq / n - (sum / n) * (sum / n);
}

struct Quality {
  bool smoothing;
  DrawQuality quality;
};
// Loops over this table check what has to hold whichever filter is chosen. Smoothing off appears
// once, paired with Best.
const Quality ALL_QUALITIES[] = {{false, DrawQuality::Best},
                                 {true, DrawQuality::Low},
                                 {true, DrawQuality::Best},
                                 {true, DrawQuality::High16x16}};

// At scale 1 with a whole shift each output centre falls on a source centre, so a smoothing filter
// has nothing to mix and even it must return the exact bits.
TEST(DrawScaled, IdentityAndWholePixelShiftsCopyExactly) {
  const BitmapDataPtr page = randomOpaque(37, 29, 1);
  const BitmapData& src = *page;
  for (const Quality& q : ALL_QUALITIES) {
    // With the shift (3, -2), output (3, 0) shows source (0, 2). Columns 0 to 2 and rows 27 and 28
    // have no source and must keep the green fill.
    for (Point shift : {Point{0, 0}, Point{3, -2}}) {
      BitmapData dst(37, 29, true, 0xFF00FF00);
      drawScaled(dst, src, Matrix::translation(shift.x, shift.y), q.smoothing, q.quality);
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
          const int sx = x - int(shift.x), sy = y - int(shift.y);
          const std::uint32_t want =
              (sx >= 0 && sx < 37 && sy >= 0 && sy < 29) ? src.getPixel32(sx, sy) : 0xFF00FF00u;
          ASSERT_EQ(dst.getPixel32(x, y), want) << "at " << x << "," << y << " quality "
                                                << int(q.quality) << " smoothing " << q.smoothing;
        }
    }
  }
}

TEST(DrawScaled, DoublingACheckerMixesNeighboursByDistanceFromPixelCentres) {
  BitmapData checker(8, 8, true, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) checker.setPixel32(x, y, grey((x + y) % 2 ? 255 : 0));

  // Without smoothing each source pixel becomes a 2 x 2 block: output columns 4 and 5 have centres
  // at 2.25 and 2.75 in the source, both inside column 2.
  BitmapData nearest(16, 16, true, 0);
  drawScaled(nearest, checker, Matrix::scaling(2, 2), false, DrawQuality::Best);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(nearest.getPixel32(x, y), checker.getPixel32(x / 2, y / 2));

  // Each output centre lies a quarter pixel from its own source centre in both directions:
  // weight 3/4 * 3/4 + 1/4 * 1/4 for its own value, 2 * 3/4 * 1/4 for the other one.
  for (DrawQuality q : {DrawQuality::Best, DrawQuality::High16x16}) {
    BitmapData smooth(16, 16, true, 0);
    drawScaled(smooth, checker, Matrix::scaling(2, 2), true, q);
    // The outermost ring is left out because its second neighbour lies outside the source: output
    // column 0 maps to 0.25, between the centres of columns -1 and 0, so the weights above do not
    // apply there.
    for (int y = 1; y < 15; ++y)
      for (int x = 1; x < 15; ++x) {
        // In a checker the neighbours to the side hold 255 - own and the diagonal one holds own
        // again. A white pixel thus comes to 159.4 and a black one to 95.6.
        const double own = red(checker.getPixel32(x / 2, y / 2));
        EXPECT_NEAR(red(smooth.getPixel32(x, y)), 0.625 * own + 0.375 * (255 - own), 1.0)
            << x << "," << y;
      }
  }
}

// Manga screentone: one black pixel in every 2 x 2 cell.
BitmapDataPtr screentone(int w, int h) {
  auto bd = std::make_shared<BitmapData>(w, h, true, 0xFFFFFFFF);
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) bd->setPixel32(x, y, 0xFF000000);
  return bd;
}

TEST(DrawScaled, ReducedScreentoneIsEvenGreyOnlyWithAreaAveraging) {
  const BitmapDataPtr tone = screentone(740, 740);
  // 740 / 3.7 is 200, so the page fills the target exactly. A footprint 3.7 wide covers between
  // 1.7 and 2 black columns depending on where it starts, so the black share runs from about 0.21
  // to 0.29 and the level from about 201 down to 180. That is why the centre is allowed 12 levels.
  const double s = 1 / 3.7;
  BitmapData area(200, 200, true, 0xFFFFFFFF), nearest(200, 200, true, 0xFFFFFFFF);
  drawScaled(area, *tone, Matrix::scaling(s, s), true, DrawQuality::High16x16);
  drawScaled(nearest, *tone, Matrix::scaling(s, s), false, DrawQuality::High16x16);
  // A quarter of the area is black: about 191 everywhere.
  EXPECT_NEAR(red(area.getPixel32(100, 100)), 191, 12);
  EXPECT_LT(variance(area), 80.0);  // the box still beats a little with the 3.7 period
  // Picking single pixels leaves only 0 and 255. With a quarter of them black the variance would
  // be near 12200, far above this limit, while 80 means a deviation of about 9 levels.
  EXPECT_GT(variance(nearest), 2000.0);
}

// An independent box-filter reference: the mean of the source over the pixel's footprint.
double boxReference(const BitmapData& src, double s, int x, int y, int shift) {
  // Output pixel x covers the source from x / s to (x + 1) / s. For s = 0.37 and x = 1 that is
  // 2.70 to 5.41: columns 2 to 5 with weights 0.30, 1, 1 and 0.41.
  const double x0 = x / s, x1 = (x + 1) / s, y0 = y / s, y1 = (y + 1) / s;
  double sum = 0, wsum = 0;
  for (int j = int(y0); j < std::min(double(src.height()), y1); ++j)
    for (int i = int(x0); i < std::min(double(src.width()), x1); ++i) {
      // Overlap of source pixel (i, j) with the footprint, width times height; it is below 1 only
      // for pixels cut by the footprint's border.
      const double w = (std::min(i + 1.0, x1) - std::max(double(i), x0)) *
                       (std::min(j + 1.0, y1) - std::max(double(j), y0));
      sum += w * ((src.getPixel32(i, j) >> shift) & 0xFF);
      wsum += w;
    }
  // Dividing by the weight gathered, not by the full footprint, keeps the mean right where the
  // loops stop at the right or bottom edge. A footprint wholly outside the source would divide by
  // zero, so callers stay within the page.
  return sum / wsum;
}

TEST(DrawScaled, LargeHighQualityReductionAveragesTheCoveredAreaInEveryBand) {
  // Large enough to be split over threads; every row is checked.
  const BitmapDataPtr page = randomOpaque(1501, 1203, 7);
  const BitmapData& src = *page;
  const double s = 0.37;
  // Rounding down gives 555 x 445, so the last footprint ends at 1500 of 1501 columns and no pixel
  // depends on how a partly covered edge is treated.
  BitmapData dst(int(1501 * s), int(1203 * s), true, 0xFFFFFFFF);
  drawScaled(dst, src, Matrix::scaling(s, s), true, DrawQuality::High16x16);
  for (int y = 0; y < dst.height(); ++y)
    for (int x = 0; x < dst.width(); x += 7)
      for (int shift : {0, 8, 16})
        ASSERT_NEAR((dst.getPixel32(x, y) >> shift) & 0xFF, boxReference(src, s, x, y, shift), 1.0)
            << x << "," << y;
}

// Mixes the four source pixels around the output centre, for the channel picked by shift (0 blue,
// 8 green, 16 red). Raw values are mixed, so the source has to be opaque.
double bilinearReference(const BitmapData& src, double s, int x, int y, int shift) {
  auto axis = [s](int d, int len, int& i0, int& i1, double& f) {
    // The half pixels convert between centres and indices. At s = 2, output 1 gives (1.5 / 2) -
    // 0.5 = 0.25: three quarters of pixel 0 and one quarter of pixel 1.
    const double u = (d + 0.5) / s - 0.5;
    // floor, not a cast, because u is negative at the left edge of an enlargement: output 0 at s =
    // 2 gives -0.25, hence index -1 and f = 0.75.
    const double fl = std::floor(u);
    f = u - fl;
    // Clamping comes after f is taken and leaves the weights alone. At an edge both indices become
    // the same pixel, so the border value is repeated outwards.
    i0 = std::clamp(int(fl), 0, len - 1);
    i1 = std::clamp(int(fl) + 1, 0, len - 1);
  };
  int x0, x1, y0, y1;
  double fx, fy;
  axis(x, src.width(), x0, x1, fx);
  axis(y, src.height(), y0, y1, fy);
  auto c = [&](int i, int j) { return double((src.getPixel32(i, j) >> shift) & 0xFF); };
  return (1 - fy) * ((1 - fx) * c(x0, y0) + fx * c(x1, y0)) +
         fy * ((1 - fx) * c(x0, y1) + fx * c(x1, y1));
}

// The fits a reader sees most, on pages of odd sizes (every pixel loop has a remainder): a small
// page enlarged, bilinear, and a large one reduced by the covered area, each pixel within one
// level of the filter computed in real numbers.
TEST(DrawScaled, TheFitsFiltersMatchTheirDefinitionOnEveryPixel) {
  struct Case {
    int w, h;
    double s;
    DrawQuality q;
    // Chooses the reference: boxReference when set, bilinearReference otherwise.
    bool area;
  } cases[] = {{601, 853, 1.1436, DrawQuality::High16x16, false},
               {333, 257, 1.7, DrawQuality::Best, false},
               {1125, 1691, 972.0 / 1691, DrawQuality::High16x16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const BitmapDataPtr page = randomOpaque(c.w, c.h, 11);
    page->checkOpaque();
    // 601 x 853 at 1.1436 gives 687 x 975. The same rounded sizes go into the call and bound the
    // loops below.
    const int ow = int(c.w * c.s), oh = int(c.h * c.s);
    const BitmapDataPtr out =
        drawScaledNew(*page, Matrix::scaling(c.s, c.s), ow, oh, true, c.q, 0xFFFFFFFF);
    // Rows are thinned out but columns are not, so the leftover pixels at the end of a row are
    // checked too.
    for (int y = 0; y < oh; y += 3)
      for (int x = 0; x < ow; ++x)
        for (int shift : {0, 8, 16}) {
          const double want = c.area ? boxReference(*page, c.s, x, y, shift)
                                     : bilinearReference(*page, c.s, x, y, shift);
          ASSERT_NEAR((out->getPixel32(x, y) >> shift) & 0xFF, want, 1.0) << x << "," << y;
        }
  }
}

// A labelled position for the page; the name goes into the failure message. The last two numbers
// of the matrix are the shift, so {2, 0, 0, 2, 1, 2} doubles the page and moves it by (1, 2).
struct Placement {
  const char* name;
  Matrix m;
};

TEST(DrawScaled, PlacesAndClipsAtEveryEdge) {
  const BitmapDataPtr page = randomOpaque(6, 5, 3);
  const BitmapData& src = *page;
  // Two cases sit exactly on a border. At the half pixel offset, output centre 0.5 maps to 0.0,
  // which belongs to source column 0 and not to -1. With a shift of -6 the page ends at x = 0, so
  // output centre 0.5 maps to 6.5 and nothing may be drawn.
  const Placement cases[] = {
      {"inside", Matrix{2, 0, 0, 2, 1, 2}},
      {"off the left and top", Matrix{2, 0, 0, 2, -5, -3}},
      {"off the right and bottom", Matrix{2, 0, 0, 2, 7, 6}},
      {"larger than dst", Matrix{3, 0, 0, 3, -4, -4}},
      {"half pixel offset", Matrix{1, 0, 0, 1, 0.5, 0.5}},
      {"all outside", Matrix{1, 0, 0, 1, -6, 0}},
      {"mirrored", Matrix{-2, 0, 0, 1, 12, 0}},
  };
  for (const Placement& c : cases) {
    BitmapData dst(10, 9, true, 0xFF123456);
    drawScaled(dst, src, c.m, false, DrawQuality::Best);
    const Matrix inv = c.m.inverted();
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 10; ++x) {
        // Mirrored, x runs as 12 - 2x: output 0 has its centre at 0.5, which maps back to 5.75 and
        // so shows column 5.
        const Point p = inv.map({x + 0.5, y + 0.5});
        // The low edges belong to the page and the high edges do not, so a centre on a shared
        // border has one owner.
        const bool inside = p.x >= 0 && p.y >= 0 && p.x < 6 && p.y < 5;
        const std::uint32_t want =
            inside ? src.getPixel32(int(std::floor(p.x)), int(std::floor(p.y))) : 0xFF123456u;
        ASSERT_EQ(dst.getPixel32(x, y), want) << c.name << " at " << x << "," << y;
      }
  }
}

// A new bitmap drawn into is the fill with the page drawn over it, however the page covers it;
// an opaque page is written over nothing and leaves a bitmap known to be opaque.
TEST(DrawScaled, ANewBitmapDrawnIntoIsTheFillWithThePageOver) {
  BitmapDataPtr opaque = randomOpaque(37, 29, 5);
  // The check is made on this page alone; the result's knownOpaque() is expected to follow from
  // it.
  opaque->checkOpaque();
  BitmapDataPtr seeThrough = randomOpaque(37, 29, 6);
  // One row at a quarter alpha makes the page see-through, so the fill has to show in the result.
  for (int x = 0; x < 37; ++x) seeThrough->setPixel32(x, 3, 0x40FF0000u);
  const Placement placements[] = {
      {"fitted", Matrix{0.7, 0, 0, 0.7, 0, 0}},
      {"centred with margins", Matrix{0.5, 0, 0, 0.5, 3.3, 2.6}},
      {"enlarged past the edges", Matrix{1.9, 0, 0, 1.9, -7.5, -4}},
      {"all outside", Matrix{1, 0, 0, 1, 40, 0}},
      {"rotated", Matrix{0, 0.6, -0.6, 0, 20, 0}},
  };
  for (const BitmapDataPtr& page : {opaque, seeThrough})
    for (const Placement& c : placements)
      for (const Quality& q : ALL_QUALITIES) {
        SCOPED_TRACE(c.name);
        // The expected picture is built in two steps, fill and then drawScaled; the one-step call
        // must match it bit for bit under every filter.
        BitmapData want(25, 20, true, 0xFFFFFFFF);
        drawScaled(want, *page, c.m, q.smoothing, q.quality);
        BitmapDataPtr got = drawScaledNew(*page, c.m, 25, 20, q.smoothing, q.quality, 0xFFFFFFFF);
        ASSERT_EQ(got->width(), 25);
        ASSERT_TRUE(got->transparent());
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 25; ++x)
            ASSERT_EQ(got->getPixel32(x, y), want.getPixel32(x, y)) << x << "," << y;
        // For the see-through page this is false even where nothing but white fill is left, as in
        // the case wholly outside. False therefore means not known, not that some pixel is
        // transparent.
        EXPECT_EQ(got->knownOpaque(), page == opaque);
      }
}

// The edge must be hard even with smoothing: an output pixel is either fully page or untouched.
// Black on white with exact comparison catches a rim mixed with the background.
TEST(DrawScaled, SmoothedEnlargementWithOffsetStaysInsideTheMappedArea) {
  BitmapData src(4, 4, true, 0xFF000000);
  BitmapData dst(20, 20, true, 0xFFFFFFFF);
  drawScaled(dst, src, Matrix{2.5, 0, 0, 2.5, 3.2, 4.6}, true, DrawQuality::High16x16);
  // Covered: centres inside [3.2, 13.2) x [4.6, 14.6).
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // Columns 3 to 12 have centres from 3.5 to 12.5, inside the area. Row 4 has its centre at
      // 4.5, just above 4.6, and stays white; row 14 at 14.5 is just inside.
      const bool inside = x >= 3 && x <= 12 && y >= 5 && y <= 14;
      ASSERT_EQ(dst.getPixel32(x, y), inside ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST(DrawScaled, BlendsSourceOverWhatIsThere) {
  struct Case {
    std::uint32_t src, dst, want;
  };
  // Colours are not premultiplied. For the third case the alpha is 128 of 255, so green and blue
  // keep 255 * 127 / 255 = 127, which is 7F.
  const Case cases[] = {
      {0x00000000, 0xFFFFFFFF, 0xFFFFFFFF},  // transparent page onto white stays white
      {0x00FF0000, 0xFFFFFFFF, 0xFFFFFFFF},  // colour of a transparent pixel does not count
      {0x80FF0000, 0xFFFFFFFF, 0xFFFF7F7F},  // half red onto white is pink
      {0x80FF0000, 0x00000000, 0x80FF0000},  // onto nothing it stays as it is
      {0xFF336699, 0x80FFFFFF, 0xFF336699},  // opaque replaces
  };
  for (const Case& c : cases)
    for (const Quality& q : ALL_QUALITIES)
      for (double s : {1.0, 2.0, 0.5}) {
        // A page of a single colour gives that colour under any filter and scale, so only the
        // blending is measured.
        BitmapData src(4, 4, true, c.src);
        BitmapData dst(8, 8, true, c.dst);
        drawScaled(dst, src, Matrix::scaling(s, s), q.smoothing, q.quality);
        // Pixel (1, 1) is covered at all three scales; at 0.5 the page shrinks to 2 x 2 and this
        // is its last pixel.
        const std::uint32_t got = dst.getPixel32(1, 1);
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_NEAR(int((got >> shift) & 0xFF), int((c.want >> shift) & 0xFF), 1)
              << std::hex << c.src << " onto " << c.dst << " gave " << got << std::dec
              << " at scale " << s << " quality " << int(q.quality);
      }
}

TEST(DrawScaled, TheColourOfTransparentPixelsDoesNotBleed) {
  // Opaque red beside transparent pixels that still hold green and black: filtered without
  // premultiplying, the green would tint the edge and the black would darken it.
  BitmapData src(4, 4, true, 0x0000FF00);
  // Column 0 is opaque red, columns 1 and 2 stay transparent green, and column 3 is transparent
  // black.
  for (int y = 0; y < 4; ++y) {
    src.setPixel32(0, y, 0xFFFF0000);
    src.setPixel32(3, y, 0x00000000);
  }
  for (DrawQuality q : {DrawQuality::Best, DrawQuality::High16x16})
    for (double s : {3.0, 0.6}) {
      BitmapData dst(12, 12, true, 0xFFFFFFFF);
      drawScaled(dst, src, Matrix::scaling(s, s), true, q);
      for (int x = 0; x < int(4 * s); ++x) {
        const std::uint32_t p = dst.getPixel32(x, 1);
        // Red over white keeps red at 255 whatever the coverage, and lowers green and blue by the
        // same amount. Bled black would pull red down; bled green would lift green above blue.
        ASSERT_EQ(red(p), 255) << "x " << x << " scale " << s;
        ASSERT_NEAR(green(p), int(p & 0xFF), 1) << "x " << x << " scale " << s;
        ASSERT_EQ(alpha(p), 255);
      }
      // A row left white would pass the checks above, so this one demands that the red page was
      // really drawn. A box at scale 0.6 is 1.67 columns wide and 0.6 of it is red, which leaves
      // green at 102.
      EXPECT_LT(green(dst.getPixel32(0, 1)), 128);
    }
}

TEST(DrawScaled, BestQualityReductionAveragesBoxesLikeAMipmap) {
  // An exact halving at Best takes the plain mean of each 2 x 2 block.
  BitmapData src(4, 2, true, 0);
  // Row by row, four to a row. The left block averages to 35 and the right one to 190.
  const int values[] = {0, 100, 200, 50, 10, 30, 255, 255};
  for (int i = 0; i < 8; ++i) src.setPixel32(i % 4, i / 4, grey(values[i]));
  BitmapData dst(2, 1, true, 0);
  drawScaled(dst, src, Matrix::scaling(0.5, 0.5), true, DrawQuality::Best);
  EXPECT_NEAR(red(dst.getPixel32(0, 0)), (0 + 100 + 10 + 30) / 4.0, 1);
  EXPECT_NEAR(red(dst.getPixel32(1, 0)), (200 + 50 + 255 + 255) / 4.0, 1);
}

TEST(DrawScaled, DrawingABitmapIntoItselfReadsTheOriginal) {
  const BitmapDataPtr page = randomOpaque(64, 48, 11);
  BitmapData expected(64, 48, true, 0);
  // The expected picture must be finished before the page is drawn into itself, since it reads the
  // page while that is still unchanged.
  expected.copyPixels(*page, page->rect(), {0, 0});
  drawScaled(expected, *page, Matrix{0.5, 0, 0, 0.5, 16, 12}, true, DrawQuality::High16x16);
  // Output rows 12 to 35 lie inside the area being read. Row 18 averages source rows 12 and 13,
  // which a direct top-down pass would already have overwritten.
  drawScaled(*page, *page, Matrix{0.5, 0, 0, 0.5, 16, 12}, true, DrawQuality::High16x16);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(page->getPixel32(x, y), expected.getPixel32(x, y));
}

TEST(DrawScaled, RotationIsSampledPerPixel) {
  BitmapData src(3, 2, true, 0);
  // Levels 10 to 60 are all different, so a pixel that lands in the wrong place shows.
  for (int i = 0; i < 6; ++i) src.setPixel32(i % 3, i / 3, grey(10 * i + 10));
  // A quarter turn: source (x, y) lands at (2 - y - 1 + 1, x) = (-y + 2, x) for unit cells.
  const Matrix turn{0, 1, -1, 0, 2, 0};
  BitmapData dst(2, 3, true, 0);
  drawScaled(dst, src, turn, false, DrawQuality::Best);
  // The inverse of the turn: output (0, 0) has its centre at (0.5, 0.5), which comes from (0.5,
  // 1.5), source pixel (0, 1) with level 40.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dst.getPixel32(x, y), src.getPixel32(y, 1 - x));
}

}  // namespace
}  // namespace paxu
