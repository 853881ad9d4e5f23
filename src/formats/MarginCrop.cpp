#include "formats/MarginCrop.h"

#include <vector>

namespace paxu {

namespace {

enum class Tone : unsigned char { Light, Dark, Other };

Tone toneOf(std::uint32_t argb) {
  const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  const int lum = (r * 77 + g * 150 + b * 29) >> 8;
  if (lum >= MarginCrop::LIGHT) return Tone::Light;
  if (lum <= MarginCrop::DARK) return Tone::Dark;
  return Tone::Other;
}

// The tones of the whole image, read once; each side then walks its lines over them.
struct Tones {
  int w, h;
  std::vector<Tone> t;
  Tone at(int x, int y) const { return t[std::size_t(y) * w + x]; }
};

// A line is margin when all but a few of its pixels are light, or all but a few dark.
template <typename At>
bool marginLine(int length, At at) {
  const int allowed = length / MarginCrop::STRAY_PER_LINE;
  int notLight = 0, notDark = 0;
  for (int i = 0; i < length; ++i) {
    const Tone tone = at(i);
    notLight += tone != Tone::Light;
    notDark += tone != Tone::Dark;
    if (notLight > allowed && notDark > allowed) return false;
  }
  return true;
}

bool marginRow(const Tones& t, int y, int left, int right) {
  return marginLine(right - left, [&](int i) { return t.at(left + i, y); });
}
bool marginColumn(const Tones& t, int x, int top, int bottom) {
  return marginLine(bottom - top, [&](int i) { return t.at(x, top + i); });
}

}  // namespace

std::optional<Rectangle> MarginCrop::contentBox(const BitmapData& image) {
  const int w = image.width(), h = image.height();
  if (w < 3 || h < 3) return std::nullopt;
  Tones t{w, h, std::vector<Tone>(std::size_t(w) * h)};
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = image.row(y);
    for (int x = 0; x < w; ++x) t.t[std::size_t(y) * w + x] = toneOf(row[x]);
  }
  // Each side is judged between the margins found so far on the sides across it, so that a
  // border around the whole page does not hide the white margin inside it.
  int top = 0, bottom = h, left = 0, right = w;
  for (bool moved = true; moved;) {
    const int was = top + (h - bottom) + left + (w - right);
    while (top < bottom && marginRow(t, top, left, right)) ++top;
    if (top == bottom) return std::nullopt;  // a blank or black page has no content box
    while (bottom > top && marginRow(t, bottom - 1, left, right)) --bottom;
    while (left < right && marginColumn(t, left, top, bottom)) ++left;
    while (right > left && marginColumn(t, right - 1, top, bottom)) --right;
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
