/*
 * Filters bitmaps in two passes driven by tap tables: a table entry says which run of source
 * pixels feeds one destination pixel and with what fixed-point weights. AxisTaps builds the
 * tables, one entry per series of addTap calls closed by endPixel. Destination rows are split into
 * bands, and in each band a BandWorker mixes source rows vertically into a 16-bit row, filters
 * that row horizontally and stores the pixels. Colours are premultiplied on the way in and turned
 * back when stored. Filtering a bitmap into itself also needs copies of the rows that bands read
 * from one another, made before any band writes.
 */
#include "formats/SeparableResampler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "formats/Parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define PAXU_RESAMPLE_AVX2 1
#endif

namespace paxu {

static_assert(std::endian::native == std::endian::little,
              "the pixel loops read 0xAARRGGBB words as B, G, R, A bytes");

// ---------------------------------------------------------------------------------------------
// Tap tables

void AxisTaps::addTap(int sourceIndex, double weight) {
  // A stored entry is just a start and a run of weights, so the indices in it must be consecutive:
  // taps at 3 and 6 also store zeros for 4 and 5. A repeated index adds to its weight, which is
  // how clamped edge taps merge.
  if (!_pending.empty()) {
    const int last = _pending.back().first;
    if (sourceIndex == last) {
      _pending.back().second += weight;
      return;
    }
    if (sourceIndex < last) throw std::logic_error("filter taps must not go backwards");
    for (int i = last + 1; i < sourceIndex; ++i) _pending.emplace_back(i, 0.0);
  }
  _pending.emplace_back(sourceIndex, weight);
}

void AxisTaps::endPixel() {
  if (_pending.empty()) throw std::logic_error("filter entry without taps");
  double total = 0;
  std::size_t biggest = 0;
  for (std::size_t i = 0; i < _pending.size(); ++i) {
    total += _pending[i].second;
    if (std::abs(_pending[i].second) > std::abs(_pending[biggest].second)) biggest = i;
  }
  std::vector<int> w(_pending.size(), 0);
  if (total > 1e-12) {
    int sum = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      // With 14 fractional bits, weights 0.5, 1 and 1 total 2.5 and round to 3277, 6554 and 6554,
      // one more than 16384; the first of the strongest taps then drops to 6553.
      w[i] = int(std::lround(ONE * _pending[i].second / total));
      sum += w[i];
    }
    // Rounding leftovers go to the strongest tap so the entry sums to exactly ONE.
    w[biggest] += ONE - sum;
  } else {
    // Weights that cancel out cannot be normalised; the strongest tap alone then supplies the
    // pixel.
    w[biggest] = ONE;
  }
  // Zero weights at the ends would cost reads and hide unit entries. Both loops stop because the
  // weights sum to ONE, so at least one of them is not zero.
  std::size_t first = 0, last = w.size();
  while (w[first] == 0) ++first;
  while (w[last - 1] == 0) --last;

  const int start = _pending[first].first;
  const int count = int(last - first);
  if (_start.empty()) {
    _srcBegin = start;
    _srcEnd = start + count;
  } else {
    _srcBegin = std::min(_srcBegin, start);
    _srcEnd = std::max(_srcEnd, start + count);
  }
  _start.push_back(start);
  _count.push_back(count);
  _offset.push_back(int(_weights.size()));
  for (std::size_t i = first; i < last; ++i) _weights.push_back(std::int16_t(w[i]));
  // The vector passes read weights in pairs, so an odd run gets a zero partner; otherwise the next
  // entry's first weight would be applied. _count leaves this padding out.
  if (count % 2) _weights.push_back(0);
  _maxCount = std::max(_maxCount, count);
  _allUnit = _allUnit && count == 1 && w[first] == ONE;
  _pending.clear();
}

double AxisTaps::meanCount() const {
  if (_count.empty()) return 0;
  double sum = 0;
  for (int c : _count) sum += c;
  return sum / double(_count.size());
}

// ---------------------------------------------------------------------------------------------
// Compositing

namespace {

inline std::uint32_t channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

// Exact round(x / 255) for 0 <= x <= 255 * 255.
inline std::uint32_t div255(std::uint32_t x) {
  x += 128;
  return (x + (x >> 8)) >> 8;
}

}  // namespace

std::uint32_t premultiply(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  if (a == 255) return argb;
  if (a == 0) return 0;
  return (a << 24) | (div255(channel(argb, 16) * a) << 16) | (div255(channel(argb, 8) * a) << 8) |
         div255(channel(argb, 0) * a);
}

