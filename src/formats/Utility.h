#pragma once
// Cutting profiles into intervals, and finding the content box of a page.
#include <string_view>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

class Utility {
 public:
  static constexpr std::string_view VERT = "vertical";
  static constexpr std::string_view HORI = "horizontal";

  // The first index of every run of values strictly above threshold, ascending.
  static std::vector<int> findIndex(const std::vector<double>& values, double threshold);
  // Cuts [0, size) at the ascending positions, keeps the intervals longer than th * size and
  // stretches the outermost kept ones to 0 and size. "vertical" gives rectangles with x 0 and
  // width 0 along y; "horizontal" gives y 0 and height 0 along x; another direction, none.
  static std::vector<Rectangle> setKoma(const std::vector<int>& positions,
                                        std::string_view direction, int size, double th);
  // The page without its blank outer margins, in whole pixels inside the bitmap.
  static Rectangle detectOuterBox(const BitmapData& bitmap);

 private:
  struct Interval {
    int start;
    int end;
  };
  static std::vector<int> boundaries(const std::vector<int>& positions, int size);
  static std::vector<Interval> keptIntervals(const std::vector<int>& bounds, int size, double th);
  static Rectangle toRectangle(const Interval& interval, std::string_view direction);

  // The outermost dark pixel of one side's scan band, or -1 when the band has none.
  static int innermostLeft(const BitmapData& bitmap);
  static int innermostTop(const BitmapData& bitmap);
  static int outermostRight(const BitmapData& bitmap);
  static int outermostBottom(const BitmapData& bitmap);
};

}  // namespace paxu
