#include "platform/Renderer.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>

#include "formats/Filters.h"
#include "formats/FrameScale.h"
#include "platform/Bitmap.h"
#include "platform/QtBitmap.h"
#include "platform/Stage.h"

namespace paxu {

namespace {

// An opaque bitmap drawn smoothed under a scale (a camera layer in motion) is painted by the
// frame-rate scaler straight into the target image, inside the painter's clip; false leaves it
// to the painter (another transform, a clip that is not a rectangle, a device that is not an
// image, a plain copy the painter makes as fast).
// The 32-bit image a raster painter draws into, or null. A window's painter draws into its
// backing store's image: the engine's device, not the painter's.
QImage* rasterImage(QPainter& p) {
  QPaintEngine* engine = p.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_RGB32 &&
      image->format() != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  return image;
}

// Cuts `bounds` (device pixels) to the painter's clip, when it has one; false when that clip
// is more than one rectangle.
bool clipToPainter(const QPainter& p, const QTransform& m, QRect& bounds) {
  if (!p.hasClipping()) return true;
  if (p.clipRegion().rectCount() > 1) return false;
  const QRectF clip = m.mapRect(p.clipBoundingRect());
  // The raster engine's rectangle clip keeps the pixels whose centre lies inside.
  const QPoint tl(int(std::floor(clip.left() + 0.5)), int(std::floor(clip.top() + 0.5)));
  const QPoint br(int(std::floor(clip.right() + 0.5)), int(std::floor(clip.bottom() + 0.5)));
  bounds &= QRect(tl, br - QPoint(1, 1));
  return true;
}

bool paintScaledDirect(QPainter& p, const std::shared_ptr<BitmapData>& shared) {
  const BitmapData& data = *shared;
  if (data.transparent()) return false;
  const QTransform m = p.deviceTransform();
  if (m.type() != QTransform::TxScale && m.type() != QTransform::TxTranslate) return false;
  if (m.m11() == 1 && m.m22() == 1 && m.dx() == std::floor(m.dx()) && m.dy() == std::floor(m.dy()))
    return false;
  QPaintEngine* engine = p.paintEngine();
  QImage* image = rasterImage(p);
  if (!image) return false;
  QRect bounds = image->rect();
  if (!clipToPainter(p, m, bounds)) return false;
  const QRegion system = engine->systemClip();
  // Written through the painter's own image: a shared image would be copied here once, as
  // the painter itself would.
  const PixelTarget target{reinterpret_cast<std::uint32_t*>(image->bits()), image->width(),
                           image->height(), image->bytesPerLine() / 4};
  auto draw = [&](const QRect& r) {
    if (r.isEmpty()) return true;
    return drawScaledFrame(target, {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, data,
                           m.m11(), m.m22(), m.dx(), m.dy(), p.opacity());
  };
  if (system.isEmpty()) {
    // A camera layer fading over the sharp view where its move ended: scaled once, mixed at
    // each frame's opacity.
    static FadeFrame fading;
    if (bounds.isEmpty()) return true;
    return fading.draw(target,
                       {bounds.left(), bounds.top(), bounds.right() + 1, bounds.bottom() + 1},
                       shared, m.m11(), m.m22(), m.dx(), m.dy(), p.opacity());
  }
  for (const QRect& r : system)
    if (!draw(r & bounds)) return false;
  return true;
}

// An opaque bitmap placed by a plain translation, unsmoothed, is copied row by row into the
// target image at the whole pixel the painter rounds its place to, inside the painter's clip;
// the painter's own road blends every pixel although none shows through. False leaves it to
// the painter (a clip of several rectangles, a scale, an opacity, another device).
bool copyOpaque(QPainter& p, const QImage& source) {
  const QTransform m = p.deviceTransform();
  if (m.type() > QTransform::TxTranslate || p.opacity() != 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  if (source.format() != QImage::Format_ARGB32 &&
      source.format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  QImage* image = rasterImage(p);
  if (!image) return false;
  const QRect placed(int(std::lround(m.dx())), int(std::lround(m.dy())), source.width(),
                     source.height());
  QRect bounds = image->rect() & placed;
  if (!clipToPainter(p, m, bounds)) return false;
  const QRegion system = p.paintEngine()->systemClip();
  const QRegion area = system.isEmpty() ? QRegion(bounds) : system & bounds;
  if (area.isEmpty()) return true;
  auto* bits = image->bits();
  const qsizetype stride = image->bytesPerLine();
  for (const QRect& r : area)
    for (int y = r.top(); y <= r.bottom(); ++y)
      std::memcpy(bits + y * stride + r.left() * 4,
                  source.constScanLine(y - placed.top()) + (r.left() - placed.left()) * 4,
                  std::size_t(r.width()) * 4);
  return true;
}

}  // namespace

void Bitmap::paintContent(QPainter& p) {
  if (!hasContent()) return;
  // A bitmap still clear throughout draws nothing: its pixels need not exist to show that.
  const bool clear = _data->uniform() && _data->uniformColor() >> 24 == 0;
  if (!clear && !(smoothing && paintScaledDirect(p, _data))) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, smoothing);
    QImage image = wrapImage(*_data);
    if (!smoothing && _data->knownOpaque() && copyOpaque(p, image)) {
      _paintedData = _data.get();
      _paintedVersion = _data->version();
      return;
    }
    // Pixels known to be opaque are the same premultiplied or not; drawn as premultiplied they
    // skip the conversion of every pixel. Unsmoothed scaling samples the two forms differently,
    // so it keeps the form the bitmap has.
    if (image.format() == QImage::Format_ARGB32 && _data->knownOpaque() &&
        (smoothing || p.worldTransform().type() <= QTransform::TxTranslate))
      image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    p.drawImage(QPointF(0, 0), image);
  }
  _paintedData = _data.get();
  _paintedVersion = _data->version();
}

namespace {

void paintNode(QPainter& p, DisplayObject& n, bool fromPicture = false);

// Set while the window's picture is drawn: where the stage's nodes land is noted, inside the
// clips above them. Drawing into a picture of a subtree or a shadow layer lands elsewhere:
// there (offscreen > 0) nothing is noted.
struct ShownNotes {
  bool on = false;
  bool exact = false;
  int offscreen = 0;
  QTransform toStage;
  std::optional<QRectF> clip;  // the clips so far, in stage coordinates
} g_notes;

struct Offscreen {
  Offscreen() { ++g_notes.offscreen; }
  ~Offscreen() { --g_notes.offscreen; }
};

void noteShown(const QPainter& p, DisplayObject& n) {
  const Rectangle b = n.drawnBounds();
  if (b.isEmpty()) return;
  const QTransform m = p.worldTransform() * g_notes.toStage;
  const double pad = n.paintPadding();
  if (m.type() > QTransform::TxScale) {
    // Turned: anywhere on the stage, as far as later changes are concerned.
    if (Stage* s = n.stage())
      n.noteShown({0, 0, double(s->stageWidth()), double(s->stageHeight())}, true);
    return;
  }
  QRectF d = m.mapRect(QRectF(b.x, b.y, b.width, b.height)).adjusted(-pad, -pad, pad, pad);
  if (g_notes.clip) d &= *g_notes.clip;
  n.noteShown({d.x(), d.y(), d.width(), d.height()}, g_notes.exact);
}

// The part of the node's clip (local coordinates) that an opaque bitmap among its children
// paints over whatever the node itself draws there (a camera layer over the page view's black
// background); empty when there is none or something makes the child see-through.
Rectangle underOpaqueChild(double opacity, const DisplayObject& n) {
  if (!n.clipRect || opacity < 1) return {};
  auto* c = dynamic_cast<const DisplayObjectContainer*>(&n);
  if (!c) return {};
  Rectangle best;
  for (const auto& ch : c->children()) {
    if (!ch->visible() || ch->alpha() < 1 || !ch->filters.empty() || ch->clipRect ||
        ch->scaleX() <= 0 || ch->scaleY() <= 0)
      continue;
    auto* b = dynamic_cast<const Bitmap*>(ch.get());
    // Pixels with an alpha channel count once they are known to be opaque throughout (a
    // fitted page).
    if (!b || !b->hasContent() || !b->bitmapData()->knownOpaque()) continue;
    const Rectangle r = Rectangle{ch->x(), ch->y(), b->bitmapData()->width() * ch->scaleX(),
                                  b->bitmapData()->height() * ch->scaleY()}
                            .intersection(*n.clipRect);
    if (!r.isEmpty() && r.width * r.height > best.width * best.height) best = r;
  }
  return best;
}

// The whole device pixels inside a rectangle mapped by a scale and a translation.
QRect innerPixels(const QTransform& m, const Rectangle& r) {
  const QRectF d = m.mapRect(QRectF(r.x, r.y, r.width, r.height));
  const int x0 = int(std::ceil(d.left())), y0 = int(std::ceil(d.top()));
  const int x1 = int(std::floor(d.right())), y1 = int(std::floor(d.bottom()));
  return x1 > x0 && y1 > y0 ? QRect(x0, y0, x1 - x0, y1 - y0) : QRect();
}

// The node's own drawing, left out where an opaque child will cover it.
void paintOwnContent(QPainter& p, DisplayObject& n) {
  const Rectangle under = underOpaqueChild(p.opacity(), n);
  if (under.isEmpty()) {
    n.paintContent(p);
    return;
  }
  const Rectangle& clip = *n.clipRect;
  if (under.x <= clip.x && under.y <= clip.y && under.right() >= clip.right() &&
      under.bottom() >= clip.bottom())
    return;
  const QTransform world = p.worldTransform();
  const QRect hidden = world.type() <= QTransform::TxScale ? innerPixels(world, under) : QRect();
  if (hidden.isEmpty()) {
    n.paintContent(p);
    return;
  }
  p.save();
  p.setWorldTransform(QTransform());
  p.setClipRegion(QRegion(world.mapRect(QRectF(clip.x, clip.y, clip.width, clip.height))
                              .toAlignedRect()
                              .adjusted(-1, -1, 1, 1))
                      .subtracted(hidden),
                  Qt::IntersectClip);
  p.setWorldTransform(world);
  n.paintContent(p);
  p.restore();
}

void paintTree(QPainter& p, DisplayObject& n) {
  if (n.hasContent()) paintOwnContent(p, n);
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(&n)) {
    auto children = c->children();
    for (auto& ch : children) paintNode(p, *ch, n.cacheChildrenAsBitmaps);
  }
}

// The shadow last made for a node, with the layer and settings it was made from. Panels keep
// their look through most frames (a camera move goes on beside them), so the blur, the costly
// part, is made again only when the layer's pixels or the shadow's settings change.
struct ShadowCacheEntry {
  QImage layer;
  DropShadow shadow;
  std::shared_ptr<BitmapData> blurred;
};

std::unordered_map<const DisplayObject*, ShadowCacheEntry>& shadowCache() {
  static std::unordered_map<const DisplayObject*, ShadowCacheEntry> cache;
  return cache;
}

bool sameShadow(const DropShadow& a, const DropShadow& b) {
  return a.distance == b.distance && a.angle == b.angle && a.color == b.color &&
         a.alpha == b.alpha && a.blur == b.blur;
}

bool sameLayer(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  return std::memcmp(a.constBits(), b.constBits(), std::size_t(a.sizeInBytes())) == 0;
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
    Offscreen away;
    QPainter lp(&layer);
    lp.setRenderHints(p.renderHints());
    lp.translate(pad, pad);
    lp.scale(sx, sy);
    lp.translate(-b.x, -b.y);
    paintTree(lp, n);
  }
  // The layer's coverage in the shadow colour, blurred. The cache is keyed by the node's
  // address only to find the candidate; the pixels decide whether it still fits (a node made
  // where a destroyed one was gets a new shadow).
  auto& cache = shadowCache();
  auto hit = cache.find(&n);
  std::shared_ptr<BitmapData> blurred;
  if (hit != cache.end() && sameShadow(hit->second.shadow, s) &&
      sameLayer(hit->second.layer, layer))
    blurred = hit->second.blurred;
  if (!blurred) {
    blurred = std::make_shared<BitmapData>(w, h, true, 0);
    const std::uint32_t rgb = s.color & 0xFFFFFF;
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
      std::uint32_t* out = blurred->row(y);
      for (int x = 0; x < w; ++x)
        out[x] = (std::uint32_t(std::clamp(qAlpha(row[x]) * s.alpha, 0.0, 255.0)) << 24) | rgb;
    }
    applyBlur(*blurred, s.blur, s.blur, 2);
    if (cache.size() >= 64) cache.clear();
    cache[&n] = {layer, s, blurred};
  }
  const BitmapData& shadow = *blurred;
  double rad = s.angle * M_PI / 180.0;
  double ox = std::cos(rad) * s.distance, oy = std::sin(rad) * s.distance;
  p.save();
  p.translate(b.x, b.y);
  p.scale(1 / sx, 1 / sy);
  p.drawImage(QPointF(-pad + ox * sx, -pad + oy * sy), wrapImage(shadow));
  p.drawImage(QPointF(-pad, -pad), layer);
  p.restore();
}

