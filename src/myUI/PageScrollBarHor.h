#pragma once
// The page slider of the reading screen: a black bar with an orange thumb and a fill bar up to
// it; its value runs from the first page to the last.
#include "myUI/PageScrollBarBase.h"

namespace paxu {

class PageScrollBarHor : public PageScrollBarBase {
 public:
  PageScrollBarHor(double scrollBarWidth, double scrollBarHeight, int maxValue = 100);
  std::string className() const override { return "PageScrollBarHor"; }
  // The thumb's diameter, 32 x Settings.scale.
  double THUMB_WIDTH() const { return thumbDiameter(); }
};

}  // namespace paxu