std::uint32_t unpremultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  // Alpha and colour are rounded separately when filtered, so a channel may exceed alpha; without
  // the min the quotient could pass 255 and spill into the next channel. Alpha 128 with channel
  // 100 gives 25564 / 128 = 199.
  auto c = [&](int shift) { return (std::min(channel(p, shift), a) * 255 + a / 2) / a; };
  return (a << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
}

// s is premultiplied; d and the result are not.
std::uint32_t sourceOverPremultiplied(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t sa = s >> 24;
  if (sa == 255) return s;
  if (sa == 0) return d;
  const std::uint32_t da = d >> 24;
  const std::uint32_t inv = 255 - sa;
  // Everything scaled by 255 * 255: alpha = sa + da (1 - sa), colour = (sc' + dc da (1 - sa)) /
  // alpha.
  const std::uint32_t na = sa * 255 + da * inv;
  auto c = [&](int shift) {
    // sa is at least 1 here, so na cannot be zero, and the sum stays within 255 * 65025, well
    // inside 32 bits. Source alpha 128 with channel 100 over an opaque 50 gives (6502500 + 1619250
    // + 32512) / 65025 = 125.
    const std::uint32_t nc = std::min(channel(s, shift), sa) * 65025 + channel(d, shift) * da * inv;
    return (nc + na / 2) / na;
  };
  return (((na + 127) / 255) << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
}

// ---------------------------------------------------------------------------------------------
// The engine

namespace {

// The column pass keeps 14 - MID_SHIFT = 6 fractional bits; the row pass removes the rest.
constexpr int MID_SHIFT = 8;
// Middle values carry 6 fractional bits and the weights 14, so 20 come off at the end: 200 is
// stored as 12800, times 16384 is 209715200, and shifted by 20 is 200 again.
constexpr int OUT_SHIFT = 14 + 14 - MID_SHIFT;
// Pixels of zeros after the column pass result, as far as a padded row filter reads.
constexpr int MID_PADDING = 8;

// The casts to 16 bits matter for negative weights: a sign-extended first weight would overwrite
// the second one in the upper half.
inline std::uint32_t weightPair(const std::int16_t* w) {
  return std::uint16_t(w[0]) | (std::uint32_t(std::uint16_t(w[1])) << 16);
}

bool rowOpaque(const std::uint32_t* p, int n) {
  int i = 0;
  std::uint32_t all = 0xFFFFFFFFu;
#if defined(__SSE2__)
  __m128i acc = _mm_set1_epi32(-1);
  for (; i + 4 <= n; i += 4)
    acc = _mm_and_si128(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
  for (; i < n; ++i) all &= p[i];
  return (all >> 24) == 0xFF;
}

#if PAXU_RESAMPLE_AVX2
bool haveAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// The row filter laid out for two destination pixels at a time: every entry padded with zero
// weights to the same even number of taps (its run moved left where it would pass the end), and
// each pair of weights repeated for the four channels, entries of one pair side by side.
struct WideRowTaps {
  // Equal to the zero padding behind the middle row, because with a source range narrower than the
  // padded run the extra taps read into that padding.
  static constexpr int MAX_TAPS = MID_PADDING;
  int taps = 0;  // 0: not laid out, the entries are filtered one by one
  std::vector<int> start;
  std::vector<std::int32_t> weights;  // [tap pair][entry][channel]

  explicit WideRowTaps(const AxisTaps& t) {
    const int entries = t.dstEnd() - t.dstBegin();
    const int taps2 = (t.maxCount() + 1) & ~1;
    if (!haveAvx2() || taps2 > MAX_TAPS || entries < 2) return;
    taps = taps2;
    start.resize(entries);
    weights.assign(std::size_t(taps / 2) * entries * 4, 0);
    for (int e = 0; e < entries; ++e) {
      // Moving the run left keeps its reads inside the source: with srcEnd 100 and 4 taps, a run
      // of 2 at 98 starts at 96 and its weights move to places 2 and 3. If the source range is
      // shorter than the run, srcBegin wins.
      int s = std::min(t.start(e), t.srcEnd() - taps);
      s = std::max(s, t.srcBegin());
      start[e] = s;
      std::int16_t w[MAX_TAPS] = {};
      for (int k = 0; k < t.count(e); ++k) w[t.start(e) - s + k] = t.weights(e)[k];
      for (int k = 0; k < taps; k += 2)
        for (int c = 0; c < 4; ++c)
          weights[(std::size_t(k / 2) * entries + e) * 4 + c] = std::int32_t(weightPair(w + k));
    }
  }
};
#else
struct WideRowTaps {
  int taps = 0;
  explicit WideRowTaps(const AxisTaps&) {}
};
#endif

// Filtering a bitmap into itself: a band reads rows outside it from copies made before any
// band started writing.
struct InPlace {
  int bandBegin, bandEnd;
  const std::unordered_map<int, std::vector<std::uint32_t>>* borders;
};

// One thread's share: a band of destination rows, with its own buffers.
class BandWorker {
 public:
  BandWorker(BitmapData& dst, const BitmapData& src, const AxisTaps& columns, const AxisTaps& rows,
             Compose compose, const WideRowTaps& wide, const InPlace* inPlace = nullptr)
      : _dst(dst),
        _src(src),
        _columns(columns),
        _wide(wide),
        _rows(rows),
        _compose(compose),
        _inPlace(inPlace),
        _srcOpaque(src.knownOpaque()),
        _x0(columns.srcBegin()),
        _n(columns.srcEnd() - columns.srcBegin()),
        _ringSize(rows.maxCount() + 1),
        _ring(std::size_t(_ringSize) * _n),
        _ringRow(_ringSize, -1),
        _ringPtr(_ringSize),
        _mid(std::size_t(_n + 2 + MID_PADDING) * 4, 0),
        _tapRows(rows.maxCount() + 1) {}

  // e counts table entries, not destination rows. The column pass gathers all source rows of e
  // before the row pass writes, which filtering in place relies on.
  void run(int e0, int e1) {
    for (int e = e0; e < e1; ++e) {
      columnPass(e);
      rowPass(e);
    }
  }

 private:
  const std::uint32_t* originalRow(int j) const {
    // at() throws for a row that was not copied, so the band limits here must be the ones
    // filterInPlace used when it collected the borders.
    if (_inPlace && (j < _inPlace->bandBegin || j >= _inPlace->bandEnd))
      return _inPlace->borders->at(j).data();
    return _src.row(j);
  }

  // Source row j from column _x0 on, premultiplied. Opaque rows are read where they are
  // unless they will be overwritten; rows stay in the ring while consecutive destination
  // rows still need them (a row is first needed before its own output row is written).
  const std::uint32_t* sourceRow(int j) {
    // The ring has one slot more than the longest run, so the rows of one entry never share a slot
    // and the pointers in _tapRows stay valid through the pass. With 3 taps there are 4 slots, and
    // rows 5, 6 and 7 use slots 1, 2 and 3.
    const int slot = j % _ringSize;
    if (_ringRow[slot] == j) return _ringPtr[slot];
    const std::uint32_t* p = originalRow(j) + _x0;
    std::uint32_t* q = _ring.data() + std::size_t(slot) * _n;
    if (!_srcOpaque && !rowOpaque(p, _n)) {
      for (int i = 0; i < _n; ++i) q[i] = premultiply(p[i]);
      p = q;
    } else if (_inPlace) {
      // In place the bitmap row will soon hold output, so even an opaque row is copied for later
      // entries.
      std::memcpy(q, p, std::size_t(_n) * 4);
      p = q;
    }
    _ringRow[slot] = j;
    _ringPtr[slot] = p;
    return p;
  }

  void columnPass(int e) {
    const int start = _rows.start(e), count = _rows.count(e);
    const std::int16_t* w = _rows.weights(e);
    for (int k = 0; k < count; ++k) _tapRows[k] = sourceRow(start + k);
    // An odd tap pairs with itself at weight zero (the table's padding).
    _tapRows[count] = _tapRows[count - 1];
    // The loops share i, each going on where the one before stopped: 23 columns split into 0 to
    // 15, 16 to 19 and 20 to 22 when both vector paths run.
    int i = 0;
#if PAXU_RESAMPLE_AVX2
    if (haveAvx2()) i = columnPassAvx2(count, w);
#endif
#if defined(__SSE2__)
    i = columnPassSse2(i, count, w);
#endif
    for (; i < _n; ++i) {
      int acc[4] = {0, 0, 0, 0};
      for (int k = 0; k < count; ++k) {
        const std::uint32_t p = _tapRows[k][i];
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * int((p >> (8 * c)) & 0xFF);
      }
      // 128 is half of 1 << MID_SHIFT, so the shift rounds to nearest. 255 at full weight becomes
      // 16320, which leaves a 16-bit value room for filters that overshoot.
      for (int c = 0; c < 4; ++c)
        _mid[std::size_t(i) * 4 + c] = std::int16_t((acc[c] + 128) >> MID_SHIFT);
    }
  }

#if defined(__SSE2__)
  // Four pixels at a time: two source rows are interleaved byte by byte so that one
  // multiply-add applies a pair of weights to every channel.
  int columnPassSse2(int i, int count, const std::int16_t* w) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi32(1 << (MID_SHIFT - 1));
    for (; i + 4 <= _n; i += 4) {
      __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
      for (int k = 0; k < count; k += 2) {
        // madd multiplies 16-bit values pairwise and adds neighbours, so each 32-bit sum gets row
        // k times the first weight plus row k + 1 times the second. For an odd count the second
        // row repeats the last one at weight zero.
        const __m128i wv = _mm_set1_epi32(int(weightPair(w + k)));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_tapRows[k] + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_tapRows[k + 1] + i));
        const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
        acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), wv));
        acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), wv));
        acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), wv));
        acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), wv));
      }
      auto shift = [&](__m128i v) { return _mm_srai_epi32(_mm_add_epi32(v, round), MID_SHIFT); };
      __m128i* out = reinterpret_cast<__m128i*>(_mid.data() + std::size_t(i) * 4);
      _mm_storeu_si128(out, _mm_packs_epi32(shift(acc0), shift(acc1)));
      _mm_storeu_si128(out + 1, _mm_packs_epi32(shift(acc2), shift(acc3)));
    }
    return i;
  }
