/*
 * Shrinks an image in three steps, the first two sharing one width taken from the scale: blur,
 * sharpen, draw. The filters change src itself, and the scale is checked before either runs, so a
 * refused scale leaves src as it was.
 */
#include "formats/resample/BlurSharpen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "formats/Filters.h"

namespace paxu {

int BlurSharpen::blurWidth(double scale) {
  // A scale of 0.3 gives 3; 0.8 gives 1, which is raised to 2.
  if (!(scale > 0)) throw std::invalid_argument("scale must be positive");
  // The renderer caps its blur at 255 pixels anyway.
  return int(std::clamp(std::trunc(1 / scale), 2.0, 255.0));
}

void BlurSharpen::blur(BitmapData& src, int width) { applyBlur(src, width, width, BLUR_QUALITY); }

void BlurSharpen::sharpen(BitmapData& src, int width) {
  // p + (8p - neighbours) / width: the strength falls as the blur widens.
  const double c = 8 + width;
  // The nine weights add up to width, which is also the divisor, so a flat area keeps its value:
  // for width 2 the centre is 10, and 10 - 8 = 2.
  const std::array<double, 9> kernel = {-1, -1, -1, -1, c, -1, -1, -1, -1};
  applyConvolution(src, kernel, width, 0, true, true);
}

BitmapDataPtr BlurSharpen::resize(BitmapData& src, unsigned width, unsigned height, double scale,
                                  DrawQuality quality) {
  const int b = blurWidth(scale);
  auto out = std::make_shared<BitmapData>(int(width), int(height), true, 0xFFFFFFFF);
  blur(src, b);
  sharpen(src, b);
  drawScaled(*out, src, Matrix::scaling(scale, scale), true, quality);
  return out;
}

}  // namespace paxu
