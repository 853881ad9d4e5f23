#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "formats/FrameScale.h"

namespace paxu {
namespace {

// A page-like source: a gradient under hard-edged dark bars, so that a wrong tap or weight
// shows as a large difference somewhere.
BitmapDataPtr page(int w, int h) {
  auto bd = std::make_shared<BitmapData>(w, h, false, 0xFFFFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t r = std::uint32_t(255 * x / std::max(w - 1, 1));
      std::uint32_t g = std::uint32_t(255 * y / std::max(h - 1, 1));
      std::uint32_t b = ((x / 3 + y / 5) % 2) ? 20 : 230;
      bd->setPixel32(x, y, 0xFF000000u | r << 16 | g << 8 | b);
    }
  return bd;
}

double channel(std::uint32_t p, int shift) { return double((p >> shift) & 0xFF); }

// Bilinear at each destination pixel centre, edges clamped, in doubles.
std::uint32_t reference(const BitmapData& src, double sx, double sy, double tx, double ty, int x,
                        int y) {
  const double u = (x + 0.5 - tx) / sx - 0.5, v = (y + 0.5 - ty) / sy - 0.5;
  auto at = [&](int i, int j) {
    return src.getPixel32(std::clamp(i, 0, src.width() - 1), std::clamp(j, 0, src.height() - 1));
  };
  const int i = int(std::floor(u)), j = int(std::floor(v));
  const double fx = u - i, fy = v - j;
  std::uint32_t out = 0xFF000000u;
  for (int s : {0, 8, 16}) {
    const double top = channel(at(i, j), s) * (1 - fx) + channel(at(i + 1, j), s) * fx;
    const double bottom = channel(at(i, j + 1), s) * (1 - fx) + channel(at(i + 1, j + 1), s) * fx;
    out |= std::uint32_t(std::lround(top * (1 - fy) + bottom * fy)) << s;
  }
  return out;
}

struct Case {
  const char* what;
  int srcW, srcH;
  double sx, sy, tx, ty;
  PixelBox clip;
  double opacity;
};

// Every pixel of the target: inside the clip and covered, the reference (mixed over the
// background by the opacity); elsewhere the background untouched.
TEST(FrameScale, MatchesBilinearSamplingInsideTheClip) {
  const Case cases[] = {
      {"a camera zoom, fractional place", 40, 60, 2.37, 2.37, -13.3, -20.6, {0, 0, 90, 70}, 1},
      {"barely zoomed, edges on pixel centres", 50, 40, 1.01, 1.01, 3.5, 2.5, {0, 0, 90, 70}, 1},
      {"reduced", 120, 90, 0.61, 0.47, 1.2, 0.7, {0, 0, 90, 70}, 1},
      {"wholly inside, clipped", 30, 20, 3, 3, 5.5, 4.5, {10, 8, 60, 40}, 1},
      {"fading over the background", 40, 30, 1.7, 1.7, 2.4, 1.1, {0, 0, 90, 70}, 0.4},
      {"one pixel wide", 1, 20, 5, 2, 10.2, 3.3, {0, 0, 90, 70}, 1},
      {"far off the target", 40, 30, 2, 2, 5000, -9000, {0, 0, 90, 70}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto src = page(c.srcW, c.srcH);
    const int W = 90, H = 70;
    const std::uint32_t BG = 0xFF3366AAu;
    std::vector<std::uint32_t> pixels(std::size_t(W + 7) * H, BG);  // rows with a gap after
    PixelTarget target{pixels.data(), W, H, W + 7};
    ASSERT_TRUE(drawScaledFrame(target, c.clip, *src, c.sx, c.sy, c.tx, c.ty, c.opacity));
    int worst = 0, drawn = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W + 7; ++x) {
        const std::uint32_t got = pixels[std::size_t(y) * (W + 7) + x];
        const bool inClip =
            x < W && x >= c.clip.x0 && x < c.clip.x1 && y >= c.clip.y0 && y < c.clip.y1;
        const double cx = x + 0.5, cy = y + 0.5;
        // A centre on the left or top edge is outside, one on the right or bottom edge inside.
        const bool covered =
            cx > c.tx && cx <= c.tx + c.sx * c.srcW && cy > c.ty && cy <= c.ty + c.sy * c.srcH;
        if (!(inClip && covered)) {
          ASSERT_EQ(got, BG) << x << "," << y;
          continue;
        }
        ++drawn;
        const std::uint32_t want = reference(*src, c.sx, c.sy, c.tx, c.ty, x, y);
        EXPECT_EQ(got >> 24, 0xFFu);
        for (int s : {0, 8, 16}) {
          const double expected = channel(want, s) * c.opacity + channel(BG, s) * (1 - c.opacity);
          worst = std::max(worst, int(std::lround(std::abs(channel(got, s) - expected))));
        }
      }
    // 8-bit weights: a level or two from the exact value.
    EXPECT_LE(worst, 3);
    if (c.tx < 1000) {
      EXPECT_GT(drawn, 0);
    }
  }
}

// The vector roads the processor may take (sixteen, eight or four pixels at a time, and the
// plain loop for the columns left over) draw exactly the same pixels, on the widths and scales
// where their groups of columns begin and end differently: barely enlarged (groups that just
// fit), strongly enlarged, reduced (no group fits), a row narrower than a group, odd clips,
// and fading over a background.
TEST(FrameScale, EveryVectorRoadDrawsTheSamePixels) {
  const Case cases[] = {
      {"a camera zoom", 300, 200, 2.26, 2.26, -251.7, -80.4, {0, 0, 257, 181}, 1},
      {"barely enlarged", 300, 200, 1.003, 1.003, -7.25, 0.5, {0, 0, 257, 181}, 1},
      {"just below a group's width", 300, 200, 1.0667, 1.0667, 3.3, -1.1, {0, 0, 257, 181}, 1},
      {"the whole page at scale 1", 240, 181, 1, 1, 8.5, 0, {0, 0, 257, 181}, 1},
      {"reduced", 600, 400, 0.43, 0.43, 1.2, 0.7, {0, 0, 257, 181}, 1},
      {"narrower than a group", 9, 200, 3, 1.5, 4.4, -3, {0, 0, 257, 181}, 1},
      {"an odd clip", 300, 200, 1.8, 1.8, -40.2, -30.9, {3, 5, 250, 177}, 1},
      {"fading", 300, 200, 2.9, 2.9, -300.6, -100.1, {0, 0, 257, 181}, 0.37},
  };
  const int W = 257, H = 181;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto src = page(c.srcW, c.srcH);
    std::vector<std::vector<std::uint32_t>> drawn;
    for (FrameSimd road : {FrameSimd::Avx512, FrameSimd::Avx2, FrameSimd::Sse2}) {
      setFrameSimdLimit(road);
      std::vector<std::uint32_t> pixels(std::size_t(W) * H, 0xFF3366AAu);
      ASSERT_TRUE(drawScaledFrame({pixels.data(), W, H, W}, c.clip, *src, c.sx, c.sy, c.tx, c.ty,
                                  c.opacity));
      drawn.push_back(std::move(pixels));
    }
    setFrameSimdLimit(FrameSimd::Avx512);
    EXPECT_TRUE(drawn[0] == drawn[1]) << "sixteen against eight at a time";
    EXPECT_TRUE(drawn[1] == drawn[2]) << "eight against four at a time";
  }
}

TEST(FrameScale, RefusesWhatItCannotDraw) {
  std::vector<std::uint32_t> pixels(100, 7);
  PixelTarget target{pixels.data(), 10, 10, 10};
  BitmapData transparent(4, 4, true, 0x80FFFFFF);
  const auto opaque = page(4, 4);
  EXPECT_FALSE(drawScaledFrame(target, {0, 0, 10, 10}, transparent, 2, 2, 0, 0));
  EXPECT_FALSE(drawScaledFrame(target, {0, 0, 10, 10}, *opaque, -2, 2, 8, 0));
  EXPECT_FALSE(drawScaledFrame(target, {0, 0, 10, 10}, *opaque, 2, NAN, 0, 0));
  EXPECT_FALSE(drawScaledFrame(target, {0, 0, 10, 10}, *opaque, 2, 2, INFINITY, 0));
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 7; }));
}

