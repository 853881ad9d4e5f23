/*
 * Records drawing calls as a list of commands and replays them through QPainter. Each drawing call
 * appends one Cmd, raises the version and asks for a redraw. paint(), bounds() and contains() each
 * walk the list from its start and keep no state between calls, so the order of commands matters:
 * a line style or fill applies to the shapes recorded after it. Coordinates pass to the painter
 * untransformed.
 */
#include "platform/Graphics.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "platform/DisplayObject.h"

namespace paxu {

namespace {
QColor toColor(std::uint32_t rgb, double alpha) {
  // Adding 0.5 rounds to the nearest level: alpha 0.5 gives 127.5 + 0.5 = 128. The clamp keeps the
  // result within 0 to 255.
  return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF,
                         int(std::clamp(alpha, 0.0, 1.0) * 255 + 0.5));
}
}  // namespace

void Graphics::changed() {
  ++_version;
  if (_owner)
    _owner->invalidateWithinClip();
  else
    DisplayObject::invalidate();
}

void Graphics::add(Cmd c) {
  _cmds.push_back(std::move(c));
  changed();
}

void Graphics::clear() {
  // The version goes up here too instead of restarting, so an emptied drawing can be told from the
  // one before it.
  _cmds.clear();
  _lineWidth = -1;
  changed();
}

void Graphics::lineStyle(double thickness, std::uint32_t color, double alpha) {
  // Line keeps its thickness in a and its alpha in b, while Fill keeps its alpha in a; bounds()
  // and paint() read them by these positions.
  add({Kind::Line, thickness, alpha, 0, 0, 0, 0, color, {}});
}

void Graphics::beginFill(std::uint32_t color, double alpha) {
  add({Kind::Fill, alpha, 0, 0, 0, 0, 0, color, {}});
}

void Graphics::beginGradientFill(std::vector<GradientStop> stops, Rectangle box, double angle) {
  {
    Cmd c = cmd(Kind::Gradient, box.x, box.y, box.width, box.height, angle);
    c.stops = std::move(stops);
    add(std::move(c));
  }
}

void Graphics::endFill() { add(cmd(Kind::EndFill)); }

void Graphics::drawRect(double x, double y, double w, double h) {
  add(cmd(Kind::Rect, x, y, w, h));
}

void Graphics::drawRoundRect(double x, double y, double w, double h, double ew, double eh) {
  // A negative corner height takes the width's value, which makes the corners circular.
  add(cmd(Kind::RoundRect, x, y, w, h, ew, eh < 0 ? ew : eh));
}

void Graphics::drawCircle(double x, double y, double r) {
  add(cmd(Kind::Ellipse, x - r, y - r, 2 * r, 2 * r));
}

void Graphics::drawEllipse(double x, double y, double w, double h) {
  add(cmd(Kind::Ellipse, x, y, w, h));
}

void Graphics::moveTo(double x, double y) { add(cmd(Kind::MoveTo, x, y)); }
void Graphics::lineTo(double x, double y) { add(cmd(Kind::LineTo, x, y)); }

Rectangle Graphics::bounds() const {
  Rectangle r;
  double line = 0;
  Point pen;
  bool havePen = false;
  // Half the stroke lies outside the shape: with thickness 4, a box at (10, 10) of 20 x 20 becomes
  // (8, 8) of 24 x 24. The tiny minimum keeps a flat line from giving a box of zero width or
  // height.
  auto grow = [&](Rectangle b) {
    double h = line > 0 ? line / 2 : 0;
    b = {b.x - h, b.y - h, b.width + 2 * h, b.height + 2 * h};
    if (b.width <= 0) b.width = 1e-9;
    if (b.height <= 0) b.height = 1e-9;
    r = r.united(b);
  };
  for (auto& c : _cmds) {
    switch (c.kind) {
      case Kind::Line:
        line = c.a;
        break;
      case Kind::Rect:
      case Kind::RoundRect:
      case Kind::Ellipse:
        grow({c.a, c.b, c.c, c.d});
        break;
      case Kind::MoveTo:
        pen = {c.a, c.b};
        havePen = true;
        break;
      case Kind::LineTo: {
        Point from = havePen ? pen : Point{0, 0};
        grow({std::min(from.x, c.a), std::min(from.y, c.b), std::abs(c.a - from.x),
              std::abs(c.b - from.y)});
        pen = {c.a, c.b};
        havePen = true;
        break;
      }
      default:
        break;
    }
  }
  return r;
}

