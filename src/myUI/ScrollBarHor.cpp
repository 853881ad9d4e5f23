/*
 * Configures the base slider with a fixed-size thumb and no fill bar.
 */
#include "myUI/ScrollBarHor.h"

namespace paxu {

ScrollBarHor::ScrollBarHor(double w, double h, int maxValue)
    : PageScrollBarBase(w, h, maxValue,
                        Style{32, 2, 0xCCCCCC, 0x333333, false, true, true, false, 0}) {}

}  // namespace paxu
