/*
 * Gives points, rectangles and affine transforms as small value types in doubles, with no shared
 * state. Combining operations return new values; scale and translate change a matrix in place. A
 * point or rectangle goes through a matrix by map or mapRect, and chained transforms apply in the
 * order they are written.
 */
#pragma once
// Plain geometry values shared by the display tree and the pixel code. No Qt here.
#include <algorithm>
#include <cmath>

namespace paxu {

struct Point {
  double x = 0;
  double y = 0;
};

struct Rectangle {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double left() const { return x; }
  double top() const { return y; }
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  // A negative size counts as empty too, which intersection and united rely on.
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // Half-open: with x = 0 and width = 10, 0 is inside and 10 is not, so adjoining rectangles never
  // share a point.
  bool contains(double px, double py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  Rectangle intersection(const Rectangle& o) const {
    double l = std::max(x, o.x), t = std::max(y, o.y);
    double r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Rectangles that merely touch give the zero rectangle, not a sliver at the shared edge.
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
  }
  Rectangle united(const Rectangle& o) const {
    // An empty operand is ignored; otherwise its position would stretch the result.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    double l = std::min(x, o.x), t = std::min(y, o.y);
    double r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
    return {l, t, r - l, b - t};
  }
  bool operator==(const Rectangle&) const = default;
};

// Affine 2D transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Matrix translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }

  // Applies o after this transform.
  Matrix then(const Matrix& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
  }
  void scale(double sx, double sy) { *this = then(scaling(sx, sy)); }
  void translate(double dx, double dy) {
    tx += dx;
    ty += dy;
  }
  Point map(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Matrix inverted() const {
    double det = a * d - b * c;
    // A singular matrix has no inverse; the identity comes back, so callers that care must test
    // for it.
    if (det == 0) return {};
    Matrix m{d / det, -b / det, -c / det, a / det, 0, 0};
    m.tx = -(m.a * tx + m.c * ty);
    m.ty = -(m.b * tx + m.d * ty);
    return m;
  }
  // Returns the upright box around the four mapped corners, which under rotation is larger than
  // the mapped shape.
  Rectangle mapRect(const Rectangle& r) const {
    Point p[4] = {map({r.x, r.y}), map({r.right(), r.y}), map({r.x, r.bottom()}),
                  map({r.right(), r.bottom()})};
    double l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
    for (auto& q : p) {
      l = std::min(l, q.x);
      t = std::min(t, q.y);
      rr = std::max(rr, q.x);
      bb = std::max(bb, q.y);
    }
    return {l, t, rr - l, bb - t};
  }
};

}  // namespace paxu
