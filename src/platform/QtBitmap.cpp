/*
 * Shares pixel memory between bitmaps and Qt images. The two wraps only view a bitmap's rows,
 * while fromImage keeps a heap QImage alive behind the bitmap it returns. drawBitmap paints
 * through both wraps and leaves disposed bitmaps alone.
 */
#include "platform/QtBitmap.h"

#include <QPainter>

namespace paxu {

// The const pointer makes the view read-only: a write through the QImage detaches into a copy.
QImage wrapImage(const BitmapData& bd) {
  if (bd.disposed()) return {};
  return QImage(reinterpret_cast<const uchar*>(bd.data()), bd.width(), bd.height(), bd.width() * 4,
                bd.transparent() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage wrapImageMutable(BitmapData& bd) {
  if (bd.disposed()) return {};
  return QImage(reinterpret_cast<uchar*>(bd.data()), bd.width(), bd.height(), bd.width() * 4,
                QImage::Format_ARGB32);
}

BitmapDataPtr fromImage(QImage image, bool transparent) {
  if (image.isNull()) return nullptr;
  QImage::Format want = QImage::Format_ARGB32;
  if (image.format() != want && !(image.format() == QImage::Format_RGB32))
    image = std::move(image).convertToFormat(want);
  // adopt gets no stride, so rows must be packed: 3 pixels wide means 12 bytes per line.
  if (image.bytesPerLine() != image.width() * 4) image = image.copy();
  auto* holder = new QImage(std::move(image));
  auto* bits = reinterpret_cast<std::uint32_t*>(holder->bits());  // detaches: pixels are ours
  bool opaque = !transparent || holder->format() == QImage::Format_RGB32;
  if (holder->format() == QImage::Format_RGB32) {
    // RGB32 leaves the top byte undefined in theory; make it explicit.
    std::size_t n = std::size_t(holder->width()) * holder->height();
    for (std::size_t i = 0; i < n; ++i) bits[i] |= 0xFF000000u;
  }
  // bits points into holder, so holder must live until the callback deletes it.
  return BitmapData::adopt(holder->width(), holder->height(), !opaque, bits,
                           [holder] { delete holder; });
}

void drawBitmap(BitmapData& dst, const BitmapData& src, const Matrix& m, bool smoothing) {
  if (dst.disposed() || src.disposed()) return;
  QImage target = wrapImageMutable(dst);
  {
    // The inner block ends the painter before touch, so all drawing has reached dst by then.
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
    p.setTransform(QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty));
    p.drawImage(0, 0, wrapImage(src));
  }
  dst.touch();
}

}  // namespace paxu
