// Draws the hard panel-detection pages: manga pages of our own making that show what makes
// panels hard to find (slanted gutters, balloons across gutters, straight lines in the art,
// black and toned gutters, faint frames, narrow panels, art bleeding off the page, a borderless
// splash), with their true panels in reading order.
//
//   make_hard OUTDIR   ->  OUTDIR/NN-name.png and OUTDIR/truth.json
//
// truth.json: {"pages": [{"file": ..., "panels": [[x, y, width, height], ...]}, ...]}, panels
// in right-to-left reading order, in the page's pixels (each panel's outer frame edge). The
// output is deterministic.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int W = 840;
constexpr int H = 1190;
const QRectF INNER(48, 56, 744, 1078);

class Rng {
 public:
  explicit Rng(unsigned seed) : _s(seed * 2654435761u + 7) {}
  int range(int lo, int hi) {
    _s ^= _s << 13;
    _s ^= _s >> 17;
    _s ^= _s << 5;
    return lo + int(_s % unsigned(hi - lo + 1));
  }

 private:
  unsigned _s;
};

// --- cutting polygons along slanted gutters ----------------------------------------------------

// The part of a convex polygon on the side of the line n . p >= d.
QPolygonF clip(const QPolygonF& poly, QPointF n, double d) {
  QPolygonF out;
  for (int i = 0; i < poly.size(); ++i) {
    QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
    double da = n.x() * a.x() + n.y() * a.y() - d, db = n.x() * b.x() + n.y() * b.y() - d;
    if (da >= 0) out << a;
    if ((da >= 0) != (db >= 0)) out << a + (b - a) * (da / (da - db));
  }
  return out;
}

// Cuts a polygon by a gutter through the point at share t of its box (down for a horizontal
// gutter, across for a vertical one), tilted by the angle, gutter pixels wide. Returns top then
// bottom, or right then left: the reading order.
std::pair<QPolygonF, QPolygonF> cut(const QPolygonF& poly, bool horizontal, double t,
                                    double degrees, double gutter) {
  const QRectF b = poly.boundingRect();
  const double a = degrees * M_PI / 180;
  QPointF through, n;
  if (horizontal) {
    through = {b.center().x(), b.top() + b.height() * t};
    n = {-std::sin(a), std::cos(a)};  // points down
  } else {
    through = {b.left() + b.width() * t, b.center().y()};
    n = {std::cos(a), std::sin(a)};  // points right
  }
  const double d = n.x() * through.x() + n.y() * through.y();
  QPolygonF before = clip(poly, -n, -(d - gutter / 2));
  QPolygonF after = clip(poly, n, d + gutter / 2);
  if (horizontal) return {before, after};
  return {after, before};
}

QPolygonF box(const QRectF& r) { return QPolygonF(r); }

// --- drawing ------------------------------------------------------------------------------------

struct Style {
  QColor frame = Qt::black;
  double frameWidth = 4;
  QColor gutter = Qt::white;  // the page around the panels
  bool toneGutter = false;
  bool noFrames = false;
};

void tone(QPainter& p, const QRectF& area, double spacing, double radius) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  int row = 0;
  for (double y = area.top(); y < area.bottom() + spacing; y += spacing, ++row)
    for (double x = area.left() + (row % 2) * spacing / 2; x < area.right() + spacing; x += spacing)
      p.drawEllipse(QPointF(x, y), radius, radius);
  p.restore();
}

void hatch(QPainter& p, const QRectF& area, double spacing) {
  p.save();
  p.setPen(QPen(Qt::black, 1.2));
  for (double d = -area.height(); d < area.width(); d += spacing)
    p.drawLine(QPointF(area.left() + d, area.bottom()),
               QPointF(area.left() + d + area.height(), area.top()));
  p.restore();
}