// ---- subtrees drawn from a picture of their own ------------------------------------------

// Everything that decides how a subtree looks, folded into one number: each node's place,
// scale, opacity, visibility, clip, shadows, what it draws itself, and its children in order.
void sign(std::uint64_t& h, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  h = (h ^ bits) * 1099511628211ull;
}
void sign(std::uint64_t& h, std::uint64_t v) { h = (h ^ v) * 1099511628211ull; }

void signTree(std::uint64_t& h, const DisplayObject& n, double& pad) {
  sign(h, n.serial());
  sign(h, std::uint64_t(n.visible()));
  if (!n.visible()) return;
  sign(h, n.x());
  sign(h, n.y());
  sign(h, n.scaleX());
  sign(h, n.scaleY());
  sign(h, n.alpha());
  sign(h, n.contentVersion());
  if (n.clipRect) {
    sign(h, n.clipRect->x);
    sign(h, n.clipRect->y);
    sign(h, n.clipRect->width);
    sign(h, n.clipRect->height);
  }
  for (const DropShadow& s : n.filters) {
    sign(h, s.distance);
    sign(h, s.angle);
    sign(h, std::uint64_t(s.color));
    sign(h, s.alpha);
    sign(h, s.blur);
    pad = std::max(pad, std::ceil(s.blur * 2) + std::ceil(std::abs(s.distance)) + 2);
  }
  if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&n)) {
    sign(h, std::uint64_t(c->children().size()));
    for (const auto& ch : c->children()) signTree(h, *ch, pad);
  }
}

