#pragma once
// Bicubic resampling: every output pixel interpolates the source at its mapped position
// over a 4 x 4 neighbourhood with Keys' cubic (a = -0.5).
#include <array>

#include "formats/BitmapData.h"

namespace paxu {

class BicubicResampling {
 public:
  BicubicResampling() = default;

  // A new truncate(w * scaleX) x truncate(h * scaleY) bitmap. It starts opaque white and
  // every pixel is then overwritten by the kernel's result, alpha included.
  BitmapDataPtr resample(const BitmapData& source, double scaleX, double scaleY);

 private:
  static constexpr double A = -0.5;
  static double keys(double t);
  void run(BitmapData& out) const;

  // The kernel's inputs: the image, and the factors from output to source coordinates.
  const BitmapData* src = nullptr;
  std::array<double, 2> scale = {1, 1};
};

}  // namespace paxu
