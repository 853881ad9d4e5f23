#include "formats/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/Parallel.h"
#include "formats/SeparableResampler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace paxu {

namespace {

// The renderer's limits for its blur filter.
constexpr double MAX_BLUR = 255;
constexpr int MAX_QUALITY = 15;

// One box, centred: `width` pixels wide, the outermost pair at partial weight when the
// width is even or fractional.
std::vector<double> boxKernel(double width) {
  const double half = width / 2;
  const int full = int(std::floor(half - 0.5));
  const double edge = half - 0.5 - full;
  std::vector<double> k;
  if (edge > 1e-9) k.push_back(edge);
  for (int i = -full; i <= full; ++i) k.push_back(1.0);
  if (edge > 1e-9) k.push_back(edge);
  return k;
}

std::vector<double> convolve(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out(a.size() + b.size() - 1, 0.0);
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) out[i + j] += a[i] * b[j];
  return out;
}

// `passes` boxes in a row are one kernel: the box convolved with itself.
std::vector<double> repeatedBox(double width, int passes) {
  if (width <= 1 || passes <= 0) return {1.0};
  const std::vector<double> box = boxKernel(std::min(width, MAX_BLUR));
  std::vector<double> k = box;
  for (int i = 1; i < passes; ++i) k = convolve(k, box);
  return k;
}

// The kernel centred on every index of an axis of length n, indices clamped to the edge.
AxisTaps blurTaps(const std::vector<double>& kernel, int n) {
  const int radius = int(kernel.size() / 2);
  AxisTaps taps(0);
  for (int x = 0; x < n; ++x) {
    for (int k = 0; k < int(kernel.size()); ++k)
      taps.addTap(std::clamp(x + k - radius, 0, n - 1), kernel[k]);
    taps.endPixel();
  }
  return taps;
}

}  // namespace

void applyBlur(BitmapData& bd, double blurX, double blurY, int quality) {
  if (bd.disposed()) return;
  quality = std::min(quality, MAX_QUALITY);
  const std::vector<double> kx = repeatedBox(blurX, quality), ky = repeatedBox(blurY, quality);
  if (kx.size() == 1 && ky.size() == 1) return;
  filterInPlace(bd, blurTaps(kx, bd.width()), blurTaps(ky, bd.height()));
}

// ---------------------------------------------------------------------------------------------

namespace {

typedef float Pixel4 __attribute__((vector_size(16)));

// A source row unpacked to floats, with one extra pixel at each end for the edge rule.
class PaddedRow {
 public:
  explicit PaddedRow(int width) : _px(std::size_t(width) + 2) {}
  void load(const std::uint32_t* row, int width, bool clamp) {
    for (int x = 0; x < width; ++x) _px[x + 1] = unpack(row[x]);
    const Pixel4 none = {0, 0, 0, 0};
    _px[0] = clamp ? _px[1] : none;
    _px[width + 1] = clamp ? _px[width] : none;
  }
  void loadNothing() { std::fill(_px.begin(), _px.end(), Pixel4{0, 0, 0, 0}); }
  // Pixel x - 1, x, x + 1 are at(x), at(x + 1), at(x + 2).
  const Pixel4* at(int x) const { return _px.data() + x; }

 private:
  static Pixel4 unpack(std::uint32_t p) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p)), zero), zero);
    return Pixel4(_mm_cvtepi32_ps(v));
#else
    return Pixel4{float(p & 0xFF), float((p >> 8) & 0xFF), float((p >> 16) & 0xFF), float(p >> 24)};
#endif
  }
  std::vector<Pixel4> _px;
};

class Convolver {
 public:
  Convolver(BitmapData& bd, const std::array<double, 9>& matrix, double divisor, double bias,
            bool preserveAlpha, bool clamp)
      : _bd(bd), _preserveAlpha(preserveAlpha), _clamp(clamp) {
    const double d = divisor == 0 ? 1.0 : divisor;
    for (int i = 0; i < 9; ++i) _m[i] = float(matrix[i] / d);
    _bias = float(bias);
  }

