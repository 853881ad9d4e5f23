#pragma once
// Panel order for pages read left to right. The exact detector orders panels for right-to-left
// reading; on the page mirrored left for right its order, mirrored back, is the left-to-right
// one: rows still from the top down, each row from the left, a panel spanning several rows after
// the panels to its left in all of them.
#include "formats/BitmapData.h"
#include "formats/KomaResult.h"

namespace paxu {

// The page with its columns in reverse order.
BitmapDataPtr mirroredPage(const BitmapData& page);
// A result found on the mirrored page, in the coordinates of a page `width` pixels wide as it
// is: every rectangle mirrored, the records' positions ("TopLeft" ...) with them.
void mirrorResult(KomaResult& result, double width);

}  // namespace paxu