#endif

#if PAXU_RESAMPLE_AVX2
  // The same eight pixels at a time. Unpacking works within each half, which then holds pixels
  // 0, 1, 4, 5 and 2, 3, 6, 7: the halves are put back in order before they are stored.
  __attribute__((target("avx2"))) int columnPassAvx2(int count, const std::int16_t* w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i round = _mm256_set1_epi32(1 << (MID_SHIFT - 1));
    int i = 0;
    for (; i + 8 <= _n; i += 8) {
      __m256i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
      for (int k = 0; k < count; k += 2) {
        const __m256i wv = _mm256_set1_epi32(int(weightPair(w + k)));
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(_tapRows[k] + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(_tapRows[k + 1] + i));
        const __m256i lo = _mm256_unpacklo_epi8(a, b), hi = _mm256_unpackhi_epi8(a, b);
        acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), wv));
        acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), wv));
        acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), wv));
        acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), wv));
      }
      acc0 = _mm256_srai_epi32(_mm256_add_epi32(acc0, round), MID_SHIFT);
      acc1 = _mm256_srai_epi32(_mm256_add_epi32(acc1, round), MID_SHIFT);
      acc2 = _mm256_srai_epi32(_mm256_add_epi32(acc2, round), MID_SHIFT);
      acc3 = _mm256_srai_epi32(_mm256_add_epi32(acc3, round), MID_SHIFT);
      const __m256i p01 = _mm256_packs_epi32(acc0, acc1);  // 0 1 | 4 5
      const __m256i p23 = _mm256_packs_epi32(acc2, acc3);  // 2 3 | 6 7
      __m256i* out = reinterpret_cast<__m256i*>(_mid.data() + std::size_t(i) * 4);
      // 0x20 joins the two low halves into pixels 0 to 3, 0x31 the two high halves into pixels 4
      // to 7.
      _mm256_storeu_si256(out, _mm256_permute2x128_si256(p01, p23, 0x20));
      _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p01, p23, 0x31));
    }
    return i;
  }

  // Two destination pixels, one in each half: the 32-bit sums of their four channels.
  template <int TAPS>
  __attribute__((target("avx2"))) __m256i filterPairAvx2(int c, int entries) const {
    const std::int16_t* m0 = _mid.data() + std::size_t(_wide.start[c] - _x0) * 4;
    const std::int16_t* m1 = _mid.data() + std::size_t(_wide.start[c + 1] - _x0) * 4;
    // The weights of c and c + 1 lie side by side, so one 256-bit load serves both halves; the
    // next tap pair is entries * 4 values further on.
    const std::int32_t* wq = _wide.weights.data() + std::size_t(c) * 4;
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < TAPS; k += 2) {
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m0 + k * 4));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m1 + k * 4));
      const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(v0), v1, 1);
      // Within each half this shifts the second pixel down and interleaves it with the first, so
      // that the two values of a channel meet their weight pair.
      const __m256i pairs = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
      const __m256i wv = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(wq + std::size_t(k / 2) * entries * 4));
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pairs, wv));
    }
    return _mm256_srai_epi32(_mm256_add_epi32(acc, _mm256_set1_epi32(1 << (OUT_SHIFT - 1))),
                             OUT_SHIFT);
  }

  // Destination pixels four at a time; returns how many were written. Four opaque pixels are
  // stored as they are.
  __attribute__((target("avx2"))) int rowPassAvx2(std::uint32_t* out, int entries) {
    // The tap count becomes a template argument so the inner loop has a fixed length. It is even
    // and at most 8, and rowPass does not come here with 0, so the default means 8.
    switch (_wide.taps) {
      case 2:
        return rowPassAvx2<2>(out, entries);
      case 4:
        return rowPassAvx2<4>(out, entries);
      case 6:
        return rowPassAvx2<6>(out, entries);
      default:
        return rowPassAvx2<8>(out, entries);
    }
  }

  template <int TAPS>
  __attribute__((target("avx2"))) int rowPassAvx2(std::uint32_t* out, int entries) {
    // Packing leaves pixels 0, 2 in the low half and 1, 3 in the high one.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int c = 0;
    for (; c + 4 <= entries; c += 4) {
      const __m256i a = filterPairAvx2<TAPS>(c, entries);
      const __m256i b = filterPairAvx2<TAPS>(c + 2, entries);
      const __m256i packed = _mm256_packs_epi32(a, b);
      // Unsigned packing clamps filter overshoot to 0 to 255. After it, lanes 0, 1, 4 and 5 hold
      // pixels 0, 2, 1 and 3, which order puts right.
      const __m256i bytes = _mm256_packus_epi16(packed, packed);
      const __m128i four = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, order));
      // All 16 mask bits are set when the four alphas are 255; such pixels come out the same in
      // both compose modes, so put is not needed.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(four, alpha), alpha)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), four);
        continue;
      }
      alignas(16) std::uint32_t p[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(p), four);
      for (int k = 0; k < 4; ++k) put(out + c + k, p[k]);
    }
    return c;
  }
