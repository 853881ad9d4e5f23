#pragma once
// Exact area-weighted averaging: every output pixel is the mean of the source area it
// covers, each source pixel weighted by the part of it that is covered.
#include <cstdint>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

class AreaAverageMethod {
 public:
  // A new opaque width x height bitmap; the source's alpha is ignored.
  static BitmapDataPtr resize(const BitmapData& src, int width, int height);

 private:
  // The source cells one output index covers, with their coverage. Coverage is kept as an
  // integer: the real overlap multiplied by the output length, so all sums are exact.
  struct Coverage {
    std::vector<int> first, count, offset;
    std::vector<std::int64_t> weight;
  };
  static Coverage coverage(int srcLen, int outLen);
  static void averageRows(const BitmapData& src, BitmapData& out, const Coverage& columns,
                          const Coverage& rows, int y0, int y1);
  static std::uint32_t roundHalfUp(std::int64_t sum, std::int64_t total);
};

}  // namespace paxu
