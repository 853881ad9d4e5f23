#include "formats/MarginCrop.h"

#include <cstdlib>
#include <vector>

namespace paxu {

namespace {

// How a line reads from the outside in: margin white, margin black, a near-uniform grey (the
// soft edge between a scanner's black border and the white beyond it), or content.
enum class Line { Light, Dark, Edge, Content };

// The luminance of the whole image, read once; each side then walks its lines over it.
struct Lum {
  int w, h;
  std::vector<unsigned char> v;
  int at(int x, int y) const { return v[std::size_t(y) * w + x]; }
};

// Edge lines differ from their mean by no more than this.
constexpr int EDGE_SPREAD = 24;

template <typename At>
Line classify(int length, At at) {
  const int allowed = length / MarginCrop::STRAY_PER_LINE;
  int notLight = 0, notDark = 0;
  long sum = 0;
  for (int i = 0; i < length; ++i) {
    const int l = at(i);
    notLight += l < MarginCrop::LIGHT;
    notDark += l > MarginCrop::DARK;
    sum += l;
  }
  if (notLight <= allowed) return Line::Light;
  if (notDark <= allowed) return Line::Dark;
  const int mean = int(sum / length);
  int off = 0;
  for (int i = 0; i < length && off <= allowed; ++i) off += std::abs(at(i) - mean) > EDGE_SPREAD;
  return off <= allowed ? Line::Edge : Line::Content;
}

// A border's soft edge is a few lines wide at most, and only follows black.
constexpr int MAX_EDGE_LINES = 3;

// Walks lines from one side while they are margin: `line(i)` classifies the i-th from it.
// A walk that goes on from margin found before may begin on a border's soft edge.
template <typename L>
int walk(int count, bool goesOn, L line) {
  int i = 0, edge = 0;
  Line last = goesOn ? Line::Dark : Line::Content;
  while (i < count) {
    const Line l = line(i);
    if (l == Line::Content) break;
    if (l == Line::Edge) {
      if ((last != Line::Dark && last != Line::Edge) || edge == MAX_EDGE_LINES) break;
      ++edge;
    } else {
      edge = 0;
    }
    last = l;
    ++i;
  }
  // Edge lines that lead to content are the art's own soft edge, not margin.
  while (i > 0 && edge > 0 && last == Line::Edge) --i, --edge;
  return i;
}

}  // namespace

std::optional<Rectangle> MarginCrop::contentBox(const BitmapData& image) {
  const int w = image.width(), h = image.height();
  if (w < 3 || h < 3) return std::nullopt;
  Lum t{w, h, std::vector<unsigned char>(std::size_t(w) * h)};
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = image.row(y);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = row[x];
      t.v[std::size_t(y) * w + x] =
          (((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 150 + (c & 0xFF) * 29) >> 8;
    }
  }
  auto row = [&](int y, int left, int right) {
    return classify(right - left, [&](int i) { return t.at(left + i, y); });
  };
  auto column = [&](int x, int top, int bottom) {
    return classify(bottom - top, [&](int i) { return t.at(x, top + i); });
  };
  // Each side is judged between the margins found so far on the sides across it, so that a
  // border around the whole page does not hide the white margin inside it.
  int top = 0, bottom = h, left = 0, right = w;
  for (bool moved = true; moved;) {
    const int was = top + (h - bottom) + left + (w - right);
    top += walk(bottom - top, top > 0, [&](int i) { return row(top + i, left, right); });
    if (top >= bottom) return std::nullopt;  // a blank or black page has no content box
    bottom -=
        walk(bottom - top, bottom < h, [&](int i) { return row(bottom - 1 - i, left, right); });
    left += walk(right - left, left > 0, [&](int i) { return column(left + i, top, bottom); });
    right -=
        walk(right - left, right < w, [&](int i) { return column(right - 1 - i, top, bottom); });
    moved = top + (h - bottom) + left + (w - right) != was;
  }
  // One line of margin stays, so the smoothed edge of the art is not cut.
  top = std::max(0, top - 1);
  bottom = std::min(h, bottom + 1);
  left = std::max(0, left - 1);
  right = std::min(w, right + 1);
  if (right - left < MIN_CONTENT_SHARE * w) left = 0, right = w;
  if (bottom - top < MIN_CONTENT_SHARE * h) top = 0, bottom = h;
  if (left == 0 && top == 0 && right == w && bottom == h) return std::nullopt;
  return Rectangle{double(left), double(top), double(right - left), double(bottom - top)};
}

}  // namespace paxu
