#pragma once
// Reading the red channel straight from bitmap rows, for the profile loops.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/BitmapData.h"

namespace paxu::pixelspan {

inline std::uint32_t red(std::uint32_t argb) { return (argb >> 16) & 0xFF; }

// Truncates toward zero and keeps the value in int range, so that far-off rectangles
// clip instead of overflowing.
inline int truncate(double v) {
  if (std::isnan(v)) return 0;
  constexpr double lo = std::numeric_limits<int>::min() / 2;
  constexpr double hi = std::numeric_limits<int>::max() / 2;
  return int(std::trunc(std::clamp(v, lo, hi)));
}

// Half-open range [begin, end) of a run [start, start + length) that lies inside [0, limit).
struct Span {
  int begin = 0;
  int end = 0;
  bool empty() const { return end <= begin; }
};

inline Span clip(int start, int length, int limit) {
  return {std::clamp(start, 0, limit), std::clamp(start + std::max(length, 0), 0, limit)};
}

inline std::uint64_t rowRedSum(const std::uint32_t* row, int begin, int end) {
  // 32-bit partial sums vectorise well; a chunk of 2^24 pixels cannot overflow them.
  constexpr int CHUNK = 1 << 24;
  std::uint64_t total = 0;
  for (int start = begin; start < end; start += CHUNK) {
    int stop = std::min(end, start + CHUNK);
    std::uint32_t sum = 0;
    for (int c = start; c < stop; ++c) sum += red(row[c]);
    total += sum;
  }
  return total;
}

}  // namespace paxu::pixelspan
