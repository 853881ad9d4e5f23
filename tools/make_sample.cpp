// Draws the bundled sample comic: manga-style pages of our own making, written as a CBZ archive
// and as a folder of the same page files.
//
//   make_sample OUTDIR   ->  OUTDIR/sample.cbz, OUTDIR/folder/NNN.ext
//
// The output is deterministic: every random choice comes from fixed seeds.
#include <libdeflate.h>
#include <webp/encode.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

namespace {

constexpr int PAGE_WIDTH = 1200;
constexpr int PAGE_HEIGHT = 1700;
// The left and right margins are both 70 pixels, since 70 + 1060 + 70 is the page width. The top
// margin is 80 and the bottom one 90.
const QRect INNER(70, 80, 1060, 1530);  // the page inside its margins

// --- deterministic randomness ---------------------------------------------------------------

class Rng {
 public:
  // An xorshift state must not be zero, since it would then stay zero forever. The added 1 makes
  // seed 0 start from state 1, and the multiplication spreads neighbouring seeds far apart.
  explicit Rng(std::uint64_t seed) : _state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // One xorshift step on the 64-bit state. The result is taken from bits 16 to 47, not from the
  // lowest bits.
  std::uint32_t next() {
    _state ^= _state << 13;
    _state ^= _state >> 7;
    _state ^= _state << 17;
    return static_cast<std::uint32_t>(_state >> 16);
  }
  // Both ends are included, so range(1, 100) has 100 outcomes. hi must not be below lo: hi == lo -
  // 1 would divide by zero. Each call takes one draw from the stream, so adding or removing a call
  // changes everything drawn after it from the same Rng.
  int range(int lo, int hi) { return lo + static_cast<int>(next() % std::uint32_t(hi - lo + 1)); }
  bool chance(int percent) { return range(1, 100) <= percent; }

 private:
  std::uint64_t _state;
};

// --- panel layouts ----------------------------------------------------------------------------

// Splits a rectangle into parts along one axis by weights, leaving gutters between them.
std::vector<QRect> split(const QRect& r, const std::vector<double>& weights, int gutter,
                         bool vertical) {
  double total = 0;
  for (double w : weights) total += w;
  // The gutters come off first and the weights share what is left. INNER split into two equal rows
  // with gutter 34 leaves 1530 - 34 = 1496, so the rows are 748 high, at y 80 and 862.
  const int length = (vertical ? r.height() : r.width()) - gutter * int(weights.size() - 1);
  std::vector<QRect> parts;
  double at = vertical ? r.top() : r.left();
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const double size = length * weights[i] / total;
    // Both edges are rounded from the exact running position, so rounding errors don't add up and
    // the last part ends at the rectangle's edge. Four strips over 1530 pixels with gutter 24 are
    // 364.5 high each, which comes out as 365, 364, 365 and 364.
    const int a = qRound(at), b = qRound(at + size);
    parts.push_back(vertical ? QRect(r.left(), a, r.width(), b - a)
                             : QRect(a, r.top(), b - a, r.height()));
    at += size + gutter;
  }
  return parts;
}

std::vector<QRect> rows(const QRect& r, const std::vector<double>& w, int g = 34) {
  return split(r, w, g, true);
}
std::vector<QRect> cols(const QRect& r, const std::vector<double>& w, int g = 26) {
  return split(r, w, g, false);
}