#endif

  // One filtered, premultiplied pixel into the destination.
  void put(std::uint32_t* at, std::uint32_t p) const {
    if ((p >> 24) == 255)
      *at = p;
    else if (_compose == Compose::Replace)
      *at = unpremultiply(p);
    else
      *at = sourceOverPremultiplied(p, *at);
  }

  std::uint32_t filterRow(int e) const {
    const std::int16_t* m = _mid.data() + std::size_t(_columns.start(e) - _x0) * 4;
    const std::int16_t* w = _columns.weights(e);
    const int count = _columns.count(e);
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    // An odd count also loads the pixel after the run, at weight zero; for a run that ends at the
    // last column that pixel lies in the padding of _mid.
    for (int k = 0; k < count; k += 2) {
      // Two neighbouring pixels, channels paired: p0c0 p1c0 p0c1 p1c1 ...
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + std::size_t(k) * 4));
      const __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, _mm_set1_epi32(int(weightPair(w + k)))));
    }
    acc = _mm_srai_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (OUT_SHIFT - 1))), OUT_SHIFT);
    const __m128i packed = _mm_packs_epi32(acc, acc);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
#else
    int acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < count; ++k)
      for (int c = 0; c < 4; ++c) acc[c] += w[k] * int(m[std::size_t(k) * 4 + c]);
    std::uint32_t p = 0;
    for (int c = 0; c < 4; ++c) {
      const int v = std::clamp((acc[c] + (1 << (OUT_SHIFT - 1))) >> OUT_SHIFT, 0, 255);
      p |= std::uint32_t(v) << (8 * c);
    }
    return p;
