#include "formats/FrameScale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace paxu {

namespace {

// (a * (256 - f) + b * f + 128) / 256 per channel, two channels at a time; f in 0..256.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
  const std::uint32_t g = 256 - f;
  const std::uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f + 0x800080) >> 8) & 0xFF00FF;
  const std::uint32_t ag =
      (((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f + 0x800080) & 0xFF00FF00;
  return rb | ag;
}

#if defined(__SSE2__)
// The same on 16-bit lanes: the products stay below 2^16 (255 * 256 + 128).
inline __m128i mix16(__m128i a, __m128i b, __m128i f, __m128i g) {
  const __m128i half = _mm_set1_epi16(128);
  return _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, g), _mm_mullo_epi16(b, f)), half), 8);
}
#endif

// out = mix(a, b, f), then mixed over what out holds by alpha (256: replaced); from column c.
void mixRowsFrom(int c, const std::uint32_t* a, const std::uint32_t* b, int f, std::uint32_t* out,
                 int n, int alpha) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i vf = _mm_set1_epi16(short(f)), vg = _mm_set1_epi16(short(256 - f));
  const __m128i va = _mm_set1_epi16(short(alpha)), vna = _mm_set1_epi16(short(256 - alpha));
  const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
  for (; c + 4 <= n; c += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
    __m128i lo = mix16(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero), vf, vg);
    __m128i hi = mix16(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero), vf, vg);
    __m128i* o = reinterpret_cast<__m128i*>(out + c);
    if (alpha < 256) {
      const __m128i d = _mm_loadu_si128(o);
      lo = mix16(_mm_unpacklo_epi8(d, zero), lo, va, vna);
      hi = mix16(_mm_unpackhi_epi8(d, zero), hi, va, vna);
    }
    _mm_storeu_si128(o, _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
#endif
  for (; c < n; ++c) {
    std::uint32_t v = mix(a[c], b[c], std::uint32_t(f));
    if (alpha < 256) v = mix(out[c], v, std::uint32_t(alpha));
    out[c] = v | 0xFF000000u;
  }
}

#if defined(__x86_64__)
#define PAXU_FRAME_AVX2 1
// A weight f of 0..256 for _mm256_mulhrs_epi16: (x * (f << 7) + 2^14) >> 15 is
// floor((x * f + 128) / 256), so a + mulhrs(b - a, w) equals (a * (256 - f) + b * f + 128) >> 8
// exactly. 256 itself does not fit; 32767 gives x back for every |x| < 2^14.
inline short rounding(int f) { return short(f >= 256 ? 32767 : f << 7); }

// The same as mixRowsFrom, eight pixels at a time, on processors that have AVX2.
__attribute__((target("avx2"))) void mixRowsAvx2(const std::uint32_t* a, const std::uint32_t* b,
                                                 int f, std::uint32_t* out, int n, int alpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i vf = _mm256_set1_epi16(rounding(f)), va = _mm256_set1_epi16(rounding(alpha));
  const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
#define PAXU_LERP(x, y, w) _mm256_add_epi16(x, _mm256_mulhrs_epi16(_mm256_sub_epi16(y, x), w))
  int c = 0;
  // One row mixed with itself (a frame kept whole, laid over the target) is that row.
  if (a == b && alpha < 256) {
    for (; c + 8 <= n; c += 8) {
      const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c));
      __m256i* o = reinterpret_cast<__m256i*>(out + c);
      const __m256i d = _mm256_loadu_si256(o);
      const __m256i lo =
          PAXU_LERP(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(pa, zero), va);
      const __m256i hi =
          PAXU_LERP(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(pa, zero), va);
      _mm256_storeu_si256(o, _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
  }
  for (; c + 8 <= n; c += 8) {
    const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + c));
    const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + c));
    __m256i lo = PAXU_LERP(_mm256_unpacklo_epi8(pa, zero), _mm256_unpacklo_epi8(pb, zero), vf);
    __m256i hi = PAXU_LERP(_mm256_unpackhi_epi8(pa, zero), _mm256_unpackhi_epi8(pb, zero), vf);
    __m256i* o = reinterpret_cast<__m256i*>(out + c);
    if (alpha < 256) {
      const __m256i d = _mm256_loadu_si256(o);
      lo = PAXU_LERP(_mm256_unpacklo_epi8(d, zero), lo, va);
      hi = PAXU_LERP(_mm256_unpackhi_epi8(d, zero), hi, va);
    }
    _mm256_storeu_si256(o, _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
  }
  mixRowsFrom(c, a, b, f, out, n, alpha);
}

