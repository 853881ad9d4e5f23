#pragma once
// The pages of a comic stacked top to bottom as one long strip, each at the view's width,
// without gaps, and where the view stands on it. The place is kept as the page at the top of
// the view and the share of that page above the view's top edge, so a page whose size becomes
// known late, or a view that changes width, leaves the reader on the same line of the same page.
// Pages not decoded yet take the shape of the last page whose size is known.
#include <cstdint>
#include <vector>

namespace paxu {

class StripLayout {
 public:
  // The shape pages take before any is known: a portrait page.
  static constexpr double DEFAULT_ASPECT = 1.5;

  // A strip of `pageCount` pages, none known yet, for a view of viewWidth x viewHeight, at the
  // top of page 0.
  void reset(int pageCount, double viewWidth, double viewHeight);
  int pageCount() const { return int(_aspects.size()); }
  double viewWidth() const { return _viewWidth; }
  double viewHeight() const { return _viewHeight; }

  // Page `page` is width x height pixels as decoded. Nothing moves on screen above the view's
  // top: the page at the top stays there at the same share of it.
  void setPageSize(int page, int width, int height);
  bool isKnown(int page) const;
  // Another view size; the page at the top stays at the top, at the same share of it.
  void setViewSize(double viewWidth, double viewHeight);

  // Where each page is on the strip, in whole view pixels, and the strip's length.
  double pageTop(int page) const;
  double pageHeight(int page) const;
  double totalHeight() const;
  // The page the strip offset y falls in (the last page at or beyond the end).
  int pageAt(double y) const;

  // The strip offset shown at the view's top edge, and the furthest it goes (the last page's
  // bottom at the view's bottom; 0 for a strip shorter than the view).
  double offset() const;
  double maxOffset() const;
  // Moves the view by dy pixels (positive: down the strip), stopping at both ends; false when
  // it could not move at all.
  bool scrollBy(double dy);
  // Puts the top of the view `share` (0 to 1) of the way down page `page`; kept within the ends.
  void scrollTo(int page, double share = 0);
  // The place: the page at the view's top edge and the share of it above that edge.
  int topPage() const { return _topPage; }
  double topShare() const { return _topShare; }

  // The pages any of whose rows lie between strip offsets from and to.
  struct Range {
    int first = 0, last = -1;  // empty when last < first
  };
  Range pagesBetween(double from, double to) const;
  // The pages the view shows now.
  Range visiblePages() const { return pagesBetween(offset(), offset() + _viewHeight); }

 private:
  void rebuildTops();
  void placeAt(double y);
  double aspectOf(int page) const;

  std::vector<double> _aspects;  // height / width; 0 while the page is not known
  std::vector<double> _tops;     // pageCount + 1 strip offsets at the view's width
  double _viewWidth = 0, _viewHeight = 0;
  double _fallbackAspect = DEFAULT_ASPECT;
  int _topPage = 0;
  double _topShare = 0;
};

}  // namespace paxu