#endif
  }

  void rowPass(int e) {
    std::uint32_t* out = _dst.row(_rows.dstBegin() + e);
    const int x0 = _columns.dstBegin();
    const int entries = _columns.dstEnd() - x0;
#if PAXU_RESAMPLE_AVX2
    if (_wide.taps) {
      for (int c = rowPassAvx2(out + x0, entries); c < entries; ++c)
        put(out + x0 + c, filterRow(c));
      return;
    }
#endif
    if (_compose == Compose::Replace) {
      for (int c = 0; c < entries; ++c) out[x0 + c] = unpremultiply(filterRow(c));
      return;
    }
    for (int c = 0; c < entries; ++c) {
      const std::uint32_t p = filterRow(c);
      if ((p >> 24) == 255)
        out[x0 + c] = p;
      else
        out[x0 + c] = sourceOverPremultiplied(p, out[x0 + c]);
    }
  }

  BitmapData& _dst;
  const BitmapData& _src;
  const AxisTaps& _columns;
  const WideRowTaps& _wide;
  const AxisTaps& _rows;
  const Compose _compose;
  const InPlace* _inPlace;
  const bool _srcOpaque;  // no row needs premultiplying
  // Declared before the buffers because members are initialised in declaration order and the
  // buffer sizes are computed from these.
  const int _x0, _n, _ringSize;
  std::vector<std::uint32_t> _ring;
  std::vector<int> _ringRow;
  std::vector<const std::uint32_t*> _ringPtr;
  // The column pass result: 4 channels of 16 bits per source column, plus zero padding that
  // pair reads may touch.
  std::vector<std::int16_t> _mid;
  std::vector<const std::uint32_t*> _tapRows;
};

