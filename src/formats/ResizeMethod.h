#pragma once
// The names of the page scaling methods, and the one call that fits a page with any of them.
#include <string>

#include "formats/BitmapData.h"
#include "formats/ScaledDraw.h"
#include "formats/resample/BicubicResampling.h"

namespace paxu {

class ResizeMethod {
 public:
  inline static const std::string NO_FILTER = "No Filter";
  inline static const std::string NO_FILTER_QUALITY = "No Filter WithQuality";
  inline static const std::string BICUBIC = "Bicubic";
  inline static const std::string AREA_AVERAGE = "AreaAverage";
  inline static const std::string BLUR_SHARPEN = "Blur+Sharpen";

  // The page src fitted with scale into a new bitmap: width x height for every method but
  // "Bicubic", which makes truncate(w * scale) x truncate(h * scale). src is not changed.
  // The plain draws run at stageQuality ("No Filter", the last step of "Blur+Sharpen") or at
  // 16x16 ("No Filter WithQuality"). bicubic is the caller's long-lived resampler; without
  // one a temporary is used. Throws std::invalid_argument for any other method name.
  static BitmapDataPtr fitWithMethod(const std::string& method, const BitmapData& src, double scale,
                                     int width, int height, BicubicResampling* bicubic = nullptr,
                                     DrawQuality stageQuality = DrawQuality::Best);

 private:
  static BitmapDataPtr drawFitted(const BitmapData& src, double scale, int width, int height,
                                  DrawQuality quality);
};

}  // namespace paxu
