/*
 * Turns a method name into one scaling call and returns the new bitmap that call makes. The two
 * plain draws share drawFitted and differ in draw quality; the other names go to a resampler of
 * their own, and the blur and sharpen filters get a private copy of the page so that src stays as
 * it was.
 */
#include "formats/ResizeMethod.h"

#include <stdexcept>

#include "formats/resample/AreaAverageMethod.h"
#include "formats/resample/BlurSharpen.h"

namespace paxu {

BitmapDataPtr ResizeMethod::drawFitted(const BitmapData& src, double scale, int width, int height,
                                       DrawQuality quality) {
  // A page 101 wide at scale 0.5 ends at 50.5, so in a bitmap 51 wide column 50 shows the opaque
  // white fill.
  return drawScaledNew(src, Matrix::scaling(scale, scale), width, height, true, quality,
                       0xFFFFFFFF);
}

BitmapDataPtr ResizeMethod::fitWithMethod(const std::string& method, const BitmapData& src,
                                          double scale, int width, int height,
                                          BicubicResampling* bicubic, DrawQuality stageQuality) {
  if (method == NO_FILTER) return drawFitted(src, scale, width, height, stageQuality);
  if (method == NO_FILTER_QUALITY)
    return drawFitted(src, scale, width, height, DrawQuality::High16x16);
  if (method == AREA_AVERAGE) return AreaAverageMethod::resize(src, width, height);
  if (method == BICUBIC) {
    if (bicubic) return bicubic->resample(src, scale, scale);
    return BicubicResampling().resample(src, scale, scale);
  }
  if (method == BLUR_SHARPEN) {
    // The filters work in place, on a copy of the page.
    BitmapDataPtr copy = src.clone();
    return BlurSharpen::resize(*copy, unsigned(width), unsigned(height), scale, stageQuality);
  }
  throw std::invalid_argument("unknown resize method: " + method);
}

}  // namespace paxu