// One source row resampled to the destination columns, eight at a time. `lanes` holds each
// group of eight columns' rounding weights in the order the byte unpacking leaves the pixels:
// columns 0, 1, 4, 5 then 2, 3, 6, 7, four channels each. Returns the columns done.
// `window` holds each column's first tap less the group's first, for the groups that
// `near` marks: those whose taps all lie within nine neighbouring source pixels (an enlarging
// draw), which two loads and two lane permutations fetch at once.
__attribute__((target("avx2"))) int resampleRowAvx2(const std::uint32_t* in, const int* a,
                                                    const std::int16_t* lanes,
                                                    const std::int32_t* window,
                                                    const std::uint8_t* near, std::uint32_t* out,
                                                    int n, int c) {
  const __m256i zero = _mm256_setzero_si256();
  auto four = [&](int k, __m128i& first, __m128i& second) {
    // Each column's pair of neighbours, then the first taps together and the second ones.
    const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + a[k]));
    const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + a[k + 1]));
    const __m128i p2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + a[k + 2]));
    const __m128i p3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + a[k + 3]));
    const __m128i t01 = _mm_unpacklo_epi32(p0, p1), t23 = _mm_unpacklo_epi32(p2, p3);
    first = _mm_unpacklo_epi64(t01, t23);
    second = _mm_unpackhi_epi64(t01, t23);
  };
  for (; c + 8 <= n; c += 8) {
    __m256i p, q;
    if (near[c / 8]) {
      const __m256i idx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + c));
      p = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + a[c])), idx);
      q = _mm256_permutevar8x32_epi32(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + a[c] + 1)), idx);
    } else {
      __m128i f0, s0, f1, s1;
      four(c, f0, s0);
      four(c + 4, f1, s1);
      p = _mm256_set_m128i(f1, f0);
      q = _mm256_set_m128i(s1, s0);
    }
    const __m256i wlo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + c * 4));
    const __m256i whi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + c * 4 + 16));
    const __m256i lo = PAXU_LERP(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(q, zero), wlo);
    const __m256i hi = PAXU_LERP(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(q, zero), whi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_packus_epi16(lo, hi));
  }
#undef PAXU_LERP
  return c;
}

std::atomic<int> g_widest{int(FrameSimd::Avx512)};

bool hasAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && g_widest.load(std::memory_order_relaxed) >= int(FrameSimd::Avx2);
}

// AVX-512 with byte and word instructions: sixteen pixels at a time, the same arithmetic.
bool hasAvx512() {
  static const bool avx512 =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return avx512 && g_widest.load(std::memory_order_relaxed) >= int(FrameSimd::Avx512);
}

#define PAXU_LERP512(x, y, w) _mm512_add_epi16(x, _mm512_mulhrs_epi16(_mm512_sub_epi16(y, x), w))

