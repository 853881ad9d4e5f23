#pragma once
// Vector drawing recorded as commands and replayed by the renderer.
#include <cstdint>
#include <vector>

#include "formats/Geom.h"

class QPainter;

namespace paxu {

struct GradientStop {
  std::uint32_t color;
  double alpha;
  double ratio;  // 0..255
};

class DisplayObject;

class Graphics {
 public:
  // The node that draws these commands: a change marks it for redrawing where it can show.
  void setOwner(DisplayObject* owner) { _owner = owner; }
  void clear();
  // thickness < 0 turns the line off; 0 is a hairline.
  void lineStyle(double thickness = -1, std::uint32_t color = 0, double alpha = 1);
  void beginFill(std::uint32_t color, double alpha = 1);
  // Linear gradient across the box (x, y, w, h) at angle (radians), as the box matrix does.
  void beginGradientFill(std::vector<GradientStop> stops, Rectangle box, double angle = 0);
  void endFill();
  void drawRect(double x, double y, double w, double h);
  void drawRoundRect(double x, double y, double w, double h, double ellipseW, double ellipseH = -1);
  void drawCircle(double x, double y, double r);
  void drawEllipse(double x, double y, double w, double h);
  void moveTo(double x, double y);
  void lineTo(double x, double y);

  bool empty() const { return _cmds.empty(); }
  Rectangle bounds() const;
  bool contains(Point p) const;
  void paint(QPainter& p) const;
  // Changes with every command added and every clear.
  std::uint64_t version() const { return _version; }

 private:
  enum class Kind { Line, Fill, Gradient, EndFill, Rect, RoundRect, Ellipse, MoveTo, LineTo };
  struct Cmd {
    Kind kind;
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    std::uint32_t color = 0;
    std::vector<GradientStop> stops;
  };
  std::vector<Cmd> _cmds;
  double _lineWidth = -1;
  std::uint64_t _version = 0;
  DisplayObject* _owner = nullptr;
  void add(Cmd c);
  void changed();
  static Cmd cmd(Kind k, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0,
                 double f = 0) {
    Cmd r;
    r.kind = k;
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
    r.e = e;
    r.f = f;
    return r;
  }
};

}  // namespace paxu
