#pragma once
// The renderer's bitmap draw: a source bitmap drawn into another through a matrix, with or
// without smoothing, at a draw quality. Pure C++ on BitmapData.
#include "formats/BitmapData.h"
#include "formats/Geom.h"

namespace paxu {

// The renderer's qualities, lowest first. High16x16 ("16x16") is the highest; a draw can
// ask for it without changing the display's own quality.
enum class DrawQuality { Low, Medium, High, Best, High16x16 };

// Draws src into dst through m (source pixel coordinates to dst pixel coordinates),
// clipped to dst, blending source-over (non-premultiplied ARGB, so transparent source parts
// leave dst as it was). A destination pixel is drawn when its centre falls inside the
// mapped source.
//
// Filters: without smoothing, or at Low, nearest neighbour. With smoothing, per axis:
// - High16x16: reductions average the exact area each destination pixel covers (no moire
//   on screentones); enlargements are bilinear;
// - Medium, High, Best: bilinear; for reductions below one half, bilinear over a box-halved
//   level of the source, as a mipmap would give.
// Scale with translation (b = c = 0, any signs) is the fast path; rotation and skew are
// sampled per pixel (bilinear or nearest).
void drawScaled(BitmapData& dst, const BitmapData& src, const Matrix& m, bool smoothing,
                DrawQuality quality);

// A new width x height bitmap with an alpha channel, filled with fill and src drawn into it by
// drawScaled. Where an opaque page covers it, the pixels are written once, without the fill
// beneath them, and an opaque fill gives a bitmap known to be opaque.
std::shared_ptr<BitmapData> drawScaledNew(const BitmapData& src, const Matrix& m, int width,
                                          int height, bool smoothing, DrawQuality quality,
                                          std::uint32_t fill);

}  // namespace paxu
