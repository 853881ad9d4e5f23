#pragma once
// The renderer's bitmap filters, applied in place.
#include <array>

#include "formats/BitmapData.h"

namespace paxu {

// Box blur blurX pixels wide horizontally and blurY pixels high vertically, each applied
// `quality` times (3 approximates a Gaussian). A width below or at 1 leaves that direction
// as it is. The box is centred on the pixel: an even or fractional width takes the
// outermost pixels at partial weight (width 2 weighs 1/4, 1/2, 1/4). Beyond the edges the
// edge pixel is repeated. Semi-transparent pixels are blurred premultiplied.
void applyBlur(BitmapData& bd, double blurX, double blurY, int quality);

// 3 x 3 convolution, row by row from the top left: each channel becomes
// sum(matrix * neighbourhood) / divisor + bias, rounded and clamped to 0..255. With
// preserveAlpha the alpha channel is left as it is. Beyond the edges the edge pixel is
// repeated when clamp is set, else transparent black is read. A divisor of 0 counts as 1.
void applyConvolution(BitmapData& bd, const std::array<double, 9>& matrix, double divisor,
                      double bias, bool preserveAlpha, bool clamp);

}  // namespace paxu
