/*
 * Resamples an image with a four-tap cubic filter per axis. resample checks the scales and the
 * size, allocates the result, then sets src and scale for run, which builds one tap list per axis
 * and hands both to resampleSeparable. Those inputs are members, so one instance serves one call
 * at a time.
 */
#include "formats/resample/BicubicResampling.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "formats/SeparableResampler.h"

namespace paxu {

namespace {

// Output index x samples the source at its pixel centre mapped back: (x + 0.5) * factor.
template <class Weight>
AxisTaps cubicTaps(double factor, int srcLen, int outLen, Weight weight) {
  AxisTaps taps(0);
  for (int x = 0; x < outLen; ++x) {
    // With factor 2 and x = 0, p and f are 0.5, and the taps -1, 0, 1, 2 weigh -0.0625, 0.5625,
    // 0.5625, -0.0625. Tap -1 is clamped to 0, which repeats the edge pixel.
    const double p = (x + 0.5) * factor - 0.5;
    const double i0 = std::floor(p), f = p - i0;
    for (int k = -1; k <= 2; ++k)
      taps.addTap(std::clamp(int(i0) + k, 0, srcLen - 1), weight(double(k) - f));
    taps.endPixel();
  }
  return taps;
}

}  // namespace

double BicubicResampling::keys(double t) {
  t = std::abs(t);
  if (t < 1) return ((A + 2) * t - (A + 3)) * t * t + 1;
  if (t < 2) return ((A * t - 5 * A) * t + 8 * A) * t - 4 * A;
  return 0;
}

void BicubicResampling::run(BitmapData& out) const {
  // The 4 x 4 kernel is separable: columns then rows gives the same weights per pixel.
  const AxisTaps columns = cubicTaps(scale[0], src->width(), out.width(), keys);
  const AxisTaps rows = cubicTaps(scale[1], src->height(), out.height(), keys);
  resampleSeparable(out, *src, columns, rows, Compose::Replace);
}

BitmapDataPtr BicubicResampling::resample(const BitmapData& source, double scaleX, double scaleY) {
  // Negated tests, so that NaN is refused too.
  if (!(scaleX > 0) || !(scaleY > 0)) throw std::invalid_argument("scale must be positive");
  const double w = std::trunc(source.width() * scaleX), h = std::trunc(source.height() * scaleY);
  // The cap at 1e12 keeps a huge product within the range of int64 before the cast.
  if (!BitmapData::validSize(std::int64_t(std::min(w, 1e12)), std::int64_t(std::min(h, 1e12))))
    throw std::invalid_argument("resampled size out of range");
  auto out = std::make_shared<BitmapData>(int(w), int(h), true, 0xFFFFFFFF);
  src = &source;
  scale = {1 / scaleX, 1 / scaleY};
  if (!source.disposed()) run(*out);
  src = nullptr;
  return out;
}

}  // namespace paxu
