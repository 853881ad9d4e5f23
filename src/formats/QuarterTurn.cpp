/*
 * Copies each source pixel to its turned place in a new bitmap, walking the source tile by tile.
 * normalTurns first brings the count to 0 to 3, so the last branch of the loop can only mean three
 * turns.
 */
#include "formats/QuarterTurn.h"

#include <algorithm>

#include "formats/PageLayout.h"

namespace paxu {

BitmapDataPtr turnedByQuarters(const BitmapData& src, int turns) {
  turns = normalTurns(turns);
  const int w = src.width(), h = src.height();
  if (turns == 0) return src.clone();
  const bool across = turns % 2 == 1;
  // The loop below writes every pixel of out exactly once, so nothing has to be filled beforehand.
  BitmapDataPtr out =
      BitmapData::createUninitialized(across ? h : w, across ? w : h, src.transparent());
  const std::uint32_t* in = src.data();
  std::uint32_t* o = out->data();
  const int ow = out->width();
  // In tiles, so that the rows read and the columns written both stay in the cache.
  constexpr int TILE = 64;
  for (int ty = 0; ty < h; ty += TILE)
    for (int tx = 0; tx < w; tx += TILE) {
      const int yEnd = std::min(h, ty + TILE), xEnd = std::min(w, tx + TILE);
      for (int y = ty; y < yEnd; ++y) {
        const std::uint32_t* row = in + std::size_t(y) * w;
        for (int x = tx; x < xEnd; ++x) {
          int nx, ny;
          // With one turn, the pixel at x = 2, y = 0 of a 3 x 2 source lands at x = 1, y = 2 of
          // the 2 x 3 result.
          if (turns == 1) {
            nx = h - 1 - y;
            ny = x;
          } else if (turns == 2) {
            nx = w - 1 - x;
            ny = h - 1 - y;
          } else {
            nx = y;
            ny = w - 1 - x;
          }
          o[std::size_t(ny) * ow + nx] = row[x];
        }
      }
    }
  out->touch();
  if (src.knownOpaque()) out->setKnownOpaque();
  return out;
}

}  // namespace paxu
