#pragma once
// Projection profiles of the red channel: the mean of every row or column of a rectangle.
// Pixels outside the bitmap count as black, so a rectangle is never clipped.
#include <string_view>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

class Histogram {
 public:
  // One value per row.
  static constexpr std::string_view VERT = "vertical";
  // One value per column.
  static constexpr std::string_view HORI = "horizontal";

  // The rectangle's fields are truncated to whole pixels. Another direction gives no values.
  static std::vector<double> countGray(const BitmapData& bitmap, std::string_view direction,
                                       const Rectangle& rect);
  // Mean red of the rectangle over 0..1 (1 all white).
  static double countGrayRatio(const BitmapData& bitmap, const Rectangle& rect);

 private:
  static std::vector<double> columnMeans(const BitmapData& bitmap, int x, int y, int w, int h);
  static std::vector<double> rowMeans(const BitmapData& bitmap, int x, int y, int w, int h);
};

}  // namespace paxu
