/*
 * Rasterises SVG source into bitmaps of an exact pixel size and keeps them in a cache shared by
 * all callers. SvgBitmap picks the pixel size from its art size, takes its picture from render()
 * either at once or at the first paint, and corrects the rounding with its scale. When painted at
 * nearly its own size, it is snapped to whole device pixels to stay sharp.
 */
#include "platform/SvgImage.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/QtBitmap.h"

namespace paxu::SvgImage {

namespace {

using Key = std::tuple<std::string, int, int>;

std::map<Key, BitmapDataPtr>& cache() {
  static std::map<Key, BitmapDataPtr> c;
  return c;
}

// A handful of icons at a few sizes each; the bound only guards against a size that changes
// on every frame.
constexpr std::size_t CACHE_LIMIT = 512;

}  // namespace

BitmapDataPtr render(const std::string& source, int width, int height) {
  if (width <= 0 || height <= 0 || !BitmapData::validSize(width, height)) return nullptr;
  // The whole source text is part of the key, so equal art at equal size shares one bitmap, which
  // callers should not draw into.
  Key key{source, width, height};
  auto& c = cache();
  if (auto it = c.find(key); it != c.end()) return it->second;
  QSvgRenderer svg(QString::fromStdString(source));
  // Failures are not cached; a broken source is parsed again on each call.
  if (!svg.isValid()) return nullptr;
  QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    svg.render(&p, QRectF(0, 0, width, height));
  }
  BitmapDataPtr bd = fromImage(img.convertToFormat(QImage::Format_ARGB32), true);
  // A full cache is emptied as a whole rather than entry by entry. Bitmaps still in use live on
  // through their own pointers.
  if (c.size() >= CACHE_LIMIT) c.clear();
  c[key] = bd;
  return bd;
}

bool naturalSize(const std::string& source, int& width, int& height) {
  QSvgRenderer svg(QString::fromStdString(source));
  // Both outputs are zeroed first, so an invalid source never leaves old values in them.
  width = height = 0;
  if (!svg.isValid()) return false;
  QSize s = svg.defaultSize();
  width = s.width();
  height = s.height();
  return width > 0 && height > 0;
}

}  // namespace paxu::SvgImage

namespace paxu {

SvgBitmap::SvgBitmap(std::string source, double baseWidth, double baseHeight, double artScale,
                     bool whenPainted)
    : Bitmap(nullptr, true),
      _source(std::move(source)),
      _baseW(baseWidth),
      _baseH(baseHeight),
      _artScale(artScale),
      _whenPainted(whenPainted) {
  redraw();
}

void SvgBitmap::setArtScale(double s) {
  if (s == _artScale) return;
  _artScale = s;
  redraw();
}

void SvgBitmap::redraw() {
  const double w = artWidth(), h = artHeight();
  const int pw = int(std::lround(w)), ph = int(std::lround(h));
  BitmapDataPtr bd;
  if (pw > 0 && ph > 0 && BitmapData::validSize(pw, ph))
    bd = _whenPainted ? std::make_shared<BitmapData>(pw, ph, true, 0x00FFFFFF)
                      : SvgImage::render(_source, pw, ph);
  // In the deferred case, a transparent bitmap of the final size stands in, so the node has its
  // dimensions before any SVG is parsed.
  _pending = _whenPainted && bd;
  setBitmapData(bd);
  // The rounding to whole pixels is made up by the node's scale, so the display size is exact.
  setScaleX(bd ? w / pw : 1);
  setScaleY(bd ? h / ph : 1);
}

void SvgBitmap::paintContent(QPainter& p) {
  if (_pending) {
    _pending = false;
    setBitmapData(SvgImage::render(_source, bitmapData()->width(), bitmapData()->height()));
  }
  const auto& bd = bitmapData();
  const QTransform t = p.worldTransform();
  if (bd && t.type() <= QTransform::TxScale) {
    const double dw = t.m11() * bd->width(), dh = t.m22() * bd->height();
    // Rounding in redraw() shifts a side by at most half a pixel, so art shown at its intended
    // size passes: 24.4 against 24 differs by 0.4. It is then drawn unscaled at a whole-pixel
    // position, without smoothing, which would blur it. Real scaling and mirroring, where the
    // factor is negative, take the ordinary path.
    if (std::abs(dw - bd->width()) < 0.75 && std::abs(dh - bd->height()) < 0.75) {
      p.save();
      p.setWorldTransform(QTransform::fromTranslate(std::round(t.dx()), std::round(t.dy())));
      const bool smooth = smoothing;
      smoothing = false;
      Bitmap::paintContent(p);
      smoothing = smooth;
      p.restore();
      return;
    }
  }
  Bitmap::paintContent(p);
}

}  // namespace paxu