// Tests bounding boxes, not outlines: for a circle at (10, 10) of radius 5, the point (5.5, 5.5)
// counts as inside. Lines are not tested.
bool Graphics::contains(Point p) const {
  for (auto& c : _cmds) {
    if (c.kind == Kind::Rect || c.kind == Kind::RoundRect || c.kind == Kind::Ellipse) {
      if (Rectangle{c.a, c.b, c.c, c.d}.contains(p.x, p.y)) return true;
    }
  }
  return false;
}

void Graphics::paint(QPainter& p) const {
  QPen pen(Qt::NoPen);
  QBrush brush(Qt::NoBrush);
  QPainterPath path;  // open line path
  bool pathOpen = false;
  // Draws the collected line path with the current pen and brush, so it has to run before either
  // one changes and before a later shape is painted over it.
  auto flushPath = [&] {
    if (!pathOpen) return;
    p.setPen(pen);
    p.setBrush(brush);
    p.drawPath(path);
    path = QPainterPath();
    pathOpen = false;
  };
  for (auto& c : _cmds) {
    switch (c.kind) {
      case Kind::Line:
        flushPath();
        if (c.a < 0) {
          pen = QPen(Qt::NoPen);
        } else {
          // Thickness 0 is a hairline: one device pixel whatever the scale.
          pen = QPen(toColor(c.color, c.b), c.a == 0 ? 0.0 : c.a);
          pen.setCosmetic(c.a == 0);
          pen.setJoinStyle(Qt::MiterJoin);
          pen.setCapStyle(Qt::SquareCap);
        }
        break;
      case Kind::Fill:
        flushPath();
        brush = QBrush(toColor(c.color, c.a));
        break;
      case Kind::Gradient: {
        flushPath();
        double cx = c.a + c.c / 2, cy = c.b + c.d / 2;
        // The axis runs through the centre of the box: for 100 x 50 at (0, 0), angle 0 goes from
        // (0, 25) to (100, 25), and a quarter turn from (50, 0) to (50, 50).
        double dx = std::cos(c.e) * c.c / 2, dy = std::sin(c.e) * c.d / 2;
        QLinearGradient g(cx - dx, cy - dy, cx + dx, cy + dy);
        for (auto& s : c.stops)
          g.setColorAt(std::clamp(s.ratio / 255.0, 0.0, 1.0), toColor(s.color, s.alpha));
        brush = QBrush(g);
        break;
      }
      case Kind::EndFill:
        flushPath();
        brush = QBrush(Qt::NoBrush);
        break;
      case Kind::Rect:
      case Kind::RoundRect:
      case Kind::Ellipse: {
        flushPath();
        p.setPen(pen);
        p.setBrush(brush);
        // The corner sizes are full ellipse axes and Qt takes radii, hence the halves below.
        QRectF r(c.a, c.b, c.c, c.d);
        if (c.kind == Kind::Rect)
          p.drawRect(r);
        else if (c.kind == Kind::RoundRect)
          p.drawRoundedRect(r, c.e / 2, c.f / 2);
        else
          p.drawEllipse(r);
        break;
      }
      case Kind::MoveTo:
        if (!pathOpen) {
          path = QPainterPath();
          pathOpen = true;
        }
        // In an open path this starts another subpath, so separate strokes are drawn together.
        path.moveTo(c.a, c.b);
        break;
      case Kind::LineTo:
        if (!pathOpen) {
          path = QPainterPath(QPointF(0, 0));
          pathOpen = true;
        }
        path.lineTo(c.a, c.b);
        break;
    }
  }
  // Lines at the end of the list have no later command to draw them.
  flushPath();
}

}  // namespace paxu