// mixRowsAvx2 sixteen pixels at a time; what is left over goes to it.
__attribute__((target("avx512f,avx512bw,avx2"))) void mixRowsAvx512(const std::uint32_t* a,
                                                                    const std::uint32_t* b, int f,
                                                                    std::uint32_t* out, int n,
                                                                    int alpha) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i vf = _mm512_set1_epi16(rounding(f)), va = _mm512_set1_epi16(rounding(alpha));
  const __m512i opaque = _mm512_set1_epi32(int(0xFF000000u));
  // The target's pixels up to a 64-byte boundary first: a whole cache line at each store (and
  // each load of what a fade mixes over) costs less than one split over two.
  int c = std::min(n, int((64 - (reinterpret_cast<std::uintptr_t>(out) & 63)) & 63) / 4);
  if (c > 0) mixRowsAvx2(a, b, f, out, c, alpha);
  if (a == b && alpha < 256) {
    for (; c + 16 <= n; c += 16) {
      const __m512i pa = _mm512_loadu_si512(a + c);
      const __m512i d = _mm512_loadu_si512(out + c);
      const __m512i lo =
          PAXU_LERP512(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(pa, zero), va);
      const __m512i hi =
          PAXU_LERP512(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(pa, zero), va);
      _mm512_storeu_si512(out + c, _mm512_or_si512(_mm512_packus_epi16(lo, hi), opaque));
    }
  } else {
    for (; c + 16 <= n; c += 16) {
      const __m512i pa = _mm512_loadu_si512(a + c);
      const __m512i pb = _mm512_loadu_si512(b + c);
      __m512i lo = PAXU_LERP512(_mm512_unpacklo_epi8(pa, zero), _mm512_unpacklo_epi8(pb, zero), vf);
      __m512i hi = PAXU_LERP512(_mm512_unpackhi_epi8(pa, zero), _mm512_unpackhi_epi8(pb, zero), vf);
      if (alpha < 256) {
        const __m512i d = _mm512_loadu_si512(out + c);
        lo = PAXU_LERP512(_mm512_unpacklo_epi8(d, zero), lo, va);
        hi = PAXU_LERP512(_mm512_unpackhi_epi8(d, zero), hi, va);
      }
      _mm512_storeu_si512(out + c, _mm512_or_si512(_mm512_packus_epi16(lo, hi), opaque));
    }
  }
  if (c < n) mixRowsAvx2(a + c, b + c, f, out + c, n - c, alpha);
}

// The enlarging groups of sixteen columns (those `near` marks: all taps within seventeen
// neighbouring source pixels), sixteen columns at a time; stops at the first other group and
// returns the columns done. `lanes` holds each group's rounding weights in the order the byte
// unpacking leaves the pixels (columns 0, 1, 4, 5, 8, 9, 12, 13 then the others).
__attribute__((target("avx512f,avx512bw"))) int resampleRowAvx512(
    const std::uint32_t* in, const int* a, const std::int16_t* lanes, const std::int32_t* window,
    const std::uint8_t* near, std::uint32_t* out, int n) {
  const __m512i zero = _mm512_setzero_si512();
  int c = 0;
  for (; c + 16 <= n && near[c / 16]; c += 16) {
    const __m512i idx = _mm512_loadu_si512(window + c);
    // (The masked form: the plain one starts from an undefined register, which GCC 12 takes
    // for an uninitialised read.)
    const __m512i p = _mm512_maskz_permutexvar_epi32(0xFFFF, idx, _mm512_loadu_si512(in + a[c]));
    const __m512i q =
        _mm512_maskz_permutexvar_epi32(0xFFFF, idx, _mm512_loadu_si512(in + a[c] + 1));
    const __m512i wlo = _mm512_loadu_si512(lanes + c * 4);
    const __m512i whi = _mm512_loadu_si512(lanes + c * 4 + 32);
    const __m512i lo =
        PAXU_LERP512(_mm512_unpacklo_epi8(p, zero), _mm512_unpacklo_epi8(q, zero), wlo);
    const __m512i hi =
        PAXU_LERP512(_mm512_unpackhi_epi8(p, zero), _mm512_unpackhi_epi8(q, zero), whi);
    _mm512_storeu_si512(out + c, _mm512_packus_epi16(lo, hi));
  }
  return c;
}
#undef PAXU_LERP512
#endif