  // Rows [y0, y1): above is the untouched row y0 - 1 (or nullptr at the top), below the
  // untouched row y1 (or nullptr at the bottom).
  void run(int y0, int y1, const std::uint32_t* above, const std::uint32_t* below) {
    const int w = _bd.width();
    PaddedRow rows[3] = {PaddedRow(w), PaddedRow(w), PaddedRow(w)};
    std::vector<std::uint32_t> original(w);
    loadOrEdge(rows[0], above, _bd.row(y0));
    rows[1].load(_bd.row(y0), w, _clamp);
    for (int y = y0; y < y1; ++y) {
      const std::uint32_t* next = y + 1 < y1 ? _bd.row(y + 1) : below;
      loadOrEdge(rows[2], next, _bd.row(y));
      std::uint32_t* out = _bd.row(y);
      std::memcpy(original.data(), out, std::size_t(w) * 4);
      for (int x = 0; x < w; ++x)
        out[x] = pixel(rows[0].at(x), rows[1].at(x), rows[2].at(x), original[x]);
      std::swap(rows[0], rows[1]);
      std::swap(rows[1], rows[2]);
    }
  }

 private:
  void loadOrEdge(PaddedRow& row, const std::uint32_t* neighbour, const std::uint32_t* edge) {
    const int w = _bd.width();
    if (neighbour)
      row.load(neighbour, w, _clamp);
    else if (_clamp)
      row.load(edge, w, true);
    else
      row.loadNothing();
  }

  std::uint32_t pixel(const Pixel4* up, const Pixel4* mid, const Pixel4* down,
                      std::uint32_t original) const {
    Pixel4 acc = {_bias, _bias, _bias, _bias};
    for (int i = 0; i < 3; ++i) {
      acc += up[i] * _m[i];
      acc += mid[i] * _m[3 + i];
      acc += down[i] * _m[6 + i];
    }
    std::uint32_t out = pack(acc);
    if (_preserveAlpha) out = (out & 0xFFFFFF) | (original & 0xFF000000u);
    return out;
  }

  // Rounded half up and clamped to 0..255 per channel.
  static std::uint32_t pack(Pixel4 v) {
#if defined(__SSE2__)
    const __m128 c = _mm_min_ps(_mm_max_ps(__m128(v), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
    const __m128i w = _mm_packs_epi32(i, i);
    return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
#else
    std::uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
      out |= std::uint32_t(std::clamp(v[c], 0.0f, 255.0f) + 0.5f) << (8 * c);
    return out;
#endif
  }

  BitmapData& _bd;
  float _m[9];
  float _bias;
  const bool _preserveAlpha;
  const bool _clamp;
};

}  // namespace

void applyConvolution(BitmapData& bd, const std::array<double, 9>& matrix, double divisor,
                      double bias, bool preserveAlpha, bool clamp) {
  if (bd.disposed()) return;
  const int w = bd.width(), h = bd.height();
  Convolver conv(bd, matrix, divisor, bias, preserveAlpha, clamp);
  const int threads = std::min(h, threadsFor(double(w) * h, 500000));
  // Each band needs its neighbours' border rows as they were before any band wrote.
  std::vector<std::vector<std::uint32_t>> borders(std::size_t(h) + 1);
  std::vector<int> cuts;
  for (int i = 0; i <= threads; ++i) cuts.push_back(int(std::int64_t(h) * i / threads));
  for (int i = 1; i < threads; ++i) {
    const int y = cuts[i];
    for (int r : {y - 1, y})
      if (borders[r].empty()) borders[r].assign(bd.row(r), bd.row(r) + w);
  }
  auto border = [&](int y) { return y < 0 || y >= h ? nullptr : borders[y].data(); };
  parallelBands(0, threads, threads, [&](int b0, int b1) {
    for (int b = b0; b < b1; ++b)
      conv.run(cuts[b], cuts[b + 1], border(cuts[b] - 1), border(cuts[b + 1]));
  });
  bd.touch();
}

}  // namespace paxu
