#pragma once
// Reading the red channel straight from bitmap rows, for the profile loops.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/BitmapData.h"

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

// Sum of the red channel of row[begin..end).
inline std::uint64_t rowRedSum(const std::uint32_t* row, int begin, int end) {
  std::uint64_t total = 0;
  int c = begin;
#if defined(__SSE2__)
  // Keep only the red byte of each pixel and let the byte-sum instruction add them up.
  const __m128i mask = _mm_set1_epi32(0x00FF0000);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc0 = zero, acc1 = zero;
  for (; c + 8 <= end; c += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c + 4));
    acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(_mm_and_si128(a, mask), zero));
    acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(_mm_and_si128(b, mask), zero));
  }
  __m128i acc = _mm_add_epi64(acc0, acc1);
  total = std::uint64_t(_mm_cvtsi128_si64(acc)) +
          std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
  for (; c < end; ++c) total += red(row[c]);
  return total;
}

// acc[k] += red(row[k]) for k in [0, n).
inline void addRowReds(const std::uint32_t* row, std::uint32_t* acc, int n) {
  int c = 0;
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi32(0xFF);
  for (; c + 4 <= n; c += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
    __m128i reds = _mm_and_si128(_mm_srli_epi32(v, 16), mask);
    __m128i* dst = reinterpret_cast<__m128i*>(acc + c);
    _mm_storeu_si128(dst, _mm_add_epi32(_mm_loadu_si128(dst), reds));
  }
#endif
  for (; c < n; ++c) acc[c] += red(row[c]);
}

}  // namespace paxu::pixelspan