void mixRows(const std::uint32_t* a, const std::uint32_t* b, int f, std::uint32_t* out, int n,
             int alpha) {
#if PAXU_FRAME_AVX2
  if (hasAvx512()) {
    mixRowsAvx512(a, b, f, out, n, alpha);
    return;
  }
  if (hasAvx2()) {
    mixRowsAvx2(a, b, f, out, n, alpha);
    return;
  }
#endif
  mixRowsFrom(0, a, b, f, out, n, alpha);
}

// The two source taps of each destination index along one axis and the weight of the second
// (0..256). The first tap is never the last source index (with the weight 256 there), so the
// pair is always two neighbouring pixels of the row.
struct Taps {
  std::vector<int> first;
  std::vector<std::uint16_t> weight;
  void plan(int begin, int end, double scale, double offset, int srcLen) {
    const int n = end - begin;
    first.resize(std::size_t(n));
    weight.resize(std::size_t(n));
    for (int k = 0; k < n; ++k) {
      const double u = (begin + k + 0.5 - offset) / scale - 0.5;
      const double fl = std::floor(u);
      int i = int(fl);
      int f = int(std::lround((u - fl) * 256));
      if (i < 0) {
        i = 0;
        f = 0;
      } else if (i >= srcLen - 1) {
        i = std::max(srcLen - 2, 0);
        f = srcLen > 1 ? 256 : 0;
      }
      first[k] = i;
      weight[k] = std::uint16_t(f);
    }
  }
};

// The columns' weights as 16-bit lanes, the first tap's four channels then the second's; and
// for the AVX2 road, the rounding weights of each group of eight columns.
struct ColumnWeights {
  std::vector<std::uint16_t> lanes;
  std::vector<std::int16_t> rounding;
  std::vector<std::int32_t> window;
  std::vector<std::uint8_t> near;
  // The same for groups of sixteen columns, on the AVX-512 road.
  std::vector<std::int16_t> rounding16;
  std::vector<std::int32_t> window16;
  std::vector<std::uint8_t> near16;
  void plan(const Taps& cols, int srcLen) {
    const std::size_t n = cols.weight.size();
    lanes.resize(n * 8);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint16_t f = cols.weight[k], g = std::uint16_t(256 - f);
      for (int c = 0; c < 4; ++c) {
        lanes[k * 8 + c] = g;
        lanes[k * 8 + 4 + c] = f;
      }
    }
#if PAXU_FRAME_AVX2
    if (!hasAvx2()) return;
    rounding.resize(n / 8 * 32);
    static constexpr int order[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (std::size_t g = 0; g + 8 <= n; g += 8)
      for (int slot = 0; slot < 8; ++slot)
        for (int c = 0; c < 4; ++c)
          rounding[g * 4 + std::size_t(slot) * 4 + std::size_t(c)] =
              paxu::rounding(cols.weight[g + std::size_t(order[slot])]);
    window.resize(n / 8 * 8);
    near.resize(n / 8);
    for (std::size_t g = 0; g + 8 <= n; g += 8) {
      const int base = cols.first[g];
      // Both loads of eight pixels, from base and from base + 1, stay inside the row.
      near[g / 8] = cols.first[g + 7] - base <= 7 && base + 9 <= srcLen;
      for (std::size_t k = 0; k < 8; ++k) window[g + k] = cols.first[g + k] - base;
    }
    if (!hasAvx512()) return;
    rounding16.resize(n / 16 * 64);
    static constexpr int order16[16] = {0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15};
    window16.resize(n / 16 * 16);
    near16.resize(n / 16);
    for (std::size_t g = 0; g + 16 <= n; g += 16) {
      for (int slot = 0; slot < 16; ++slot)
        for (int c = 0; c < 4; ++c)
          rounding16[g * 4 + std::size_t(slot) * 4 + std::size_t(c)] =
              paxu::rounding(cols.weight[g + std::size_t(order16[slot])]);
      const int base = cols.first[g];
      // Both loads of sixteen pixels, from base and from base + 1, stay inside the row.
      near16[g / 16] = cols.first[g + 15] - base <= 15 && base + 17 <= srcLen;
      for (std::size_t k = 0; k < 16; ++k) window16[g + k] = cols.first[g + k] - base;
    }
#endif
  }
};

