/*
 * Adds a gradient-filled rectangle at the origin of a drawing, with the stops chosen by the bar's
 * direction.
 */
#include "myUI/MyGraphics.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace paxu {

namespace {

const std::vector<GradientStop>& horizontalStops() {
  static const std::vector<GradientStop> s = {
      {0x333333, 1, 0},   {0x666666, 1, 16},  {0x111111, 1, 48},  {0x090909, 1, 127},
      {0x111111, 1, 207}, {0x333333, 1, 239}, {0x060606, 1, 255},
  };
  return s;
}

const std::vector<GradientStop>& verticalStops() {
  static const std::vector<GradientStop> s = {
      {0x111111, 1, 0}, {0x333333, 1, 127}, {0x111111, 1, 255}};
  return s;
}

// Drops the fraction and turns negatives into 0: 47.8 gives 47, -3 gives 0.
double asUnsigned(double v) { return v <= 0 ? 0 : std::floor(v); }

}  // namespace

void MyGraphics::applyGradientColor(Graphics& target, double height, double width,
                                    bool isHorizontal, bool isLineDrawn) {
  const double w = asUnsigned(width), h = asUnsigned(height);
  if (isLineDrawn)
    target.lineStyle(0, 0x000000);
  else
    target.lineStyle();
  // A horizontal bar shades across its height, a vertical one across its width.
  const double angle = isHorizontal ? std::numbers::pi / 2 : 0;
  // The gradient box equals the rectangle, so the ratios 0 to 255 span it exactly: on a horizontal
  // bar 85 high the stop at 48 lies 16 down.
  target.beginGradientFill(isHorizontal ? horizontalStops() : verticalStops(), {0, 0, w, h}, angle);
  target.drawRect(0, 0, w, h);
  target.endFill();
  // Switches the outline off again, so that it does not carry over to what the caller draws next.
  target.lineStyle();
}

}  // namespace paxu