// The passes index rows and pixels straight through pointers, so a table that reaches outside has
// to be refused before they start.
void checkRange(const AxisTaps& t, int dstLen, int srcLen) {
  if (t.dstBegin() < 0 || t.dstEnd() > dstLen || t.srcBegin() < 0 || t.srcEnd() > srcLen)
    throw std::out_of_range("filter taps outside the bitmaps");
}

// Source columns times mean vertical taps, plus destination columns times mean horizontal taps:
// 2000 * 2 + 1000 * 3 = 7000 weighted reads per row.
double workPerRow(const AxisTaps& columns, const AxisTaps& rows) {
  return double(columns.srcEnd() - columns.srcBegin()) * rows.meanCount() +
         double(columns.dstEnd() - columns.dstBegin()) * columns.meanCount();
}

constexpr double MIN_WORK_PER_THREAD = 400000;

}  // namespace

void resampleSeparable(BitmapData& dst, const BitmapData& src, const AxisTaps& columns,
                       const AxisTaps& rows, Compose compose) {
  if (columns.empty() || rows.empty() || dst.disposed() || src.disposed()) return;
  checkRange(columns, dst.width(), src.width());
  checkRange(rows, dst.height(), src.height());
  const int entries = rows.dstEnd() - rows.dstBegin();
  const int threads = threadsFor(workPerRow(columns, rows) * entries, MIN_WORK_PER_THREAD);
  const WideRowTaps wide(columns);
  parallelBands(0, entries, threads, [&](int e0, int e1) {
    BandWorker(dst, src, columns, rows, compose, wide).run(e0, e1);
  });
  dst.touch();
}

void filterInPlace(BitmapData& bd, const AxisTaps& columns, const AxisTaps& rows) {
  if (columns.empty() || rows.empty() || bd.disposed()) return;
  const int w = bd.width(), h = bd.height();
  if (columns.dstBegin() != 0 || columns.dstEnd() != w || rows.dstBegin() != 0 ||
      rows.dstEnd() != h)
    throw std::out_of_range("an in-place filter covers the whole bitmap");
  checkRange(columns, w, w);
  checkRange(rows, h, h);
  const int threads = std::min(h, threadsFor(workPerRow(columns, rows) * h, MIN_WORK_PER_THREAD));
  // The rows a band reads beyond its own, as they are before anything is written.
  std::unordered_map<int, std::vector<std::uint32_t>> borders;
  for (int b = 0; b < threads; ++b) {
    const int y0 = bandStart(0, h, threads, b), y1 = bandStart(0, h, threads, b + 1);
    for (int y = y0; y < y1; ++y) {
      // With bands of rows 0 to 49 and 50 to 99 and three-tap rows, row 49 reads 50 and row 50
      // reads 49, so both are copied. Entry numbers equal row numbers here because the table was
      // checked to start at 0.
      for (int j = rows.start(y); j < rows.start(y) + rows.count(y); ++j)
        if ((j < y0 || j >= y1) && !borders.count(j)) borders[j].assign(bd.row(j), bd.row(j) + w);
    }
  }
  const WideRowTaps wide(columns);
  // The split is over band numbers, not rows, so bands keep the limits used to collect borders
  // however the threads share them out.
  parallelBands(0, threads, threads, [&](int b0, int b1) {
    for (int b = b0; b < b1; ++b) {
      const InPlace band{bandStart(0, h, threads, b), bandStart(0, h, threads, b + 1), &borders};
      // Replace, because blending would mix the filtered pixels with the originals they take the
      // place of.
      BandWorker(bd, bd, columns, rows, Compose::Replace, wide, &band)
          .run(band.bandBegin, band.bandEnd);
    }
  });
  bd.touch();
}

}  // namespace paxu
