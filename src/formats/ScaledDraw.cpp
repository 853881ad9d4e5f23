/*
 * Draws one bitmap into another by turning a scale and translation into two independent filter
 * tables, one for columns and one for rows, and running those over the pixels. planScale works out
 * which destination pixels are covered and builds the tables; runPlan then copies pixels directly
 * or resamples. Rotation and skew skip the tables and sample the source at each destination pixel.
 * drawScaled blends over what dst holds, while drawScaledNew makes a fresh bitmap and, for an
 * opaque source without rotation, writes page and surroundings without overlap.
 */
#include "formats/ScaledDraw.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "formats/Parallel.h"
#include "formats/SeparableResampler.h"

namespace paxu {

namespace {

enum class Filter { Nearest, Bilinear, Area };

struct AxisPlan {
  Filter filter = Filter::Nearest;
  int mipLevel = 0;  // bilinear over 2^mipLevel x 2^mipLevel boxes of the source
};

// Box-halving levels that leave the remaining reduction within (1/2, 1].
int mipLevelFor(double scale, int srcLen) {
  // At scale 0.2 the loop accepts boxes of 2 (0.4) and 4 (0.8) and stops at 8 (1.6), giving level
  // 2 and a remaining scale of 0.8. A box may not be wider than the source, and the cap of 30
  // keeps the shift within an int.
  int level = 0;
  while (level < 30 && scale * double(2 << level) <= 1.0 && (2 << level) <= srcLen) ++level;
  return level;
}

AxisPlan planAxis(double scale, int srcLen, bool smoothing, DrawQuality quality) {
  const double s = std::abs(scale);
  if (!smoothing || quality == DrawQuality::Low) return {Filter::Nearest, 0};
  // Scale 1 goes to the bilinear filter: with a whole-pixel offset its second tap weighs zero and
  // is trimmed, so the axis still counts as unit and can take the copyUnit path.
  if (quality == DrawQuality::High16x16) return {s < 1 ? Filter::Area : Filter::Bilinear, 0};
  return {Filter::Bilinear, mipLevelFor(s, srcLen)};
}

// Destination indices whose pixel centre lies inside the mapped source, clipped to dst.
std::pair<int, int> coveredRange(double scale, double offset, int srcLen, int dstLen) {
  const double e0 = offset, e1 = offset + scale * srcLen;
  const double lo = std::min(e0, e1), hi = std::max(e0, e1);
  // ceil(v - 0.5) is the first pixel whose centre is at or beyond v: a span from 1.2 to 4.2 gives
  // 1 and 4, so pixels 1 to 3. Clamping happens while the value is still a double, because
  // converting an out-of-range double to int is undefined.
  auto index = [&](double v) { return int(std::clamp(std::ceil(v - 0.5), 0.0, double(dstLen))); };
  return {index(lo), index(hi)};
}

void addNearest(AxisTaps& taps, double u, int srcLen) {
  taps.addTap(std::clamp(int(std::floor(u)), 0, srcLen - 1), 1.0);
}

void addBilinear(AxisTaps& taps, double u, int srcLen) {
  const double p = u - 0.5;
  const double i0 = std::floor(p), f = p - i0;
  const int i = int(i0);
  // At an edge both taps clamp to the same cell and addTap merges them, so the weight stays 1.
  // Inside, u = 2.75 gives cell 2 at 0.75 and cell 3 at 0.25.
  taps.addTap(std::clamp(i, 0, srcLen - 1), 1.0 - f);
  taps.addTap(std::clamp(i + 1, 0, srcLen - 1), f);
}

// Spreads weight evenly over the source cells of box m at the given level.
void addBox(AxisTaps& taps, int m, int level, int srcLen, double weight) {
  const int first = m << level, last = std::min((m + 1) << level, srcLen);
  // The last box can be short, so the divisor is its real length: 10 cells at level 2 leave box 2
  // with cells 8 and 9, each taking half the weight.
  for (int i = first; i < last; ++i) taps.addTap(i, weight / double(last - first));
}

void addMipBilinear(AxisTaps& taps, double u, int level, int srcLen) {
  const int boxes = (srcLen + (1 << level) - 1) >> level;
  const double p = u / double(1 << level) - 0.5;
  const double m0 = std::floor(p), f = p - m0;
  const int a = std::clamp(int(m0), 0, boxes - 1), b = std::clamp(int(m0) + 1, 0, boxes - 1);
  // Beyond the first or last box centre both sides clamp to one box. Adding it twice would step
  // back to its first cell, which addTap rejects with an exception.
  if (a == b) {
    addBox(taps, a, level, srcLen, 1.0);
  } else {
    addBox(taps, a, level, srcLen, 1.0 - f);
    addBox(taps, b, level, srcLen, f);
  }
}

// The source cells under destination pixel x, each weighted by the length it covers.
void addArea(AxisTaps& taps, int x, double scale, double offset, int srcLen) {
  const double a = (x - offset) / scale, b = (x + 1 - offset) / scale;
  const double lo = std::max(0.0, std::min(a, b)), hi = std::min(double(srcLen), std::max(a, b));
  if (!(hi > lo)) {
    addNearest(taps, (lo + hi) / 2, srcLen);
    return;
  }
  const int first = int(std::floor(lo)), end = std::min(srcLen, int(std::ceil(hi)));
  // At scale 0.4 and offset 0, pixel 1 spans 2.5 to 5 and gives cells 2, 3 and 4 the lengths 0.5,
  // 1 and 1. The lengths need not sum to 1, since endPixel normalises them.
  for (int i = first; i < end; ++i) taps.addTap(i, std::min(i + 1.0, hi) - std::max(double(i), lo));
}

AxisTaps axisTaps(const AxisPlan& plan, double scale, double offset, int srcLen,
                  std::pair<int, int> range) {
  AxisTaps taps(range.first);
  for (int x = range.first; x < range.second; ++x) {
    const double u = (x + 0.5 - offset) / scale;
    switch (plan.filter) {
      case Filter::Nearest:
        addNearest(taps, u, srcLen);
        break;
      case Filter::Bilinear:
        if (plan.mipLevel > 0)
          addMipBilinear(taps, u, plan.mipLevel, srcLen);
        else
          addBilinear(taps, u, srcLen);
        break;
      case Filter::Area:
        addArea(taps, x, scale, offset, srcLen);
        break;
    }
    taps.endPixel();
  }
  return taps;
}

// Every destination pixel takes one source pixel as it is.
void copyUnit(BitmapData& dst, const BitmapData& src, const AxisTaps& columns,
              const AxisTaps& rows) {
  const int x0 = columns.dstBegin(), n = columns.dstEnd() - x0;
  const int y0 = rows.dstBegin();
  parallelBands(0, rows.dstEnd() - y0, threadsFor(double(n) * (rows.dstEnd() - y0), 2e6),
                [&](int e0, int e1) {
                  for (int e = e0; e < e1; ++e) {
                    const std::uint32_t* in = src.row(rows.start(e));
                    std::uint32_t* out = dst.row(y0 + e) + x0;
                    for (int c = 0; c < n; ++c) out[c] = sourceOver(in[columns.start(c)], out[c]);
                  }
                });
  dst.touch();
}

// Premultiplied bilinear sample around (u, v), edges clamped.
std::uint32_t sampleBilinear(const BitmapData& src, double u, double v) {
  const double px = u - 0.5, py = v - 0.5;
  const double fx0 = std::floor(px), fy0 = std::floor(py);
  const double fx = px - fx0, fy = py - fy0;
  const int x = int(fx0), y = int(fy0);
  auto at = [&](int i, int j) {
    // Blending premultiplied values keeps the colour of a fully transparent neighbour from
    // bleeding into the result.
    return premultiply(
        src.getPixel32(std::clamp(i, 0, src.width() - 1), std::clamp(j, 0, src.height() - 1)));
  };
  const std::uint32_t p[4] = {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)};
  const double w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) sum += w[k] * double((p[k] >> shift) & 0xFF);
    out |= std::uint32_t(std::clamp(std::lround(sum), 0L, 255L)) << shift;
  }
  return out;
}