void face(QPainter& p, QPointF c, double r) {
  p.save();
  p.setPen(QPen(Qt::black, 2.5));
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(c.x() - 1.3 * r, c.y() + 0.8 * r, 2.6 * r, 3 * r), r * 0.5, r * 0.5);
  p.drawEllipse(c, r, r);
  p.setBrush(Qt::black);
  p.drawChord(QRectF(c.x() - r * 1.05, c.y() - r * 1.1, r * 2.1, r * 2), 15 * 16, 150 * 16);
  for (double side : {-1.0, 1.0})
    p.drawEllipse(c + QPointF(side * r * 0.38, r * 0.1), r * 0.1, r * 0.16);
  p.restore();
}

void balloon(QPainter& p, const QRectF& b, const QString& text) {
  p.save();
  p.setPen(QPen(Qt::black, 2.5));
  p.setBrush(Qt::white);
  p.drawEllipse(b);
  QFont f("DejaVu Sans");
  f.setPixelSize(std::max(12, int(b.height() / 5)));
  p.setFont(f);
  p.drawText(b.adjusted(b.width() * 0.18, 0, -b.width() * 0.18, 0),
             Qt::AlignCenter | Qt::TextWordWrap, text);
  p.restore();
}

void captionBox(QPainter& p, const QRectF& b, const QString& text) {
  p.save();
  p.setPen(QPen(Qt::black, 3));
  p.setBrush(Qt::white);
  p.drawRect(b);
  QFont f("DejaVu Sans");
  f.setPixelSize(std::max(12, int(b.height() / 2.6)));
  f.setBold(true);
  p.setFont(f);
  p.drawText(b, Qt::AlignCenter, text);
  p.restore();
}

// A panel's picture: a character, a field of hatching or tone, sometimes a balloon.
void art(QPainter& p, const QRectF& r, Rng& rng) {
  const double s = std::min(r.width(), r.height());
  switch (rng.range(0, 3)) {
    case 0:
      hatch(p, QRectF(r.left(), r.top() + r.height() * 0.6, r.width(), r.height() * 0.4), 9);
      face(p, {r.left() + r.width() * 0.45, r.top() + r.height() * 0.45}, s * 0.18);
      break;
    case 1:
      tone(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.5), 6, 1.6);
      face(p, {r.left() + r.width() * 0.6, r.top() + r.height() * 0.55}, s * 0.2);
      break;
    case 2:
      face(p, {r.left() + r.width() * 0.3, r.top() + r.height() * 0.5}, s * 0.16);
      face(p, {r.left() + r.width() * 0.7, r.top() + r.height() * 0.55}, s * 0.15);
      balloon(p,
              QRectF(r.left() + r.width() * 0.08, r.top() + r.height() * 0.06, r.width() * 0.38,
                     s * 0.22),
              "What?");
      break;
    default: {
      p.save();
      p.setPen(QPen(Qt::black, 1.5));
      const QPointF c = r.center();
      for (int i = 0; i < 60; ++i) {
        double a = rng.range(0, 628) / 100.0;
        p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * s * 0.25,
                   c + QPointF(std::cos(a), std::sin(a)) * s * 1.5);
      }
      p.restore();
      face(p, c, s * 0.18);
      break;
    }
  }
}

