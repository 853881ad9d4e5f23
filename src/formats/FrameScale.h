#pragma once
// The frame-rate draw of an opaque bitmap under a scale and a translation, straight into a
// 32-bit pixel buffer: bilinear with 8-bit weights, each destination pixel written once, no
// allocation after the first frames. It is what a moving camera layer is painted with; the
// high-quality filters of drawScaled are for pictures that stay.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

// Rows of 32-bit pixels, `stride` pixels apart. Pixels are written as opaque 0xFFRRGGBB.
struct PixelTarget {
  std::uint32_t* bits = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

// A half-open rectangle of whole pixels: [x0, x1) x [y0, y1).
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Draws the opaque src through x' = x * sx + tx, y' = y * sy + ty into the pixels of `clip`
// that it covers (clip is cut to the target): those whose centre lies inside the mapped image,
// a centre on its left or top edge outside and one on its right or bottom edge inside, as the
// raster engine fills a rectangle. Each destination pixel centre samples the source
// bilinearly, edges clamped; `opacity` (0..1) blends the result over what the target holds.
// Returns false, drawing nothing, when it cannot draw this (a transparent source, a scale that
// is not positive and finite, or a zero-sized bitmap).
bool drawScaledFrame(const PixelTarget& dst, PixelBox clip, const BitmapData& src, double sx,
                     double sy, double tx, double ty, double opacity = 1);

// The widest vector instructions the frame draw may use, where the processor has them (all of
// them by default). Every road gives the same pixels; this is for comparing them.
enum class FrameSimd { Sse2, Avx2, Avx512 };
void setFrameSimdLimit(FrameSimd widest);

// A layer that fades where it rests is drawn again and again with the same scale and place and
// only its opacity changing. This keeps the pixels such a draw covered, scaled once at full
// opacity, and mixes them over the target at each later opacity: the same pixels as
// drawScaledFrame, without scaling again. Any other draw goes to drawScaledFrame as it is, and is
// remembered, so that a repeat of it can be kept. Holds a reference to no bitmap: a bitmap that
// is gone or changed is never mixed from what was kept of it.
class FadeFrame {
 public:
  bool draw(const PixelTarget& dst, PixelBox clip, const std::shared_ptr<const BitmapData>& src,
            double sx, double sy, double tx, double ty, double opacity = 1);
  // Lets go of the kept pixels.
  void release();
  bool holdsPixels() const { return _kept; }

 private:
  std::weak_ptr<const BitmapData> _src;
  std::uint64_t _version = 0;
  double _sx = 0, _sy = 0, _tx = 0, _ty = 0;
  PixelBox _box;
  bool _kept = false;
  std::vector<std::uint32_t> _pixels;
};

}  // namespace paxu
