#pragma once
// The black-and-white copy of a fitted page on which panels are detected.
#include <cstdint>

#include "formats/BitmapData.h"

namespace paxu {

class AnalysisImage {
 public:
  static constexpr std::uint32_t BW_THRESHOLD = 0xFFAAAAAA;

  struct Reduced {
    BitmapDataPtr bitmap;  // width x height, opaque
    double scale = 1;      // height / the page's height
  };
  // The page scaled to the given height (smoothed), over opaque white.
  static Reduced reduce(const BitmapData& page, std::uint32_t height);
  // In place, two passes over whole ARGB values compared as unsigned numbers: below the
  // threshold becomes opaque black, then above it opaque white; equal values stay.
  static void toBlackAndWhite(BitmapData& bd);
};

}  // namespace paxu