// One source row resampled to the destination columns, remembered by its row index.
struct RowCache {
  std::vector<std::uint32_t> pixels;
  int row = -1;
};

void resampleRow(const std::uint32_t* in, int inLen, const Taps& cols, const ColumnWeights& w,
                 std::uint32_t* out) {
  const int n = int(cols.first.size());
  const int* a = cols.first.data();
  const std::uint16_t* f = cols.weight.data();
  int c = 0;
#if PAXU_FRAME_AVX2
  if (inLen >= 2 && hasAvx512())
    c = resampleRowAvx512(in, a, w.rounding16.data(), w.window16.data(), w.near16.data(), out, n);
  if (inLen >= 2 && hasAvx2())
    c = resampleRowAvx2(in, a, w.rounding.data(), w.window.data(), w.near.data(), out, n, c);
#endif
#if defined(__SSE2__)
  if (inLen >= 2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const std::uint16_t* lanes = w.lanes.data();
    auto two = [&](int k) {
      // Pixels k and k + 1: each its pair of neighbours, weighted, the pair's halves added.
      const __m128i p =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + a[k])), zero);
      const __m128i q =
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + a[k + 1])), zero);
      const __m128i pw =
          _mm_mullo_epi16(p, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + k * 8)));
      const __m128i qw = _mm_mullo_epi16(
          q, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + (k + 1) * 8)));
      const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(pw, qw), _mm_unpackhi_epi64(pw, qw));
      return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    for (; c + 4 <= n; c += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(two(c), two(c + 2)));
  }
#endif
  for (; c < n; ++c) out[c] = inLen < 2 ? in[0] : mix(in[a[c]], in[a[c] + 1], f[c]);
}

// Scratch kept from frame to frame: a move draws the same sizes over and over.
struct Scratch {
  Taps cols, rows;
  ColumnWeights weights;
  RowCache upper, lower;
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

bool usable(double v) { return std::isfinite(v) && v > 0; }

bool drawable(const PixelTarget& dst, const BitmapData& src, double sx, double sy, double tx,
              double ty) {
  return !src.disposed() && !src.transparent() && usable(sx) && usable(sy) && std::isfinite(tx) &&
         std::isfinite(ty) && dst.bits && dst.width > 0 && dst.height > 0;
}

int alphaOf(double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 256)); }

// The pixels of the clip that the mapped image covers, in doubles first: a layer far off the
// target must not overflow.
PixelBox coverBox(const PixelTarget& dst, PixelBox clip, const BitmapData& src, double sx,
                  double sy, double tx, double ty) {
  auto cover = [](double lo, double len, double scale, int limit, int c0, int c1) {
    const double a = std::floor(lo + 0.5), b = std::floor(lo + scale * len + 0.5);
    return std::make_pair(int(std::clamp(a, double(std::max(c0, 0)), double(std::min(c1, limit)))),
                          int(std::clamp(b, double(std::max(c0, 0)), double(std::min(c1, limit)))));
  };
  const auto [x0, x1] = cover(tx, src.width(), sx, dst.width, clip.x0, clip.x1);
  const auto [y0, y1] = cover(ty, src.height(), sy, dst.height, clip.y0, clip.y1);
  return {x0, y0, x1, y1};
}

}  // namespace

void setFrameSimdLimit(FrameSimd widest) {
#if PAXU_FRAME_AVX2
  g_widest.store(int(widest), std::memory_order_relaxed);
#else
  (void)widest;
#endif
}