void append(std::vector<QRect>& to, const std::vector<QRect>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Rows of panels, each row split into columns by its own weights. Panels are listed right to
// left within a row, the manga reading order.
std::vector<QRect> rowLayout(const std::vector<double>& rowWeights,
                             const std::vector<std::vector<double>>& colWeights) {
  std::vector<QRect> panels;
  const std::vector<QRect> rs = rows(INNER, rowWeights);
  for (std::size_t i = 0; i < rs.size(); ++i) {
    // colWeights needs an entry for every row. Its weights run from left to right, and the reverse
    // iterators below turn the cells into reading order: {2, 1} gives a left panel 689 wide and a
    // right one 345 wide, and the right one is listed first.
    std::vector<QRect> cs = cols(rs[i], colWeights[i]);
    panels.insert(panels.end(), cs.rbegin(), cs.rend());
  }
  return panels;
}

std::vector<QRect> tallPanelLayout(bool tallOnRight) {
  const std::vector<QRect> halves = cols(INNER, {1, 1});
  const QRect tall = tallOnRight ? halves[1] : halves[0];
  // The half without the tall panel is cut into an upper and a lower panel. The right half is
  // always listed first, so the tall panel is either first or last in the result.
  const std::vector<QRect> stacked = rows(tallOnRight ? halves[0] : halves[1], {1, 1});
  std::vector<QRect> panels;
  if (tallOnRight) {
    panels.push_back(tall);
    append(panels, stacked);
  } else {
    append(panels, stacked);
    panels.push_back(tall);
  }
  return panels;
}

// Four-panel strips: two columns of four equal panels, the right column read first.
std::vector<QRect> yonkomaLayout() {
  // The gutter between the columns (40) is wider than the one between the strips (24), which
  // leaves two columns of 510 pixels.
  const std::vector<QRect> columns = cols(INNER, {1, 1}, 40);
  std::vector<QRect> panels = rows(columns[1], {1, 1, 1, 1}, 24);
  append(panels, rows(columns[0], {1, 1, 1, 1}, 24));
  return panels;
}

// A big panel on the left beside three stacked on the right, over one wide panel.
std::vector<QRect> stackedBesideBigLayout() {
  // The weights give the upper row two thirds of the height. The order is the three stacked panels
  // at the right from top to bottom, then the big one at the left, then the wide one below.
  const std::vector<QRect> rs = rows(INNER, {1.6, 0.8});
  const std::vector<QRect> top = cols(rs[0], {1.3, 1});
  std::vector<QRect> panels = rows(top[1], {1, 1, 1});
  panels.push_back(top[0]);
  panels.push_back(rs[1]);
  return panels;
}

// --- drawing ----------------------------------------------------------------------------------

const QColor INK(0, 0, 0);
const QColor PAPER(255, 255, 255);

QFont font(int pixelSize, bool bold = false) {
  QFont f("DejaVu Sans");
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

QPen inkPen(double width) { return QPen(INK, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Halftone dots whose size grows towards the bottom of the area, like a printed sky.
void screentone(QPainter& p, const QRectF& area, double spacing, double maxRadius) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(INK);
  int row = 0;
  for (double y = area.top(); y < area.bottom(); y += spacing, ++row) {
    // Runs from 0 at the top towards 1 at the bottom; the lower limit of 1 on the height avoids
    // dividing by zero. With maxRadius 4, the dots halfway down have a radius of 0.6 + 3.4 * 0.5 =
    // 2.3.
    const double t = (y - area.top()) / std::max(1.0, area.height());
    const double radius = 0.6 + (maxRadius - 0.6) * t;
    // Odd rows move by half the spacing, so the dots are staggered instead of standing in columns.
    const double shift = (row % 2) * spacing / 2;
    for (double x = area.left() + shift; x < area.right(); x += spacing) {
      p.drawEllipse(QPointF(x, y), radius, radius);
    }
  }
  p.restore();
}

void hatching(QPainter& p, const QRectF& area, double spacing, double width) {
  p.save();
  // Intersecting keeps a clip the caller has already set, such as the panel's; the default
  // operation would replace it.
  p.setClipRect(area, Qt::IntersectClip);
  p.setPen(inkPen(width));
  // The lines rise to the right at 45 degrees, so they must start one area height to the left to
  // fill the upper left corner. In an area 200 high, the first line starts 200 pixels left of it
  // and ends at its top left corner.
  for (double d = -area.height(); d < area.width(); d += spacing) {
    p.drawLine(QPointF(area.left() + d, area.bottom()),
               QPointF(area.left() + d + area.height(), area.top()));
  }
  p.restore();
}

void speedLines(QPainter& p, const QRectF& area, Rng& rng) {
  p.save();
  const QPointF c = area.center();
  const double reach = std::hypot(area.width(), area.height());
  for (int i = 0; i < 90; ++i) {
    // A direction in steps of a tenth of a degree, from 0 to just under a full turn.
    const double a = rng.range(0, 3599) / 1800.0 * M_PI;
    const double inner = reach * rng.range(18, 30) / 100.0;
    p.setPen(inkPen(rng.range(10, 35) / 10.0));
    // The lines end a full diagonal from the centre, beyond the area itself. Nothing is clipped
    // here: the panel's clip cuts them, or the page edge on the cover.
    p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * inner,
               c + QPointF(std::cos(a), std::sin(a)) * reach);
  }
  p.restore();
}

void skyline(QPainter& p, const QRectF& area, Rng& rng) {
  p.save();
  // The row starts a little outside the area so that no gap shows at the left. A building is at
  // least 50 wide, so the loop always advances.
  double x = area.left() - 10;
  while (x < area.right()) {
    const double w = rng.range(50, 120);
    const double h = area.height() * rng.range(25, 60) / 100.0;
    // The extra 5 pixels push the building's lower outline below the area, where the panel's clip
    // hides it.
    const QRectF building(x, area.bottom() - h, w, h + 5);
    p.setPen(inkPen(3));
    p.setBrush(PAPER);
    p.drawRect(building);
    p.setPen(Qt::NoPen);
    p.setBrush(INK);
    for (double wy = building.top() + 12; wy < building.bottom() - 20; wy += 22) {
      for (double wx = building.left() + 10; wx < building.right() - 14; wx += 20) {
        // A draw is taken for every window position, whether or not the window is lit, so the
        // draws used depend on the building's size alone.
        if (rng.chance(70)) p.drawRect(QRectF(wx, wy, 8, 10));
      }
    }
    x += w + rng.range(0, 12);
  }
  p.restore();
}

void face(QPainter& p, QPointF c, double r, Rng& rng) {
  p.save();
  const QRectF head(c.x() - r, c.y() - r, 2 * r, 2 * r);
  // Shoulders and body first, so the head overlaps them.
  p.setPen(inkPen(3));
  p.setBrush(PAPER);
  p.drawRoundedRect(QRectF(c.x() - 1.3 * r, c.y() + 0.8 * r, 2.6 * r, 3 * r), r * 0.5, r * 0.5);
  p.drawEllipse(head);
  p.setBrush(INK);
  // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The chord from
  // 15 to 165 degrees fills the top of the head as hair, and its box is slightly larger than the
  // head so that it covers the outline there.
  p.drawChord(head.adjusted(-r * 0.08, -r * 0.12, r * 0.08, 0), 15 * 16, 150 * 16);
  const double eyeY = c.y() + r * 0.1;
  for (double side : {-1.0, 1.0}) {
    const QPointF eye(c.x() + side * r * 0.38, eyeY);
    p.setPen(Qt::NoPen);
    p.setBrush(INK);
    p.drawEllipse(eye, r * 0.11, r * 0.17);
    p.setBrush(PAPER);
    p.drawEllipse(eye + QPointF(-r * 0.03, -r * 0.06), r * 0.04, r * 0.04);
  }
  p.setPen(inkPen(3));
  p.setBrush(Qt::NoBrush);
  const QRectF mouth(c.x() - r * 0.25, c.y() + r * 0.3, r * 0.5, r * 0.3);
  // The only random choice in a face. Callers that draw a balloon afterwards pick its text from
  // the next draw, so the order of these calls shapes the output.
  if (rng.chance(50)) {
    // The arc runs from 200 to 340 degrees, the lower part of the ellipse.
    p.drawArc(mouth, 200 * 16, 140 * 16);  // smile
  } else {
    p.drawEllipse(mouth.center(), r * 0.08, r * 0.1);  // surprise
  }
  p.restore();
}

void balloon(QPainter& p, const QRectF& box, QPointF tailTo, const QString& text) {
  p.save();
  const QPointF c = box.center();
  const double spread = box.width() * 0.12;
  // The tail points at the speaker but stays short, as in print.
  const QPointF toSpeaker = tailTo - c;
  const double reach = std::hypot(toSpeaker.x(), toSpeaker.y());
  const double maxReach = box.height() * 0.95;
  // The tip is moved along the line to the speaker until it is 0.95 box heights from the centre.
  // With a box 100 high and a speaker 190 away, the offset is halved to 95. A target at the centre
  // itself never gets here, so reach is not zero in the division.
  if (reach > maxReach) tailTo = c + toSpeaker * (maxReach / reach);
  QPolygonF tail;
  tail << QPointF(c.x() - spread, c.y() + box.height() * 0.3)
       << QPointF(c.x() + spread, c.y() + box.height() * 0.3) << tailTo;
  p.setPen(inkPen(3));
  p.setBrush(PAPER);
  // The order matters: first the outlined tail, then the ellipse over its base, then an unoutlined
  // copy of the tail that joins the two. The copy is set in at the sides and its tip is pulled
  // back by 5 %, so the tail's own outline survives.
  p.drawPolygon(tail);
  p.drawEllipse(box);
  p.setPen(Qt::NoPen);
  p.drawPolygon(QPolygonF() << tail[0] + QPointF(3, -4) << tail[1] + QPointF(-3, -4)
                            << tail[2] + (c - tail[2]) * 0.05);  // hides the ellipse edge
  p.setPen(INK);
  // A fifth of the height, kept between 16 and 30 pixels: a box 100 high gets 20, one 60 high gets
  // 16 rather than 12.
  p.setFont(font(std::clamp(int(box.height() / 5), 16, 30)));
  p.drawText(box.adjusted(box.width() * 0.15, 0, -box.width() * 0.15, 0),
             Qt::AlignCenter | Qt::TextWordWrap, text);
  p.restore();
}

// A balloon in an upper corner of the panel, never much taller than wide nor too flat.
QRectF balloonBox(const QRectF& r, bool left) {
  // Limiting the width by the panel's height as well keeps balloons in wide, low panels small. A
  // panel of 1060 x 400 gets a balloon 200 wide and 120 high, one of 500 x 700 gets 230 wide and
  // about 143 high.
  const double w = std::min(r.width() * 0.46, r.height() * 0.5);
  const double h = std::min(w * 0.62, r.height() * 0.3);
  const double x = left ? r.left() + r.width() * 0.04 : r.right() - r.width() * 0.04 - w;
  return {x, r.top() + r.height() * 0.05, w, h};
}

void caption(QPainter& p, QPointF at, const QString& text) {
  p.save();
  p.setFont(font(24, true));
  // Only the size of this box is used. The rectangle from the font metrics is relative to the
  // text's baseline, so it is placed anew at the given corner. The font must be set on the painter
  // before measuring.
  const QRectF box = QFontMetricsF(p.font()).boundingRect(text).adjusted(-10, -6, 10, 6);
  const QRectF placed(at, box.size());
  p.setPen(inkPen(3));
  p.setBrush(PAPER);
  p.drawRect(placed);
  p.setPen(INK);
  p.drawText(placed, Qt::AlignCenter, text);
  p.restore();
}

const char* const LINES[] = {"Hello!",
                             "Where is the train?",
                             "Look up!",
                             "Wait for me...",
                             "Meow.",
                             "Next stop: the moon",
                             "Hurry!",
                             "Is it late?",
                             "I heard something.",
                             "Tickets, please",
                             "What a night!",
                             "There!"};

// The index range follows the length of LINES, so adding or removing a string can change the text
// in every balloon.
QString line(Rng& rng) { return LINES[rng.range(0, int(std::size(LINES)) - 1)]; }

// One panel's picture; the scene is chosen by the panel's own random stream.
void scene(QPainter& p, const QRectF& r, Rng& rng) {
  // Figures are sized by the panel's shorter side, so they keep their proportions in tall and wide
  // panels alike.
  const double s = std::min(r.width(), r.height());
  switch (rng.range(0, 5)) {
    case 0: {  // one character speaking
      face(p, {r.left() + r.width() * 0.4, r.top() + r.height() * 0.6}, s * 0.22, rng);
      balloon(p, balloonBox(r, false), {r.left() + r.width() * 0.5, r.top() + r.height() * 0.4},
              line(rng));
      break;
    }
    case 1: {  // two characters talking
      // The tone goes down first; the white fills of the faces and the balloon then cover it.
      screentone(p, r, 9, 2.2);
      face(p, {r.left() + r.width() * 0.28, r.top() + r.height() * 0.62}, s * 0.18, rng);
      face(p, {r.left() + r.width() * 0.72, r.top() + r.height() * 0.66}, s * 0.17, rng);
      balloon(p, balloonBox(r, true), {r.left() + r.width() * 0.28, r.top() + r.height() * 0.42},
              line(rng));
      break;
    }
    case 2: {  // the city at night
      screentone(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.7), 8, 2.6);
      p.setPen(inkPen(3));
      p.setBrush(PAPER);
      // The disc covers the tone behind it, and the skyline drawn next may cover part of the disc.
      p.drawEllipse(QPointF(r.left() + r.width() * 0.75, r.top() + r.height() * 0.22), s * 0.1,
                    s * 0.1);
      skyline(p, r, rng);
      break;
    }
    case 3: {  // action: speed lines around a surprised face
      speedLines(p, r, rng);
      face(p, r.center(), s * 0.2, rng);
      break;
    }
    case 4: {  // hills and the sun over hatched fields
      const double horizon = r.top() + r.height() * 0.55;
      hatching(p, QRectF(r.left(), horizon, r.width(), r.bottom() - horizon), 10, 1.5);
      p.setPen(inkPen(4));
      p.drawLine(QPointF(r.left(), horizon), QPointF(r.right(), horizon));
      p.setBrush(PAPER);
      // The centre lies 0.18 s above the horizon and the radius is 0.12 s, so the sun clears the
      // horizon line.
      p.drawEllipse(QPointF(r.left() + r.width() * 0.3, horizon - s * 0.18), s * 0.12, s * 0.12);
      break;
    }
    default: {  // close-up on the eyes
      hatching(p, r, 14, 1);
      p.setPen(inkPen(4));
      p.setBrush(PAPER);
      const QRectF band(r.left(), r.center().y() - s * 0.22, r.width(), s * 0.44);
      p.drawRect(band);
      for (double side : {-1.0, 1.0}) {
        const QPointF eye(r.center().x() + side * r.width() * 0.22, band.center().y());
        p.setBrush(PAPER);
        p.drawEllipse(eye, s * 0.14, s * 0.1);
        p.setBrush(INK);
        p.drawEllipse(eye, s * 0.06, s * 0.08);
      }
      break;
    }
  }
}

// A bordered panel: white inside, the picture clipped to it, then the black frame.
void panel(QPainter& p, const QRect& r, int border, Rng& rng, const QColor& fill = PAPER) {
  p.save();
  p.fillRect(r, fill);
  // The picture is clipped to the inside of the frame, so helpers may draw past their area. The
  // save and restore around it also undo pens and brushes that scene() leaves set.
  p.setClipRect(r.adjusted(border, border, -border, -border));
  scene(p, QRectF(r).adjusted(border, border, -border, -border), rng);
  p.restore();
  p.save();
  p.setPen(QPen(INK, border, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  // A pen is centred on its path, so the path moves in by half the border. With border 4 it lies 2
  // pixels inside and the stroke covers pixels 0 to 4, which keeps the frame's outer edge on r.
  const double half = border / 2.0;
  p.drawRect(QRectF(r).adjusted(half, half, -half, -half));
  p.restore();
}

// --- pages ------------------------------------------------------------------------------------

struct SamplePage {
  // Seeds the page's random choices, names its file and selects the cover (1) and the end page
  // (the number of pages), so numbers must run from 1 without gaps.
  int number;
  // drawPanels() calls this without checking, and an empty std::function throws when called;
  // main() therefore sends page 1 to drawCover().
  std::function<std::vector<QRect>()> layout;  // empty for the cover
  const char* format;                          // "jpg", "png" or "webp"
  // Needs a format that stores alpha, which JPEG does not.
  bool transparent = false;
};

QImage drawPanels(const SamplePage& sample) {
  QImage page(PAGE_WIDTH, PAGE_HEIGHT,
              sample.transparent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels, so the page must be filled before anything is drawn.
  page.fill(sample.transparent ? QColor(Qt::transparent) : PAPER);
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // This stream only picks the border, which all panels of the page share.
  Rng pageRng(sample.number);
  const int border = pageRng.range(3, 6);
  const std::vector<QRect> panels = sample.layout();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    // Each panel has its own stream, so a change in one panel's scene leaves the others as they
    // were. Panel index 2 of page 3 uses seed 302; seeds stay distinct between pages while a page
    // has at most 100 panels.
    Rng rng(sample.number * 100 + i);
    // On the transparent page every other panel is see-through as well.
    const QColor fill = sample.transparent && i % 2 ? QColor(255, 255, 255, 110) : PAPER;
    panel(p, panels[i], border, rng, fill);
  }
  // The layout must return at least one panel. The caption goes into the panel that is read first
  // and is drawn last, on top of its art.
  const QRect first = panels.front();
  caption(p, QPointF(first.left() + border + 8, first.top() + border + 8),
          QString("Page %1").arg(sample.number));
  return page;
}

QImage drawCover() {
  QImage page(PAGE_WIDTH, PAGE_HEIGHT, QImage::Format_RGB32);
  page.fill(PAPER);
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  Rng rng(1);
  const QRectF all(0, 0, PAGE_WIDTH, PAGE_HEIGHT);
  screentone(p, all, 12, 4);
  speedLines(p, all.adjusted(0, 300, 0, 0), rng);
  face(p, {PAGE_WIDTH * 0.5, PAGE_HEIGHT * 0.62}, 260, rng);
  const QRectF title(120, 120, PAGE_WIDTH - 240, 260);
  p.setPen(inkPen(6));
  p.setBrush(PAPER);
  p.drawRect(title);
  p.setPen(INK);
  p.setFont(font(96, true));
  // The two texts share the title box: this one is centred between y 140 and 310, the subtitle
  // between 290 and 370.
  p.drawText(title.adjusted(0, 20, 0, -70), Qt::AlignCenter, "NIGHT TRAIN");
  p.setFont(font(40));
  p.drawText(title.adjusted(0, 170, 0, -10), Qt::AlignCenter, "Volume 1 - a sample comic");
  return page;
}

QImage drawEnd(const SamplePage& sample) {
  QImage page = drawPanels(sample);
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  // Calling the layout again gives the same rectangles, as layouts use no random numbers. The
  // label is centred in the first panel and ends 80 pixels above its bottom.
  const QRect box = sample.layout().front();
  const QRectF label(box.center().x() - 220, box.bottom() - 200, 440, 120);
  p.setPen(inkPen(4));
  p.setBrush(PAPER);
  p.drawRect(label);
  p.setPen(INK);
  p.setFont(font(72, true));
  p.drawText(label, Qt::AlignCenter, "The End");
  return page;
}

// --- encoding ---------------------------------------------------------------------------------

QByteArray encodeWithQt(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) {
    std::fprintf(stderr, "make_sample: %s\n", qPrintable(writer.errorString()));
    std::exit(1);
  }
  return bytes;
}

QByteArray encodeWebp(const QImage& image) {
  // The conversion also turns the premultiplied pixels of a transparent page into the straight
  // alpha that WebP expects.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);  // B, G, R, A in memory
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeBGRA(argb.constBits(), argb.width(), argb.height(), argb.bytesPerLine(), 80, &out);
  if (size == 0) {
    std::fprintf(stderr, "make_sample: WEBP encoding failed\n");
    std::exit(1);
  }
  // The bytes are copied before the encoder's buffer is released, which must be done with
  // WebPFree.
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  WebPFree(out);
  return bytes;
}

QByteArray encode(const QImage& image, const char* format) {
  if (qstrcmp(format, "webp") == 0) return encodeWebp(image);
  // PNG is lossless, so the number here affects compression effort and file size but not the
  // pixels. A format other than webp and png falls through to JPEG.
  if (qstrcmp(format, "png") == 0) return encodeWithQt(image, "png", 50);
  return encodeWithQt(image, "jpg", 85);
}

// --- the archive ------------------------------------------------------------------------------

// Stored and raw-deflated entries with a central directory; no ZIP64, no data descriptors.
class ZipWriter {
 public:
  // 0x10 is the MS-DOS directory attribute. By ZIP convention the name must also end in a slash.
  void addDirectory(const QByteArray& name) { addEntry(name, {}, {}, 0, 0, 0x10); }

  void addFile(const QByteArray& name, const QByteArray& data, bool deflate) {
    // ZIP wants the checksum of the uncompressed bytes, whichever way the entry is stored.
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, data.constData(), data.size()));
    if (deflate) {
      addEntry(name, data, deflateRaw(data), crc, 8, 0);
    } else {
      addEntry(name, data, data, crc, 0, 0);
    }
  }

  // Call this once, after the last entry: it appends the directory and the end record to the
  // archive itself.
  QByteArray finish() {
    // Must be read before the directory is appended, since it is the position where the directory
    // starts.
    const auto centralOffset = std::uint32_t(_out.size());
    _out += _central;
    put32(_out, 0x06054B50);
    put16(_out, 0);
    put16(_out, 0);
    put16(_out, _count);
    put16(_out, _count);
    put32(_out, std::uint32_t(_central.size()));
    put32(_out, centralOffset);
    put16(_out, 0);
    return _out;
  }

 private:
  // MS-DOS packing: hours from bit 11 in the time; years since 1980 from bit 9, the month from bit
  // 5 and the day below that in the date. Fixed values keep the archive identical from run to run.
  static constexpr std::uint16_t TIME = (12 << 11);                           // 12:00:00
  static constexpr std::uint16_t DATE = ((2024 - 1980) << 9) | (1 << 5) | 1;  // 2024-01-01

  static QByteArray deflateRaw(const QByteArray& data) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(9);
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(c, data.size())), '\0');
    // The buffer was allocated for the worst case and is now cut to the size actually written.
    out.resize(qsizetype(
        libdeflate_deflate_compress(c, data.constData(), data.size(), out.data(), out.size())));
    libdeflate_free_compressor(c);
    return out;
  }

  // ZIP numbers are little-endian: 0x1234 is written as 34 12.
  static void put16(QByteArray& b, std::uint16_t v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
  }
  static void put32(QByteArray& b, std::uint32_t v) {
    put16(b, std::uint16_t(v));
    put16(b, std::uint16_t(v >> 16));
  }

  // The fields shared by the local header (from its version on) and the directory record.
  static void putCommon(QByteArray& b, std::uint16_t method, std::uint32_t crc,
                        const QByteArray& stored, const QByteArray& raw, const QByteArray& name) {
    put16(b, 20);  // version needed
    put16(b, 0);   // flags
    put16(b, method);
    put16(b, TIME);
    put16(b, DATE);
    put32(b, crc);
    // The stored size comes first, then the original size; for entries that are not deflated the
    // two are equal.
    put32(b, std::uint32_t(stored.size()));
    put32(b, std::uint32_t(raw.size()));
    put16(b, std::uint16_t(name.size()));
    put16(b, 0);  // extra field
  }

  void addEntry(const QByteArray& name, const QByteArray& raw, const QByteArray& stored,
                std::uint32_t crc, std::uint16_t method, std::uint32_t attributes) {
    // The offset of the local header has to be taken before anything is written, as the directory
    // record points back to it. Each entry grows _out and _central together, so both list the
    // entries in the same order.
    const auto offset = std::uint32_t(_out.size());
    put32(_out, 0x04034B50);
    putCommon(_out, method, crc, stored, raw, name);
    _out += name;
    _out += stored;

    put32(_central, 0x02014B50);
    put16(_central, 20);  // made by
    putCommon(_central, method, crc, stored, raw, name);
    put16(_central, 0);  // comment
    put16(_central, 0);  // disk
    put16(_central, 0);  // internal attributes
    put32(_central, attributes);
    put32(_central, offset);
    _central += name;
    ++_count;
  }

  QByteArray _out;
  QByteArray _central;
  // Written as a 16-bit field, which limits the archive to 65535 entries.
  std::uint16_t _count = 0;
};

