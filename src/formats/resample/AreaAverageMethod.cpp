#include "formats/resample/AreaAverageMethod.h"

#include <algorithm>
#include <cmath>

#include "formats/Parallel.h"

namespace paxu {

AreaAverageMethod::Coverage AreaAverageMethod::coverage(int srcLen, int outLen) {
  // With everything multiplied by outLen, output index x covers [x * srcLen, (x + 1) * srcLen)
  // and source cell i is [i * outLen, (i + 1) * outLen): integer bounds.
  Coverage c;
  for (std::int64_t x = 0; x < outLen; ++x) {
    const std::int64_t lo = x * srcLen, hi = (x + 1) * srcLen;
    const std::int64_t first = lo / outLen, end = (hi + outLen - 1) / outLen;
    c.first.push_back(int(first));
    c.count.push_back(int(end - first));
    c.offset.push_back(int(c.weight.size()));
    for (std::int64_t i = first; i < end; ++i)
      c.weight.push_back(std::min((i + 1) * outLen, hi) - std::max(i * outLen, lo));
  }
  return c;
}

std::uint32_t AreaAverageMethod::roundHalfUp(std::int64_t sum, std::int64_t total) {
  // floor(sum / total + 1/2): a floating estimate, then corrected by exact integer tests.
  std::int64_t q = std::int64_t(double(sum) / double(total) + 0.5);
  while (q > 0 && 2 * sum + total < 2 * total * q) --q;
  while (2 * sum + total >= 2 * total * (q + 1)) ++q;
  return std::uint32_t(q);
}

void AreaAverageMethod::averageRows(const BitmapData& src, BitmapData& out, const Coverage& columns,
                                    const Coverage& rows, int y0, int y1) {
  const int sw = src.width(), ow = out.width();
  const std::int64_t total = std::int64_t(sw) * src.height();
  std::vector<std::int64_t> sums(std::size_t(sw) * 3);
  for (int y = y0; y < y1; ++y) {
    // Down the covered rows first, so the source is read row by row.
    std::fill(sums.begin(), sums.end(), 0);
    for (int k = 0; k < rows.count[y]; ++k) {
      const std::int64_t wy = rows.weight[rows.offset[y] + k];
      const std::uint32_t* in = src.row(rows.first[y] + k);
      std::int64_t* s = sums.data();
      for (int i = 0; i < sw; ++i, s += 3) {
        const std::uint32_t p = in[i];
        s[0] += wy * std::int64_t((p >> 16) & 0xFF);
        s[1] += wy * std::int64_t((p >> 8) & 0xFF);
        s[2] += wy * std::int64_t(p & 0xFF);
      }
    }
    std::uint32_t* o = out.row(y);
    for (int x = 0; x < ow; ++x) {
      std::int64_t r = 0, g = 0, b = 0;
      const std::int64_t* s = sums.data() + std::size_t(columns.first[x]) * 3;
      const std::int64_t* wx = columns.weight.data() + columns.offset[x];
      for (int k = 0; k < columns.count[x]; ++k, s += 3) {
        r += wx[k] * s[0];
        g += wx[k] * s[1];
        b += wx[k] * s[2];
      }
      o[x] = 0xFF000000u | (roundHalfUp(r, total) << 16) | (roundHalfUp(g, total) << 8) |
             roundHalfUp(b, total);
    }
  }
}

BitmapDataPtr AreaAverageMethod::resize(const BitmapData& src, int width, int height) {
  auto out = std::make_shared<BitmapData>(width, height, true, 0xFFFFFFFF);
  if (src.disposed()) return out;
  const Coverage columns = coverage(src.width(), width);
  const Coverage rows = coverage(src.height(), height);
  // Every source pixel is read about once per output row that covers it.
  const double work = double(src.width()) * std::max(src.height(), height);
  parallelBands(0, height, threadsFor(work, 1e6),
                [&](int y0, int y1) { averageRows(src, *out, columns, rows, y0, y1); });
  out->touch();
  return out;
}

}  // namespace paxu
