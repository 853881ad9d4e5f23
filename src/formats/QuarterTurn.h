#pragma once
// A bitmap turned by quarter turns clockwise (exact: pixels move, none is resampled). No Qt here.
#include "formats/BitmapData.h"

namespace paxu {

// turns is taken modulo 4; 0 gives a copy.
BitmapDataPtr turnedByQuarters(const BitmapData& src, int turns);

}  // namespace paxu