// Rotation and skew: each destination pixel centre is mapped back into the source.
void drawTransformed(BitmapData& dst, const BitmapData& src, const Matrix& m, bool smooth) {
  const Matrix inv = m.inverted();
  const Rectangle box = m.mapRect(src.rect()).intersection(dst.rect());
  if (box.isEmpty()) return;
  const int x0 = int(std::floor(box.x)), x1 = int(std::ceil(box.right()));
  const int y0 = int(std::floor(box.y)), y1 = int(std::ceil(box.bottom()));
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* out = dst.row(y);
    for (int x = x0; x < x1; ++x) {
      const Point s = inv.map({x + 0.5, y + 0.5});
      // The box is just a bound around the turned page, so this test drops its empty corners. It
      // also keeps small negative values from truncating to column or row 0 below.
      if (s.x < 0 || s.y < 0 || s.x >= src.width() || s.y >= src.height()) continue;
      if (smooth)
        out[x] = sourceOverPremultiplied(sampleBilinear(src, s.x, s.y), out[x]);
      else
        out[x] = sourceOver(src.getPixel32(int(s.x), int(s.y)), out[x]);
    }
  }
  dst.touch();
}

bool finite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// The plan of a scale-and-translate draw: the destination range it writes and its filters.
struct ScalePlan {
  std::pair<int, int> xr, yr;
  AxisTaps columns, rows;
};

