/*
 * Flips a page left for right and carries a result found on the flipped copy back to the unflipped
 * page, changing x positions but keeping the order of the records and komaSeqArr.
 */
#include "formats/KomaDirection.h"

#include <algorithm>
#include <string>

namespace paxu {

BitmapDataPtr mirroredPage(const BitmapData& page) {
  auto out = BitmapData::createUninitialized(page.width(), page.height(), page.transparent());
  for (int y = 0; y < page.height(); ++y) {
    const std::uint32_t* from = page.row(y);
    std::reverse_copy(from, from + page.width(), out->row(y));
  }
  return out;
}

namespace {

// The old right edge becomes the left one: in width 100, x 10 with width 30 gives x 60.
void mirror(Rectangle& r, double width) { r.x = width - r.x - r.width; }

void mirrorPosition(std::string& pos) {
  const auto swap = [&](const char* from, const char* to) {
    const auto at = pos.find(from);
    if (at == std::string::npos) return false;
    pos.replace(at, std::char_traits<char>::length(from), to);
    return true;
  };
  // "Right" is tried only when there was no "Left", otherwise the second swap would undo the
  // first.
  if (!swap("Left", "Right")) swap("Right", "Left");
}

void mirrorRecord(KomaData& koma, double width) {
  mirror(koma.rect, width);
  if (koma.centroid) koma.centroid->x = 1 - koma.centroid->x;  // a share of the content box
  mirrorPosition(koma.relativePos);
  for (const KomaDataPtr& child : koma.children)
    if (child) mirrorRecord(*child, width);
}

}  // namespace

void mirrorResult(KomaResult& result, double width) {
  for (auto it = result.komaDataArr.iterator(); it->hasNext();) mirrorRecord(*it->next(), width);
  for (Rectangle& r : result.komaSeqArr) mirror(r, width);
  mirror(result.contentBox, width);
  // The rows' panels are in content-box coordinates, left to right.
  for (auto& row : result.komasH) {
    for (Rectangle& r : row) mirror(r, result.contentBox.width);
    // Mirroring leaves the row running right to left, so reversing restores its left-to-right
    // order.
    std::reverse(row.begin(), row.end());
  }
}

}  // namespace paxu