void drawPanel(QPainter& p, const QPolygonF& poly, const Style& style, Rng& rng) {
  p.save();
  QPainterPath path;
  path.addPolygon(poly);
  path.closeSubpath();
  p.fillPath(path, Qt::white);
  p.setClipPath(path);
  art(p, poly.boundingRect(), rng);
  p.restore();
  if (style.noFrames) return;
  p.save();
  p.setClipPath(path);
  p.setPen(QPen(style.frame, style.frameWidth * 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(poly);  // half the pen lies outside and is clipped: the frame stays inside
  p.restore();
}

struct HardPage {
  const char* name;
  Style style;
  std::function<std::vector<QPolygonF>()> layout;
  // Drawn over the panels: balloons across gutters, lines in the art.
  std::function<void(QPainter&, const std::vector<QPolygonF>&)> extra = nullptr;
  bool bleed = false;  // the first panel runs off the page: art to the edge, no frame
};

std::vector<QPolygonF> slantedSix() {
  auto [top, rest] = cut(box(INNER), true, 0.32, 3, 20);
  auto [middle, bottom] = cut(rest, true, 0.5, -5, 20);
  auto [a, b] = cut(top, false, 0.55, 6, 18);
  auto [c, d] = cut(middle, false, 0.4, -4, 18);
  auto [e, f] = cut(bottom, false, 0.5, 8, 18);
  return {a, b, c, d, e, f};
}

std::vector<QPolygonF> tallBesideStacked(bool tallOnRight, double degrees) {
  auto [right, left] = cut(box(INNER), false, 0.5, degrees, 20);
  QPolygonF& stack = tallOnRight ? left : right;
  auto [upper, lower] = cut(stack, true, 0.45, 0, 22);
  if (tallOnRight) return {right, upper, lower};
  return {upper, lower, left};
}

std::vector<QPolygonF> rowsOf(const std::vector<int>& perRow, double gutter = 22,
                              const QRectF& area = INNER) {
  std::vector<QPolygonF> out;
  QPolygonF rest = box(area);
  for (std::size_t i = 0; i < perRow.size(); ++i) {
    QPolygonF row = rest;
    if (i + 1 < perRow.size()) {
      auto parts = cut(rest, true, 1.0 / double(perRow.size() - i), 0, gutter);
      row = parts.first;
      rest = parts.second;
    }
    std::vector<QPolygonF> cells;  // right to left
    QPolygonF line = row;
    for (int k = perRow[i]; k > 1; --k) {
      auto parts = cut(line, false, 1 - 1.0 / k, 0, gutter * 0.8);
      cells.push_back(parts.first);
      line = parts.second;
    }
    cells.push_back(line);
    out.insert(out.end(), cells.begin(), cells.end());
  }
  return out;
}

std::vector<QPolygonF> narrowColumns() {
  auto [top, bottom] = cut(box(INNER), true, 0.5, 0, 22);
  auto [r1, rest1] = cut(top, false, 0.9, 0, 16);  // a narrow panel, 10 % of the width
  auto [r2, l2] = cut(rest1, false, 0.5, 0, 16);
  auto [r3, rest3] = cut(bottom, false, 0.6, 0, 16);
  auto [m3, l3] = cut(rest3, false, 0.2, 0, 16);  // another, at the left: 12 %
  return {r1, r2, l2, r3, m3, l3};
}

void balloonsAcross(QPainter& p, const std::vector<QPolygonF>& panels) {
  // Over the horizontal gutter between the first two rows, and over a vertical gutter.
  const QRectF a = panels[0].boundingRect(), b = panels[1].boundingRect(),
               c = panels[3].boundingRect();
  balloon(p, QRectF(a.left() + a.width() * 0.3, a.bottom() - 50, 170, 110), "Over here!");
  balloon(p, QRectF(b.right() - 60, b.top() + b.height() * 0.45, 130, 90), "Now");
  balloon(p, QRectF(c.right() - 70, c.top() + c.height() * 0.3, 140, 100), "Wait");
}

void linesInArt(QPainter& p, const std::vector<QPolygonF>& panels) {
  p.save();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const QRectF r = panels[i].boundingRect().adjusted(6, 6, -6, -6);
    if (i % 3 == 0) {  // a caption box across most of the panel
      captionBox(p, QRectF(r.left() + 10, r.top() + r.height() * 0.42, r.width() * 0.8, 40),
                 "Meanwhile, at the station");
    } else if (i % 3 == 1) {  // a pole from the top frame to the bottom one
      p.setPen(QPen(Qt::black, 5));
      p.drawLine(QPointF(r.left() + r.width() * 0.62, r.top()),
                 QPointF(r.left() + r.width() * 0.62, r.bottom()));
    } else {  // a horizon and a roof edge across the whole panel
      p.setPen(QPen(Qt::black, 4));
      p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.55),
                 QPointF(r.right(), r.top() + r.height() * 0.55));
      p.drawLine(QPointF(r.left(), r.top() + r.height() * 0.3),
                 QPointF(r.right(), r.top() + r.height() * 0.3));
    }
  }
  p.restore();
}