const char README[] =
    "NIGHT TRAIN, volume 1\n"
    "A sample comic drawn by the reader's own page generator.\n"
    "Pages are in pages/, named in reading order.\n";

bool writeFile(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
  // leaves an existing file untouched.
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTDIR\n");
    return 2;
  }
  // The platform has to be chosen before the application object is made; a value set by the user
  // is kept. The application object is needed for drawing text with fonts.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  const QString folder = outDir + "/folder";
  // Deletes everything in OUTDIR/folder, not only pages made by this tool.
  QDir(folder).removeRecursively();  // no pages left over from an older run
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "make_sample: cannot create %s\n", qPrintable(folder));
    return 1;
  }

  using L = std::vector<QRect>;
  const std::vector<SamplePage> pages = {
      {1, {}, "jpg"},
      {2,
       [] {
         return rowLayout({1, 1}, {{1, 1}, {1, 1}});
       },
       "jpg"},
      {3, [] { return tallPanelLayout(true); }, "png"},
      {4, [] { return tallPanelLayout(false); }, "jpg"},
      {5,
       [] {
         return rowLayout({1}, {{1, 1, 1}});
       },
       "webp"},
      {6, yonkomaLayout, "png"},
      {7,
       [] {
         return rowLayout({1, 0.8, 1}, {{1, 1}, {1}, {1, 1, 1}});
       },
       "jpg"},
      {8, [] { return L{INNER}; }, "jpg"},
      {9,
       [] {
         return rowLayout({1.2, 1}, {{2, 1}, {1, 1}});
       },
       "png", true},
      {10,
       [] {
         return rowLayout({0.7, 1, 1}, {{1}, {1.4, 1}, {1, 1, 1}});
       },
       "jpg"},
      {11, stackedBesideBigLayout, "webp"},
      {12,
       [] {
         return rowLayout({1, 1, 1}, {{1, 1.5}, {1}, {1.5, 1}});
       },
       "jpg"},
      {13, [] { return L{INNER.adjusted(130, 240, -130, -240)}; }, "png"},
  };
  constexpr int DEFLATED_PAGE = 2;  // the one deflated entry; all others are stored

  ZipWriter zip;
  zip.addFile("readme.txt", README, false);
  zip.addDirectory("pages/");
  for (const SamplePage& sample : pages) {
    QImage image = sample.number == 1                   ? drawCover()
                   : sample.number == int(pages.size()) ? drawEnd(sample)
                                                        : drawPanels(sample);
    const QByteArray bytes = encode(image, sample.format);
    // Zero padding to three digits makes name order equal reading order: page 7 becomes 007.jpg.
    // The format doubles as the file extension.
    const QString name = QString("%1.%2").arg(sample.number, 3, 10, QChar('0')).arg(sample.format);
    if (!writeFile(folder + "/" + name, bytes)) {
      std::fprintf(stderr, "make_sample: cannot write %s\n", qPrintable(name));
      return 1;
    }
    // The archive gets the very bytes written to the folder, so both forms of the comic hold the
    // same pages.
    zip.addFile(("pages/" + name).toUtf8(), bytes, sample.number == DEFLATED_PAGE);
  }
  if (!writeFile(outDir + "/sample.cbz", zip.finish())) {
    std::fprintf(stderr, "make_sample: cannot write sample.cbz\n");
    return 1;
  }
  return 0;
}
