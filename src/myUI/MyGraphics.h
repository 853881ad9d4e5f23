#pragma once
// The dark gradient backgrounds of the controls.
#include "platform/Graphics.h"

namespace paxu {

class MyGraphics {
 public:
  MyGraphics() = delete;
  // Adds a width x height rectangle from (0, 0) with the gradient of a horizontal bar (top to
  // bottom) or a vertical one (left to right); what the target has drawn stays.
  static void applyGradientColor(Graphics& target, double height, double width,
                                 bool isHorizontal = false, bool isLineDrawn = true);
};

}  // namespace paxu
