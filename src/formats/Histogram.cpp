/*
 * Averages the red channel over the columns, the rows or the whole of a rectangle. The rectangle
 * is cut to the bitmap before pixels are read, but the sums are divided by the uncut size, which
 * is what makes outside pixels count as black.
 */
#include "formats/Histogram.h"

#include <cstdint>

#include "formats/PixelSpan.h"

namespace paxu {

using pixelspan::clip;
using pixelspan::truncate;

std::vector<double> Histogram::countGray(const BitmapData& bitmap, std::string_view direction,
                                         const Rectangle& rect) {
  int x = truncate(rect.x), y = truncate(rect.y);
  int w = truncate(rect.width), h = truncate(rect.height);
  if (direction == HORI) return columnMeans(bitmap, x, y, w, h);
  if (direction == VERT) return rowMeans(bitmap, x, y, w, h);
  return {};
}

std::vector<double> Histogram::columnMeans(const BitmapData& bitmap, int x, int y, int w, int h) {
  if (w <= 0) return {};
  auto cols = clip(x, w, bitmap.width());
  auto rows = clip(y, h, bitmap.height());
  // Row by row into per-column sums: reads the bitmap in memory order. A column of at most
  // 2^24 rows fits 32-bit sums, which is every bitmap MAX_PIXELS allows but a one-pixel-wide one.
  std::vector<std::uint64_t> sums(std::size_t(w), 0);
  // With no column inside the bitmap there is nothing to add, so the row loop is emptied as well.
  if (cols.empty()) rows.end = rows.begin;
  std::vector<std::uint32_t> partial(std::size_t(w), 0);
  constexpr int CHUNK = 1 << 24;
  // Shifts the sums to the first column present: with x = -3, bitmap column 0 adds to partial[3].
  std::uint32_t* acc = partial.data() + (cols.empty() ? 0 : cols.begin - x);
  for (int chunkStart = rows.begin; chunkStart < rows.end; chunkStart += CHUNK) {
    int chunkEnd = std::min(rows.end, chunkStart + CHUNK);
    // The 32-bit sums restart for each chunk, having been added to the 64-bit ones: 2^24 * 255 is
    // still below 2^32.
    std::fill(partial.begin(), partial.end(), 0);
    for (int r = chunkStart; r < chunkEnd; ++r)
      pixelspan::addRowReds(bitmap.row(r) + cols.begin, acc, cols.end - cols.begin);
    for (int k = 0; k < w; ++k) sums[k] += partial[k];
  }
  std::vector<double> means(static_cast<std::size_t>(w));
  for (int k = 0; k < w; ++k) means[k] = double(sums[k]) / h;
  return means;
}

std::vector<double> Histogram::rowMeans(const BitmapData& bitmap, int x, int y, int w, int h) {
  if (h <= 0) return {};
  auto cols = clip(x, w, bitmap.width());
  std::vector<double> means(std::size_t(h), 0.0);
  for (int k = 0; k < h; ++k) {
    int r = y + k;
    std::uint64_t sum = 0;
    // A row outside the bitmap keeps sum 0, so the result has h values whatever the overlap.
    if (r >= 0 && r < bitmap.height() && !cols.empty())
      sum = pixelspan::rowRedSum(bitmap.row(r), cols.begin, cols.end);
    means[k] = double(sum) / w;
  }
  return means;
}

double Histogram::countGrayRatio(const BitmapData& bitmap, const Rectangle& rect) {
  // Truncates both edges, not the width as countGray does: x = 0.6 and width = 1.6 cover columns 0
  // and 1 here, but only column 0 there. The divisor below stays the untruncated area.
  int x0 = truncate(rect.x), x1 = truncate(rect.x + rect.width);
  int y0 = truncate(rect.y), y1 = truncate(rect.y + rect.height);
  auto cols = clip(x0, x1 - x0, bitmap.width());
  auto rows = clip(y0, y1 - y0, bitmap.height());
  std::uint64_t sum = 0;
  if (!cols.empty())
    for (int r = rows.begin; r < rows.end; ++r)
      sum += pixelspan::rowRedSum(bitmap.row(r), cols.begin, cols.end);
  return double(sum) / (rect.width * rect.height) / 255;
}

}  // namespace paxu