struct SubtreePicture {
  std::uint64_t signature = 0;  // the subtree's look
  std::uint64_t place = 0;      // where and how it is drawn: scale, place, opacity, hints
  QImage image;
  int x = 0, y = 0;  // where it lies on the device
  // Drawn on the window, whose repaints are known: the parts of it that may be out of date
  // (where the window repainted while it was not drawn, or outside the clips above it), and the
  // window picture it was last drawn in.
  bool forWindow = false;
  QRegion stale;
  std::uint64_t drawnIn = 0;
};

// By node serial, apart for the window: a node made where a destroyed one was never finds its
// picture, and a drawing elsewhere (a whole render of the stage) leaves the window's alone.
std::unordered_map<std::uint64_t, SubtreePicture>& pictures() {
  static std::unordered_map<std::uint64_t, SubtreePicture> cache;
  return cache;
}

// The window picture being drawn: its number, and the part of the window it repaints (device
// pixels, the window's painter drawing one stage pixel on one device pixel); none while
// something else is drawn or the window's pixels are not the stage's.
struct WindowPaint {
  std::uint64_t serial = 0;
  bool on = false;
  bool whole = false;
  QRegion part;
  int recording = 0;  // pictures for the window being drawn
} g_window;

void paintBody(QPainter& p, DisplayObject& n) {
  if (n.clipRect) {
    const Rectangle& c = *n.clipRect;
    p.setClipRect(QRectF(c.x, c.y, c.width, c.height), Qt::IntersectClip);
  }
  if (!n.filters.empty())
    paintWithShadow(p, n, n.filters.front());
  else
    paintTree(p, n);
}

