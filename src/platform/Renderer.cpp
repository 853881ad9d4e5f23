#include "platform/Renderer.h"

#include <QPainter>
#include <cmath>

#include "platform/Bitmap.h"
#include "platform/QtBitmap.h"
#include "platform/Stage.h"

namespace paxu {

void Bitmap::paintContent(QPainter& p) {
  if (!hasContent()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
  p.drawImage(QPointF(0, 0), wrapImage(*_data));
  _paintedData = _data.get();
  _paintedVersion = _data->version();
}

namespace {

void paintNode(QPainter& p, DisplayObject& n);

void paintTree(QPainter& p, DisplayObject& n) {
  if (n.hasContent()) n.paintContent(p);
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(&n)) {
    auto children = c->children();
    for (auto& ch : children) paintNode(p, *ch);
  }
}

// A blurred, tinted copy of the node's pixels under it.
void paintWithShadow(QPainter& p, DisplayObject& n, const DropShadow& s) {
  Rectangle b = n.localBounds();
  if (b.isEmpty()) {
    paintTree(p, n);
    return;
  }
  QTransform world = p.worldTransform();
  double sx = std::hypot(world.m11(), world.m12()), sy = std::hypot(world.m21(), world.m22());
  int pad = int(std::ceil(s.blur * 2));
  int w = int(std::ceil(b.width * sx)) + 2 * pad, h = int(std::ceil(b.height * sy)) + 2 * pad;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
    paintTree(p, n);
    return;
  }
  QImage layer(w, h, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter lp(&layer);
    lp.setRenderHints(p.renderHints());
    lp.translate(pad, pad);
    lp.scale(sx, sy);
    lp.translate(-b.x, -b.y);
    paintTree(lp, n);
  }
  QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
  shadow.fill(Qt::transparent);
  {
    // Alpha of the layer, box-blurred twice, in the shadow colour.
    std::vector<int> a(std::size_t(w) * h), tmp(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
      for (int x = 0; x < w; ++x) a[std::size_t(y) * w + x] = qAlpha(row[x]);
    }
    int r = std::max(1, int(s.blur / 2));
    for (int pass = 0; pass < 2; ++pass) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int sum = 0, cnt = 0;
          for (int k = -r; k <= r; ++k) {
            int xx = x + k;
            if (xx >= 0 && xx < w) { sum += a[std::size_t(y) * w + xx]; ++cnt; }
          }
          tmp[std::size_t(y) * w + x] = sum / cnt;
        }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int sum = 0, cnt = 0;
          for (int k = -r; k <= r; ++k) {
            int yy = y + k;
            if (yy >= 0 && yy < h) { sum += tmp[std::size_t(yy) * w + x]; ++cnt; }
          }
          a[std::size_t(y) * w + x] = sum / cnt;
        }
    }
    int cr = (s.color >> 16) & 0xFF, cg = (s.color >> 8) & 0xFF, cb = s.color & 0xFF;
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
      for (int x = 0; x < w; ++x) {
        int al = int(a[std::size_t(y) * w + x] * s.alpha);
        row[x] = qPremultiply(qRgba(cr, cg, cb, std::clamp(al, 0, 255)));
      }
    }
  }
  double rad = s.angle * M_PI / 180.0;
  double ox = std::cos(rad) * s.distance, oy = std::sin(rad) * s.distance;
  p.save();
  p.translate(b.x, b.y);
  p.scale(1 / sx, 1 / sy);
  p.drawImage(QPointF(-pad + ox * sx, -pad + oy * sy), shadow);
  p.drawImage(QPointF(-pad, -pad), layer);
  p.restore();
}

void paintNode(QPainter& p, DisplayObject& n) {
  if (!n.visible() || n.alpha() <= 0) return;
  p.save();
  p.translate(n.x(), n.y());
  p.scale(n.scaleX(), n.scaleY());
  p.setOpacity(p.opacity() * n.alpha());
  if (n.clipRect) {
    const Rectangle& c = *n.clipRect;
    p.setClipRect(QRectF(c.x, c.y, c.width, c.height), Qt::IntersectClip);
  }
  if (!n.filters.empty())
    paintWithShadow(p, n, n.filters.front());
  else
    paintTree(p, n);
  p.restore();
}

}  // namespace

void Renderer::render(QPainter& p, DisplayObject& root) { paintNode(p, root); }

QImage Renderer::renderStage(Stage& stage) {
  QImage img(stage.stageWidth(), stage.stageHeight(), QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  render(p, stage);
  return img;
}

}  // namespace paxu
