/*
 * Keeps what is known of each page's shape and rebuilds the pairing whenever the comic, a shape or
 * the shift changes. Queries use that pairing only in the spread view of page mode; otherwise they
 * step by single pages.
 */
#include "managers/PageSpreads.h"

#include <algorithm>

#include "config/Settings.h"
#include "managers/ReadingMode.h"

namespace paxu {

void PageSpreads::reset(int pageCount, int cover, std::vector<bool> markedWide) {
  _count = std::max(0, pageCount);
  // In a comic of 10 pages, a cover of -1 or 12 becomes page 0.
  _cover = cover >= 0 && cover < _count ? cover : 0;
  _shifted = false;
  _marked = std::move(markedWide);
  _marked.resize(std::size_t(_count), false);
  _measured.assign(std::size_t(_count), false);
  pair();
}

bool PageSpreads::noteSize(int page, int w, int h) {
  if (page < 0 || page >= _count || w <= 0 || h <= 0) return false;
  const bool wide = w > h;
  // Rebuilds only when the shape changes: a second landscape size for the same page returns false.
  if (_measured[std::size_t(page)] == wide) return false;
  _measured[std::size_t(page)] = wide;
  pair();
  return true;
}

void PageSpreads::toggleShift() {
  _shifted = !_shifted;
  pair();
}

void PageSpreads::pair() {
  std::vector<bool> wide(std::size_t(_count), false);
  // Either source is enough to make a page stand alone.
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = _marked[i] || _measured[i];
  _pairing = SpreadPairing(_count, _cover, _shifted, wide);
}

bool PageSpreads::active() {
  return Settings::viewMode == ViewMode::Spread && ReadingMode::isPageMode();
}

PageSpreads::Spread PageSpreads::spreadOf(int page) const {
  if (!active() || _count == 0) return {std::clamp(page, 0, std::max(0, _count - 1)), 1};
  return _pairing.spreadOf(page);
}

int PageSpreads::nextFirst(int page) const {
  // With 10 pages, page 8 gives 9 and page 9 gives -1.
  if (!active()) return page + 1 < _count ? page + 1 : -1;
  return _pairing.nextFirst(page);
}

int PageSpreads::prevFirst(int page) const {
  if (!active()) return page > 0 && page <= _count ? page - 1 : -1;
  return _pairing.prevFirst(page);
}

}  // namespace paxu
