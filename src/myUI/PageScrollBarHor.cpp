/*
 * Configures the base slider with a scaled thumb, a centred line and a fill bar.
 */
#include "myUI/PageScrollBarHor.h"

#include "config/Settings.h"

namespace paxu {

PageScrollBarHor::PageScrollBarHor(double w, double h, int maxValue)
    : PageScrollBarBase(
          w, h, maxValue,
          Style{32 * Settings::scale, 3, 0xFF9933, 0x000000, true, false, false, true, 1}) {}

}  // namespace paxu