std::optional<ScalePlan> planScale(const BitmapData& dst, const BitmapData& src, const Matrix& m,
                                   bool smoothing, DrawQuality quality) {
  // The axis filters divide by these two factors. A quarter turn, which has a = d = 0, does not
  // end here because the callers deal with b and c first.
  if (m.a == 0 || m.d == 0) return std::nullopt;
  const auto xr = coveredRange(m.a, m.tx, src.width(), dst.width());
  const auto yr = coveredRange(m.d, m.ty, src.height(), dst.height());
  if (xr.first >= xr.second || yr.first >= yr.second) return std::nullopt;
  return ScalePlan{
      xr, yr, axisTaps(planAxis(m.a, src.width(), smoothing, quality), m.a, m.tx, src.width(), xr),
      axisTaps(planAxis(m.d, src.height(), smoothing, quality), m.d, m.ty, src.height(), yr)};
}

// compose is not passed to copyUnit, which blends source-over. Replace comes only with a source
// known to be opaque, where both give the source pixel.
void runPlan(BitmapData& dst, const BitmapData& src, const ScalePlan& plan, Compose compose) {
  if (plan.columns.allUnit() && plan.rows.allUnit())
    copyUnit(dst, src, plan.columns, plan.rows);
  else
    resampleSeparable(dst, src, plan.columns, plan.rows, compose);
}

}  // namespace

std::shared_ptr<BitmapData> drawScaledNew(const BitmapData& src, const Matrix& m, int width,
                                          int height, bool smoothing, DrawQuality quality,
                                          std::uint32_t fill) {
  const bool plain = !src.disposed() && finite(m) && m.b == 0 && m.c == 0;
  if (!plain || !src.knownOpaque()) {
    auto out = std::make_shared<BitmapData>(width, height, true, fill);
    drawScaled(*out, src, m, smoothing, quality);
    if ((fill >> 24) == 0xFF && src.knownOpaque()) out->setKnownOpaque();
    return out;
  }
  auto out = BitmapData::createUninitialized(width, height, true);
  const std::optional<ScalePlan> plan = planScale(*out, src, m, smoothing, quality);
  if (!plan) {
    out->fillRect(out->rect(), fill);
  } else {
    // The fill shows only around the drawn page.
    const auto [x0, x1] = plan->xr;
    const auto [y0, y1] = plan->yr;
    const double w = width, h = height;
    // Top and bottom strips run the full width, the side strips only rows y0 to y1, so together
    // with the page they tile the uninitialised bitmap exactly once.
    out->fillRect({0, 0, w, double(y0)}, fill);
    out->fillRect({0, double(y1), w, h - y1}, fill);
    out->fillRect({0, double(y0), double(x0), double(y1 - y0)}, fill);
    out->fillRect({double(x1), double(y0), w - x1, double(y1 - y0)}, fill);
    // An opaque page replaces what lies beneath it, whatever that is.
    runPlan(*out, src, *plan, Compose::Replace);
  }
  if ((fill >> 24) == 0xFF) out->setKnownOpaque();
  return out;
}

void drawScaled(BitmapData& dst, const BitmapData& src, const Matrix& m, bool smoothing,
                DrawQuality quality) {
  if (dst.disposed() || src.disposed() || !finite(m)) return;
  if (&dst == &src) {
    // The passes read source rows after destination rows have been written.
    const BitmapDataPtr copy = src.clone();
    drawScaled(dst, *copy, m, smoothing, quality);
    return;
  }
  if (m.b != 0 || m.c != 0) {
    if (m.a * m.d - m.b * m.c != 0)
      drawTransformed(dst, src, m, smoothing && quality != DrawQuality::Low);
    return;
  }
  if (const std::optional<ScalePlan> plan = planScale(dst, src, m, smoothing, quality))
    runPlan(dst, src, *plan, Compose::SourceOver);
}

}  // namespace paxu