// x * a / 255 per channel, rounded as the painter rounds it.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint32_t t = (x & 0xFF00FF) * a;
  t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
  x = ((x >> 8) & 0xFF00FF) * a;
  x = (x + ((x >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
  return x | t;
}

// A narrow part of a premultiplied picture laid over the painter's image at `at` (device
// pixels), as the painter blends it, when the painter draws plainly into a 32-bit image inside
// at most one clip rectangle; false leaves it to the painter. Its own road for a strip a few
// pixels wide spends far more on each row's edges than on the pixels.
bool overNarrow(QPainter& p, const QImage& picture, const QRect& from, QPoint at) {
  if (picture.format() != QImage::Format_ARGB32_Premultiplied || p.opacity() != 1 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return false;
  if (p.hasClipping() && p.clipRegion().rectCount() > 1) return false;
  // The picture's place is in the painter's world pixels: they must be the image's.
  if (p.deviceTransform() != p.worldTransform()) return false;
  QImage* image = rasterImage(p);
  if (!image || !p.paintEngine()->systemClip().isEmpty()) return false;
  const QRect target(at, from.size());
  if (!image->rect().contains(target)) return false;
  const bool keepAlpha = image->format() == QImage::Format_ARGB32_Premultiplied;
  for (int y = 0; y < from.height(); ++y) {
    const auto* s =
        reinterpret_cast<const std::uint32_t*>(picture.constScanLine(from.top() + y)) + from.left();
    auto* d = reinterpret_cast<std::uint32_t*>(image->scanLine(at.y() + y)) + at.x();
    for (int x = 0; x < from.width(); ++x) {
      const std::uint32_t v = s[x];
      if (v >= 0xFF000000u)
        d[x] = v;
      else if (v != 0)
        d[x] = keepAlpha ? v + byteMul(d[x], 255 - (v >> 24))
                         : (v + byteMul(d[x], 255 - (v >> 24))) | 0xFF000000u;
    }
  }
  return true;
}

// Where a picture on the window may show now: the part of the window repainted, inside the
// clips above the node (whole pixels around them).
QRegion shownPart(const QRect& pic) {
  QRegion r = g_window.whole ? QRegion(pic) : g_window.part & pic;
  if (g_notes.clip) r &= g_notes.clip->toAlignedRect();
  return r;
}

// Draws the node from its picture, made again where anything in it changed; false when the
// node cannot be drawn that way (a rotated painter, nothing to draw, an oversized picture).
bool paintFromPicture(QPainter& p, DisplayObject& n) {
  const QTransform world = p.worldTransform();
  if (world.type() > QTransform::TxScale) return false;
  const Rectangle b = n.localBounds();
  if (b.isEmpty()) return false;
  double pad = 2;
  std::uint64_t h = 14695981039346656037ull;
  signTree(h, n, pad);
  const QRectF device = world.mapRect(QRectF(b.x, b.y, b.width, b.height));
  const int x0 = int(std::floor(device.left())) - int(pad);
  const int y0 = int(std::floor(device.top())) - int(pad);
  const int w = int(std::ceil(device.right())) + int(pad) - x0;
  const int hgt = int(std::ceil(device.bottom())) + int(pad) - y0;
  if (w <= 0 || hgt <= 0 || w > 4096 || hgt > 4096) return false;
  // The picture holds the node as drawn at this scale, this fraction of a pixel and this
  // opacity; any other needs another picture. On the window, at this place too: the nodes in
  // it were noted there.
  // (A picture inside another one is drawn from it, not on the window.)
  const bool forWindow = g_notes.on && g_notes.offscreen == 0 && g_window.recording == 0;
  // Drawn again part by part only where the window's repaints are known.
  const bool byParts = forWindow && g_window.on;
  std::uint64_t place = 14695981039346656037ull;
  sign(place, world.m11());
  sign(place, world.m22());
  sign(place, world.dx() - x0);
  sign(place, world.dy() - y0);
  sign(place, p.opacity());
  sign(place, std::uint64_t(p.renderHints()));
  sign(place, std::uint64_t(w) << 32 | std::uint64_t(hgt));
  if (forWindow) sign(place, std::uint64_t(std::uint32_t(x0)) << 32 | std::uint32_t(y0));
  auto& cache = pictures();
  const std::uint64_t key = n.serial() * 2 + (forWindow ? 1 : 0);
  auto it = cache.find(key);
  const QRect rect(x0, y0, w, hgt);
  // What of an existing picture must be drawn again, and where, on the window.
  QRegion redo;
  bool whole = it == cache.end() || it->second.place != place;
  if (!whole) {
    SubtreePicture& pic = it->second;
    if (byParts && pic.forWindow) {
      // A change shows only where the window repaints: there the picture is drawn again, as
      // far as it shows now; the rest waits until it shows.
      QRegion pending = pic.stale;
      if (pic.signature != h) pending += g_window.whole ? QRegion(rect) : g_window.part & rect;
      redo = pending & shownPart(rect);
      pic.stale = pending - redo;
      whole = redo == QRegion(rect);
    } else {
      whole = pic.signature != h || !pic.stale.isEmpty();
    }
  }
  const QTransform toPicture = world * QTransform::fromTranslate(-x0, -y0);
  // Nodes drawn into a picture on the window are noted where they land on it.
  const QTransform toStage = g_notes.toStage;
  auto record = [&](QPainter& lp) {
    lp.setRenderHints(p.renderHints());
    lp.setOpacity(p.opacity());
    lp.setWorldTransform(toPicture);
    if (forWindow) {
      g_notes.toStage = QTransform::fromTranslate(x0, y0) * toStage;
      ++g_window.recording;
      paintBody(lp, n);
      --g_window.recording;
      g_notes.toStage = toStage;
    } else {
      Offscreen away;
      paintBody(lp, n);
    }
  };
  if (whole) {
    SubtreePicture pic;
    pic.signature = h;
    pic.place = place;
    pic.x = x0;
    pic.y = y0;
    pic.forWindow = byParts;
    pic.image = QImage(w, hgt, QImage::Format_ARGB32_Premultiplied);
    pic.image.fill(Qt::transparent);
    {
      QPainter lp(&pic.image);
      record(lp);
    }
    if (cache.size() >= 64) cache.clear();
    it = cache.insert_or_assign(key, std::move(pic)).first;
  } else if (!redo.isEmpty()) {
    // Cleared and drawn again where it changed, the rest kept: the painter's pixels inside a
    // clip are those it draws without one.
    SubtreePicture& pic = it->second;
    const QRegion local = redo.translated(-x0, -y0);
    QPainter lp(&pic.image);
    lp.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : local) lp.fillRect(r, Qt::transparent);
    lp.setCompositionMode(QPainter::CompositionMode_SourceOver);
    lp.setClipRegion(local);
    record(lp);
  }
  it->second.signature = h;
  it->second.drawnIn = g_window.serial;
  // Only the part inside the clip: a picture that reaches a little into a repainted area (a
  // panel's shadow margin beside the page view) would otherwise be blended whole.
  const SubtreePicture& pic = it->second;
  QRect part(pic.x, pic.y, pic.image.width(), pic.image.height());
  if (p.hasClipping()) part &= world.mapRect(p.clipBoundingRect()).toAlignedRect();
  if (part.isEmpty()) return true;
  // Most often that part is the picture's clear margin, which the painter would still walk
  // (about a tenth of a millisecond for a strip two pixels wide).
  if (part.size() != pic.image.size()) {
    bool clear = true;
    for (int y = part.top() - pic.y; clear && y <= part.bottom() - pic.y; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(pic.image.constScanLine(y));
      for (int x = part.left() - pic.x; x <= part.right() - pic.x; ++x)
        if (qAlpha(row[x]) != 0) {
          clear = false;
          break;
        }
    }
    if (clear) return true;
  }
  const QImage& img = pic.image;
  if (part.width() < 16 && overNarrow(p, img, part.translated(-pic.x, -pic.y), part.topLeft()))
    return true;
  p.save();
  p.setWorldTransform(QTransform());
  p.setOpacity(1);
  // Drawn whole, as an image over the part's own pixels: the painter's road for a part of an
  // image (a source rectangle) costs far more than the blend itself.
  const QImage piece(img.constScanLine(part.top() - pic.y) + (part.left() - pic.x) * 4,
                     part.width(), part.height(), img.bytesPerLine(), img.format());
  p.drawImage(part.topLeft(), piece);
  p.restore();
  return true;
}

// Whether nothing of the node can land inside the painter's clip (a part of the window
// repainted): it is then not drawn at all, shadows and pictures included.
bool outsideClip(const QPainter& p, const DisplayObject& n) {
  if (!p.hasClipping()) return false;
  const Rectangle b = n.localBounds();
  if (b.isEmpty()) return false;
  const QTransform& m = p.worldTransform();
  if (m.type() > QTransform::TxScale) return false;
  double pad = 4;  // strokes and smoothing reach a little past the bounds
  for (const DropShadow& s : n.filters) pad += std::ceil(s.blur * 2) + std::abs(s.distance);
  const QRectF device =
      m.mapRect(QRectF(b.x, b.y, b.width, b.height)).adjusted(-pad, -pad, pad, pad);
  return !device.intersects(m.mapRect(p.clipBoundingRect()));
}

void paintNode(QPainter& p, DisplayObject& n, bool fromPicture) {
  if (!n.visible() || n.alpha() <= 0) return;
  p.save();
  p.translate(n.x(), n.y());
  p.scale(n.scaleX(), n.scaleY());
  p.setOpacity(p.opacity() * n.alpha());
  const bool noting = g_notes.on && g_notes.offscreen == 0;
  if (noting) noteShown(p, n);
  // What lies inside a clip is noted as far as the clip lets it show.
  const std::optional<QRectF> outerClip = g_notes.clip;
  if (noting && n.clipRect) {
    const Rectangle& c = *n.clipRect;
    const QRectF d =
        (p.worldTransform() * g_notes.toStage).mapRect(QRectF(c.x, c.y, c.width, c.height));
    g_notes.clip = outerClip ? *outerClip & d : d;
  }
  if (!outsideClip(p, n) && !((fromPicture || n.cacheAsBitmap) && paintFromPicture(p, n)))
    paintBody(p, n);
  g_notes.clip = outerClip;
  p.restore();
}

}  // namespace

void Renderer::render(QPainter& p, DisplayObject& root, bool noteShown, bool whole) {
  if (!noteShown) {
    const WindowPaint outer = std::exchange(g_window, {});
    paintNode(p, root);
    g_window = outer;
    return;
  }
  g_notes = {true, whole, 0, p.worldTransform().inverted(), std::nullopt};
  // The window's pictures are kept up to date part by part when the painter's pixels are the
  // stage's and its clip is the part repainted.
  const bool plain = p.worldTransform().type() == QTransform::TxNone &&
                     p.deviceTransform().type() == QTransform::TxNone &&
                     p.paintEngine()->systemClip().isEmpty();
  g_window.serial++;
  g_window.on = plain;
  g_window.whole = whole || !p.hasClipping();
  g_window.part = g_window.whole ? QRegion() : p.clipRegion();
  paintNode(p, root);
  // A picture not drawn this time may be out of date wherever the window was repainted.
  for (auto& [key, pic] : pictures()) {
    if (!pic.forWindow || pic.drawnIn == g_window.serial) continue;
    const QRect rect(pic.x, pic.y, pic.image.width(), pic.image.height());
    pic.stale += !plain || g_window.whole ? QRegion(rect) : g_window.part & rect;
  }
  g_window.on = false;
  g_notes = {};
}

namespace {

// `bounds`: the ancestors' clips so far, in root pixels (what the node can paint at all).
bool findOpaqueArea(const DisplayObject& n, double sx, double sy, double tx, double ty,
                    QRectF bounds, QRect& out) {
  if (!n.visible() || n.alpha() < 1) return false;
  const double nsx = sx * n.scaleX(), nsy = sy * n.scaleY();
  const double ntx = tx + sx * n.x(), nty = ty + sy * n.y();
  if (nsx <= 0 || nsy <= 0) return false;
  if (n.clipRect) {
    const Rectangle& c = *n.clipRect;
    bounds &= QRectF(ntx + nsx * c.x, nty + nsy * c.y, nsx * c.width, nsy * c.height);
  }
  const Rectangle under = underOpaqueChild(1, n);
  if (!under.isEmpty()) {
    const QTransform m(nsx, 0, 0, nsy, ntx, nty);
    const QRectF d = m.mapRect(QRectF(under.x, under.y, under.width, under.height)) & bounds;
    out = innerPixels(QTransform(), {d.x(), d.y(), d.width(), d.height()});
    return !out.isEmpty();
  }
  if (auto* c = dynamic_cast<const DisplayObjectContainer*>(&n))
    for (const auto& ch : c->children())
      if (findOpaqueArea(*ch, nsx, nsy, ntx, nty, bounds, out)) return true;
  return false;
}

}  // namespace

QRect Renderer::opaqueArea(DisplayObject& root) {
  QRect area;
  findOpaqueArea(root, 1, 1, 0, 0, QRectF(-1e9, -1e9, 2e9, 2e9), area);
  return area;
}

bool Renderer::paintWindow(QPainter& p, DisplayObject& stage, const QRegion& part, QSize window,
                           double ratio) {
  const QRect all(QPoint(0, 0), window);
  // (QRegion::contains(QRect) only tells whether they overlap.)
  const bool whole = QRegion(all).subtracted(part).isEmpty();
  // The black goes in before the part becomes the clip: its rectangles lie inside the part
  // already, and the painter fills a rectangle under no clip on its fast road, under a clip of
  // several rectangles span by span.
  const QRegion background =
      (whole ? QRegion(all) : part & all).subtracted(ratio == 1 ? opaqueArea(stage) : QRect());
  for (const QRect& r : background) p.fillRect(r, Qt::black);
  // A part of the window asked for is all that is drawn; the rest keeps what it shows.
  if (!whole) p.setClipRegion(part);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // One stage pixel is one device pixel: pages, icons and text are drawn at full detail.
  p.scale(1 / ratio, 1 / ratio);
  render(p, stage, true, whole);
  return whole;
}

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