bool drawScaledFrame(const PixelTarget& dst, PixelBox clip, const BitmapData& src, double sx,
                     double sy, double tx, double ty, double opacity) {
  if (!drawable(dst, src, sx, sy, tx, ty)) return false;
  const int alpha = alphaOf(opacity);
  if (alpha == 0) return true;
  const auto [x0, y0, x1, y1] = coverBox(dst, clip, src, sx, sy, tx, ty);
  if (x1 <= x0 || y1 <= y0) return true;

  Scratch& s = scratch();
  s.cols.plan(x0, x1, sx, tx, src.width());
  s.rows.plan(y0, y1, sy, ty, src.height());
  s.weights.plan(s.cols, src.width());
  const int n = x1 - x0;
  for (RowCache* r : {&s.upper, &s.lower}) {
    if (int(r->pixels.size()) < n) r->pixels.resize(std::size_t(n));
    r->row = -1;  // the columns may have changed since the last frame
  }
  // A destination row needs source rows j0 and j1; the next row needs the same ones or later
  // ones, so two resampled rows are enough and each is made once.
  auto rowFor = [&](int j, int keep) -> const std::uint32_t* {
    if (s.upper.row == j) return s.upper.pixels.data();
    if (s.lower.row == j) return s.lower.pixels.data();
    RowCache& victim = s.upper.row == keep ? s.lower : s.upper;
    resampleRow(src.row(j), src.width(), s.cols, s.weights, victim.pixels.data());
    victim.row = j;
    return victim.pixels.data();
  };
  for (int k = 0; k < y1 - y0; ++k) {
    const int j0 = s.rows.first[k], f = s.rows.weight[k];
    const int j1 = std::min(j0 + 1, src.height() - 1);
    const std::uint32_t* a = rowFor(j0, j1);
    const std::uint32_t* b = f != 0 ? rowFor(j1, j0) : a;
    mixRows(a, b, f, dst.bits + std::ptrdiff_t(y0 + k) * dst.stride + x0, n, alpha);
  }
  return true;
}

bool FadeFrame::draw(const PixelTarget& dst, PixelBox clip,
                     const std::shared_ptr<const BitmapData>& src, double sx, double sy, double tx,
                     double ty, double opacity) {
  if (!src || !drawable(dst, *src, sx, sy, tx, ty)) return false;
  const int alpha = alphaOf(opacity);
  const PixelBox box = coverBox(dst, clip, *src, sx, sy, tx, ty);
  const bool same = _src.lock() == src && _version == src->version() && _sx == sx && _sy == sy &&
                    _tx == tx && _ty == ty && _box.x0 == box.x0 && _box.y0 == box.y0 &&
                    _box.x1 == box.x1 && _box.y1 == box.y1;
  if (!same) {
    _src = src;
    _version = src->version();
    _sx = sx, _sy = sy, _tx = tx, _ty = ty;
    _box = box;
    _kept = false;
  }
  // Opaque, or a draw not seen before: scaled straight into the target.
  if (alpha == 256 || !same || box.empty())
    return drawScaledFrame(dst, clip, *src, sx, sy, tx, ty, opacity);
  const int w = box.x1 - box.x0, h = box.y1 - box.y0;
  if (!_kept) {
    _pixels.resize(std::size_t(w) * std::size_t(h));
    const PixelTarget kept{_pixels.data(), w, h, w};
    drawScaledFrame(kept, {0, 0, w, h}, *src, sx, sy, tx - box.x0, ty - box.y0, 1);
    _kept = true;
  }
  if (alpha == 0) return true;
  // Mixing a row with itself leaves it as it is; mixRows then lays it over the target exactly as
  // a draw at this opacity would.
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = _pixels.data() + std::size_t(y) * std::size_t(w);
    mixRows(row, row, 0, dst.bits + std::ptrdiff_t(box.y0 + y) * dst.stride + box.x0, w, alpha);
  }
  return true;
}

void FadeFrame::release() {
  _src.reset();
  _kept = false;
  std::vector<std::uint32_t>().swap(_pixels);
}

}  // namespace paxu
