#pragma once
// Continuous reading: the pages of the open comic stacked top to bottom at the view's width,
// without gaps, scrolled by pixels. The strip is drawn into the page view's spare layer (3):
// each page is fitted on the workers in bands of BAND rows, the bands near the view are kept
// (the ones ahead made before they show, the ones far behind dropped), and a scroll only copies
// the rows of the bands in view. Pages are decoded through their source's pageDecoder, never
// made the current page.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "formats/BitmapData.h"
#include "formats/StripLayout.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class PageSource;
class PageLayers;

class StripView : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  // The page at the view's top edge changed (the caption's page).
  static constexpr const char* TOP_PAGE_CHANGED = "topPageChanged";
  // The view moved on the strip within the same page.
  static constexpr const char* MOVED = "stripMoved";
  // Rows of the view in one fitted band.
  static constexpr int BAND = 1024;
  // What the strip keeps, fitted bands and decoded pages together: the page cache's budget.
  static constexpr std::size_t DEFAULT_BUDGET = 64u * 1024 * 1024;
  // The colour of a part of the strip whose band is not made yet.
  static constexpr std::uint32_t PENDING = 0xFF202020;

  explicit StripView(SingletonEnforcer);
  ~StripView() override;
  static StripView& getInstance();

  // Shows `source`'s pages as a strip in `layers`' spare layer, the view's top `share` of the
  // way down `page`.
  void start(PageSource& source, PageLayers& layers, double viewWidth, double viewHeight, int page,
             double share);
  // Back to the page view's own layers; what the strip held is let go.
  void stop();
  bool active() const { return _source != nullptr; }
  // The source shown; null when inactive.
  PageSource* source() const { return _source; }

  // Moves the view by dy view pixels (positive: down), stopping at the ends; false when it could
  // not move.
  bool scrollBy(double dy);
  // The view's height at a time (the sign gives the direction).
  bool scrollScreens(int screens);
  // The top of `page` at the top of the view.
  void showPage(int page, double share = 0);
  // A new view size: the page at the top stays there.
  void resize(double viewWidth, double viewHeight);

  const StripLayout& layout() const { return _layout; }
  int topPage() const { return _layout.topPage(); }
  double topShare() const { return _layout.topShare(); }

  // The bytes held now (bands and decoded pages), and the bands in view not made yet, for the
  // tests and benchmarks.
  std::size_t bytesHeld() const;
  int missingBandsInView() const;
  void setBudget(std::size_t bytes) { _budget = bytes; }
  // How many frames of the strip were drawn.
  std::uint64_t frames() const { return _frames; }

 private:
  using BandKey = std::pair<int, int>;  // page, band
  int bandsOf(int page) const;
  void draw();
  void request();
  void decode(int page);
  void decoded(int page, std::uint64_t generation, BitmapDataPtr page_);
  void makeBand(int page, int band);
  void dropFarAway();
  void placeChanged(int topBefore);
  // The strip offsets within which bands are made and kept.
  double keepFrom() const;
  double keepTo() const;

  PageSource* _source = nullptr;
  PageLayers* _layers = nullptr;
  StripLayout _layout;
  std::map<BandKey, BitmapDataPtr> _bands;
  std::set<BandKey> _making;
  std::map<int, BitmapDataPtr> _decoded;
  std::set<int> _decoding;
  std::uint64_t _generation = 0;  // a new strip or width: work of an older one is dropped
  std::size_t _budget = DEFAULT_BUDGET;
  std::uint64_t _frames = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
