#pragma once
// Reduction with a pre-filter: blur the source a little wider the stronger the reduction,
// sharpen it back, then one smoothed scaled draw.
#include "formats/BitmapData.h"
#include "formats/ScaledDraw.h"

namespace paxu {

class BlurSharpen {
 public:
  // Filters src in place (callers that need it afterwards pass a copy) and draws it
  // through the scale (scale, scale) into a new width x height bitmap filled with opaque
  // white, with smoothing at the given quality (the display's).
  static BitmapDataPtr resize(BitmapData& src, unsigned width, unsigned height, double scale,
                              DrawQuality quality = DrawQuality::Best);
  // max(2, truncate(1 / scale)).
  static int blurWidth(double scale);

 private:
  static constexpr int BLUR_QUALITY = 3;
  static void blur(BitmapData& src, int width);
  static void sharpen(BitmapData& src, int width);
};

}  // namespace paxu
