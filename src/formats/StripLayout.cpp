/*
 * Turns page aspects into cumulative strip offsets and keeps the view's place as a page and a
 * share of it. Changes of page or view size rebuild the offsets first and then apply the stored
 * place again, since the pixel offset is always derived from the two. Scrolling goes the other
 * way, from a pixel offset back to page and share.
 */
#include "formats/StripLayout.h"

#include <algorithm>
#include <cmath>

namespace paxu {

void StripLayout::reset(int pageCount, double viewWidth, double viewHeight) {
  _aspects.assign(std::size_t(std::max(0, pageCount)), 0.0);
  _viewWidth = std::max(0.0, viewWidth);
  _viewHeight = std::max(0.0, viewHeight);
  _fallbackAspect = DEFAULT_ASPECT;
  _topPage = 0;
  _topShare = 0;
  rebuildTops();
}

bool StripLayout::isKnown(int page) const {
  return page >= 0 && page < pageCount() && _aspects[std::size_t(page)] > 0;
}

double StripLayout::aspectOf(int page) const {
  const double a = _aspects[std::size_t(page)];
  return a > 0 ? a : _fallbackAspect;
}

void StripLayout::setPageSize(int page, int width, int height) {
  if (page < 0 || page >= pageCount() || width <= 0 || height <= 0) return;
  const double aspect = double(height) / width;
  // Both must match: even when this page's aspect is unchanged, a different fallback alters the
  // height of every page not known yet.
  if (_aspects[std::size_t(page)] == aspect && _fallbackAspect == aspect) return;
  _aspects[std::size_t(page)] = aspect;
  _fallbackAspect = aspect;
  rebuildTops();
  // The place is the page at the top and the share of it: it holds as the pages around grow.
  scrollTo(_topPage, _topShare);
}

void StripLayout::setViewSize(double viewWidth, double viewHeight) {
  _viewWidth = std::max(0.0, viewWidth);
  _viewHeight = std::max(0.0, viewHeight);
  rebuildTops();
  scrollTo(_topPage, _topShare);
}

void StripLayout::rebuildTops() {
  // The extra last entry is the strip's bottom, so the last page's height is a difference of two
  // entries like the others.
  _tops.resize(_aspects.size() + 1);
  double y = 0;
  for (std::size_t i = 0; i < _aspects.size(); ++i) {
    _tops[i] = y;
    // Whole rows: the fitted pages meet without a seam.
    y += std::max(1.0, std::round(aspectOf(int(i)) * _viewWidth));
  }
  _tops[_aspects.size()] = y;
}

double StripLayout::pageTop(int page) const {
  return _tops[std::size_t(std::clamp(page, 0, pageCount()))];
}

double StripLayout::pageHeight(int page) const {
  if (page < 0 || page >= pageCount()) return 0;
  return _tops[std::size_t(page) + 1] - _tops[std::size_t(page)];
}

double StripLayout::totalHeight() const { return _tops.back(); }

int StripLayout::pageAt(double y) const {
  if (pageCount() == 0) return 0;
  // The first page whose bottom lies below y.
  auto it = std::upper_bound(_tops.begin() + 1, _tops.end(), y);
  // The search skips the leading 0, so its position is the page number. Tops of 0, 1200, 2400 put
  // y = 1200 on page 1; at or past 2400 the result is held to the last page.
  return std::min(int(it - (_tops.begin() + 1)), pageCount() - 1);
}

double StripLayout::maxOffset() const { return std::max(0.0, totalHeight() - _viewHeight); }

double StripLayout::offset() const {
  if (pageCount() == 0) return 0;
  return std::clamp(pageTop(_topPage) + _topShare * pageHeight(_topPage), 0.0, maxOffset());
}

void StripLayout::placeAt(double y) {
  y = std::clamp(y, 0.0, maxOffset());
  _topPage = pageAt(y);
  const double h = pageHeight(_topPage);
  _topShare = h > 0 ? std::clamp((y - pageTop(_topPage)) / h, 0.0, 1.0) : 0;
}

bool StripLayout::scrollBy(double dy) {
  const double before = offset();
  placeAt(before + dy);
  // Compares clamped offsets, so a push against either end reports false.
  return offset() != before;
}

void StripLayout::scrollTo(int page, double share) {
  if (pageCount() == 0) return;
  page = std::clamp(page, 0, pageCount() - 1);
  share = std::clamp(share, 0.0, 1.0);
  const double y = pageTop(page) + share * pageHeight(page);
  // Within reach, the share is stored as given rather than worked back from y, so repeated size
  // changes add no rounding to it.
  if (y <= maxOffset()) {
    _topPage = page;
    _topShare = share;
    return;
  }
  // Near the end the view stops at the strip's bottom.
  placeAt(y);
}

StripLayout::Range StripLayout::pagesBetween(double from, double to) const {
  if (pageCount() == 0 || to <= from) return {};
  const int first = pageAt(from);
  int last = pageAt(to);
  // A page that starts exactly at `to` shows none of its rows.
  if (last > first && pageTop(last) >= to) --last;
  return {first, last};
}

}  // namespace paxu
