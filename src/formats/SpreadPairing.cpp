/*
 * Splits the pages into consecutive spreads of one or two when constructed, recording each page's
 * spread index so that later lookups need no search. The navigation methods step to a page just
 * outside the current spread.
 */
#include "formats/SpreadPairing.h"

#include <algorithm>

namespace paxu {

SpreadPairing::SpreadPairing(int pageCount, int cover, bool shifted,
                             const std::vector<bool>& wide) {
  if (pageCount <= 0) return;
  if (cover < 0 || cover >= pageCount) cover = 0;
  auto isWide = [&](int p) { return p < int(wide.size()) && wide[std::size_t(p)]; };
  _spreadOf.assign(std::size_t(pageCount), 0);
  auto add = [&](int first, int count) {
    for (int p = first; p < first + count; ++p) _spreadOf[std::size_t(p)] = int(_spreads.size());
    _spreads.push_back({first, count});
  };
  int p = 0;
  for (; p <= cover; ++p) add(p, 1);
  if (shifted && p < pageCount) add(p++, 1);
  while (p < pageCount) {
    // With 6 pages, cover 0 and page 3 wide, the spreads are 0, 1-2, 3, 4-5; shifted, they are 0,
    // 1, 2, 3, 4-5.
    if (isWide(p) || p + 1 >= pageCount || isWide(p + 1)) {
      add(p++, 1);
      continue;
    }
    add(p, 2);
    p += 2;
  }
}

SpreadPairing::Spread SpreadPairing::spreadOf(int page) const {
  if (_spreads.empty()) return {};
  page = std::clamp(page, 0, pageCount() - 1);
  return _spreads[std::size_t(_spreadOf[std::size_t(page)])];
}

int SpreadPairing::nextFirst(int page) const {
  if (_spreads.empty()) return -1;
  const Spread s = spreadOf(page);
  return s.last() + 1 < pageCount() ? s.last() + 1 : -1;
}

int SpreadPairing::prevFirst(int page) const {
  if (_spreads.empty()) return -1;
  const Spread s = spreadOf(page);
  // The page before may be the second of a pair, so its spread is looked up to get the first.
  return s.first > 0 ? spreadOf(s.first - 1).first : -1;
}

}  // namespace paxu