// A layer fading where it rests, then moved, then changed in place: every draw through the kept
// frame leaves exactly the pixels a direct draw leaves, over a background that differs each
// time (as the sharp view under the fading camera would, were it redrawn).
TEST(FrameScale, AFadeDrawnFromTheKeptFrameIsTheDirectDraw) {
  const auto src = page(40, 30);
  struct Step {
    const char* what;
    double tx, opacity;
    bool changeSource;
    bool kept;  // whether the draw mixes kept pixels
  };
  const Step steps[] = {
      {"the move's last frame", 3.3, 1, false, false},
      {"the fade begins where it ended", 3.3, 0.8, false, true},
      {"and goes on", 3.3, 0.35, false, true},
      {"fully faded", 3.3, 0, false, true},
      {"a new move", 9.6, 0.6, false, false},
      {"fading there", 9.6, 0.5, false, true},
      {"the bitmap drawn into", 9.6, 0.4, true, false},
      {"its new pixels kept", 9.6, 0.3, false, true},
  };
  FadeFrame fade;
  const int W = 90, H = 70;
  std::uint32_t bg = 0xFF102030u;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.changeSource) src->fillRect({5, 5, 10, 10}, 0xFFFF0000u);
    bg += 0x00050301u;
    std::vector<std::uint32_t> viaFade(std::size_t(W) * H, bg), direct(viaFade);
    const PixelBox clip{4, 2, 80, 66};
    ASSERT_TRUE(
        fade.draw({viaFade.data(), W, H, W}, clip, src, 1.7, 1.7, step.tx, 1.2, step.opacity));
    EXPECT_EQ(fade.holdsPixels(), step.kept);
    ASSERT_TRUE(drawScaledFrame({direct.data(), W, H, W}, clip, *src, 1.7, 1.7, step.tx, 1.2,
                                step.opacity));
    EXPECT_EQ(viaFade, direct);
  }
  // A bitmap gone is never mixed from what was kept of it.
  fade.release();
  EXPECT_FALSE(fade.holdsPixels());
  std::vector<std::uint32_t> pixels(std::size_t(W) * H, 7);
  EXPECT_FALSE(fade.draw({pixels.data(), W, H, W}, {0, 0, W, H}, nullptr, 2, 2, 0, 0, 0.5));
}

}  // namespace
}  // namespace paxu
