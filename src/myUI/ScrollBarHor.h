#pragma once
// The plainer page slider of the diagnostics panels: a gradient bar with marks and a grey thumb;
// its maximum is the page count.
#include "myUI/PageScrollBarBase.h"

namespace paxu {

class ScrollBarHor : public PageScrollBarBase {
 public:
  ScrollBarHor(double scrollBarWidth, double scrollBarHeight, int maxValue = 100);
  std::string className() const override { return "ScrollBarHor"; }
};

}  // namespace paxu
