#pragma once
// Pages drawn for the detection tests: black panel borders on white, at analysis size.
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

inline void PrintTo(const Rectangle& r, std::ostream* os) {
  *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

}  // namespace paxu

namespace paxu::test {

inline constexpr std::uint32_t BLACK = 0xFF000000;
inline constexpr std::uint32_t WHITE = 0xFFFFFFFF;

class TestPage {
 public:
  explicit TestPage(int width = 280, int height = 400)
      : _bitmap(std::make_shared<BitmapData>(width, height, false, WHITE)) {}

  // A panel outline drawn inside rect, border pixels thick.
  TestPage& frame(const Rectangle& rect, int border = 2) {
    _bitmap->fillRect({rect.x, rect.y, rect.width, double(border)}, BLACK);
    _bitmap->fillRect({rect.x, rect.bottom() - border, rect.width, double(border)}, BLACK);
    _bitmap->fillRect({rect.x, rect.y, double(border), rect.height}, BLACK);
    _bitmap->fillRect({rect.right() - border, rect.y, double(border), rect.height}, BLACK);
    _panels.push_back(rect);
    return *this;
  }
  TestPage& frames(const std::vector<Rectangle>& rects, int border = 2) {
    for (const Rectangle& r : rects) frame(r, border);
    return *this;
  }
  TestPage& fill(const Rectangle& rect, std::uint32_t argb) {
    _bitmap->fillRect(rect, argb);
    return *this;
  }
  // Every other pixel black, in a checkerboard: the same mean in every row and column.
  TestPage& checker(const Rectangle& rect) {
    for (int y = int(rect.y); y < int(rect.bottom()); ++y)
      for (int x = int(rect.x); x < int(rect.right()); ++x)
        if ((x + y) % 2 == 0) _bitmap->setPixel32(x, y, BLACK);
    return *this;
  }

  const BitmapData& bitmap() const { return *_bitmap; }
  const std::vector<Rectangle>& panels() const { return _panels; }

 private:
  std::shared_ptr<BitmapData> _bitmap;
  std::vector<Rectangle> _panels;
};

}  // namespace paxu::test