QImage drawPage(const HardPage& page, int number, std::vector<QPolygonF>& panels) {
  QImage image(W, H, QImage::Format_RGB32);
  image.fill(page.style.gutter);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (page.style.toneGutter) tone(p, QRectF(0, 0, W, H), 5, 1.35);
  panels = page.layout();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    Rng rng(unsigned(number * 100 + i));
    if (page.bleed && i == 0) {
      const QRectF r = panels[0].boundingRect();
      p.save();
      p.setClipRect(r);
      tone(p, r, 6, 2.2);
      hatch(p, QRectF(r.left(), r.top() + r.height() * 0.5, r.width(), r.height() * 0.5), 8);
      face(p, r.center(), r.height() * 0.22);
      p.restore();
      continue;
    }
    drawPanel(p, panels[i], page.style, rng);
  }
  if (page.extra) page.extra(p, panels);
  return image;
}

const std::vector<HardPage>& pages() {
  static const std::vector<HardPage> all = {
      {"slanted", {}, slantedSix},
      {"balloons",
       {},
       [] {
         return rowsOf({2, 2, 1});
       },
       balloonsAcross},
      {"lines",
       {},
       [] {
         return rowsOf({2, 1, 2});
       },
       linesInArt},
      {"black",
       {Qt::white, 3, Qt::black},
       [] {
         return rowsOf({2, 3}, 26);
       }},
      {"tone", {}, [] { return tallBesideStacked(true, 0); }},
      {"grey",
       {QColor(190, 190, 190), 2},
       [] {
         return rowsOf({2, 2});
       }},
      {"narrow", {}, narrowColumns},
      {"bleed",
       {},
       [] {
         // The first panel's art runs off the top and right edges of the page, unframed there.
         std::vector<QPolygonF> out = {box(QRectF(INNER.left(), 0, W - INNER.left(), 430))};
         for (const QPolygonF& p :
              rowsOf({2, 1}, 22, QRectF(INNER.left(), 452, INNER.width(), INNER.bottom() - 452)))
           out.push_back(p);
         return out;
       },
       nullptr,
       true},
      {"splash",
       {Qt::black, 0, Qt::white, false, true},
       [] { return std::vector<QPolygonF>{box(QRectF(0, 0, W, H))}; }},
      {"tall-left", {}, [] { return tallBesideStacked(false, 4); }},
      {"tone-rows",
       {},
       [] {
         return rowsOf({1, 2, 2});
       }},
  };
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_hard OUTDIR\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QString json = "{\"pages\": [\n";
  int number = 0;
  for (const HardPage& page : pages()) {
    ++number;
    std::vector<QPolygonF> panels;
    HardPage drawn = page;
    if (QString(page.name) == "tone-rows") drawn.style.toneGutter = true;
    if (QString(page.name) == "tone") drawn.style.toneGutter = true;
    QImage image = drawPage(drawn, number, panels).convertToFormat(QImage::Format_Grayscale8);
    const QString file = QString("%1-%2.png").arg(number, 2, 10, QChar('0')).arg(page.name);
    if (!image.save(out + "/" + file, "PNG", 9)) {
      std::fprintf(stderr, "make_hard: cannot write %s\n", qPrintable(file));
      return 1;
    }
    json += QString("  {\"file\": \"%1\", \"panels\": [").arg(file);
    for (std::size_t i = 0; i < panels.size(); ++i) {
      const QRect r = panels[i].boundingRect().toAlignedRect().intersected(QRect(0, 0, W, H));
      json += QString("%1[%2, %3, %4, %5]")
                  .arg(i ? ", " : "")
                  .arg(r.x())
                  .arg(r.y())
                  .arg(r.width())
                  .arg(r.height());
    }
    json += QString("]}%1\n").arg(number < int(pages().size()) ? "," : "");
  }
  json += "]}\n";
  QSaveFile truth(out + "/truth.json");
  if (!truth.open(QIODevice::WriteOnly) || truth.write(json.toUtf8()) < 0 || !truth.commit()) {
    std::fprintf(stderr, "make_hard: cannot write truth.json\n");
    return 1;
  }
  return 0;
}
