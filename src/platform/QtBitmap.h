#pragma once
// Bridges between BitmapData and Qt images, without copying where the formats allow.
#include <QImage>

#include "formats/BitmapData.h"

namespace paxu {

// A QImage over the bitmap's own pixels (valid while the bitmap lives and is not disposed).
// Opaque bitmaps are presented as RGB32, which Qt draws fastest.
QImage wrapImage(const BitmapData& bd);
QImage wrapImageMutable(BitmapData& bd);
// Takes the pixels of a QImage (converted to ARGB32 when needed) without another copy.
BitmapDataPtr fromImage(QImage image, bool transparent = true);
// Draws src into dst through m (scale and translation), with smoothing, composited over dst.
void drawBitmap(BitmapData& dst, const BitmapData& src, const Matrix& m, bool smoothing);

}  // namespace paxu
