#pragma once
// Turns each newly decoded page into the picture of the page view: fits it into the target
// size with the chosen resampling method, centres it in layer 0 and announces "PageResized".
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "formats/PageLayout.h"
#include "formats/ScaledDraw.h"
#include "formats/resample/BicubicResampling.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class CurrentPage;
class PageLayers;

// What is shown with a page: the other page of its spread (none for a page alone), and the
// quarter turns clockwise of each.
struct ShownWith {
  int partnerIndex = -1;
  BitmapDataPtr partner;
  int turns = 0, partnerTurns = 0;
  bool operator==(const ShownWith&) const = default;
};

class PageViewManager : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  static constexpr const char* PAGE_RESIZED = "PageResized";

  explicit PageViewManager(SingletonEnforcer);
  ~PageViewManager() override;
  // Every call records the panel to draw into.
  static PageViewManager& getInstance(PageLayers* pageViewPanel);
  static PageViewManager& getInstance();

  // One of the ResizeMethod names; used from the next fit on.
  const std::string& method() const { return _method; }
  void setMethod(const std::string& m) { _method = m; }

  // The scale and fitted size (before truncation) of a w x h page in a tW x tH view: the
  // page keeps its aspect and fills the view on one axis.
  struct Fit {
    double scale, width, height;
  };
  static Fit fitSize(int w, int h, double tW, double tH);

  using Shown = ShownWith;
  // The layout of page `index` (w x h) shown with `with`, in the current size: the spread in
  // reading order, right to left unless the reader reads left to right.
  static PageLayout layoutFor(int index, int w, int h, const Shown& with, double tW, double tH,
                              bool leftToRight);
  // The picture of a layout: each page fitted into its rectangle with `method`, turned, and the
  // pages drawn side by side on black. A page alone unturned is the plain fit.
  static BitmapDataPtr drawLayout(const PageLayout& layout, const BitmapData* const pages[2],
                                  const std::string& method, BicubicResampling* bicubic,
                                  DrawQuality quality);

  // Fits the current page (with what is shown beside it) into layer 0 and announces
  // "PageResized"; false when there is no page or no page view to show it in. The same pages
  // fitted again into the same size with the same method are not fitted twice.
  bool showPage(const CurrentPage& page, const Shown& with = {});
  // Fits a page that is likely shown next, on a worker, into the current size with the current
  // method; showing that page then takes this fit instead of making one (waiting for it if it
  // is being made; a fit still queued behind other work is dropped and the page fitted on the
  // spot). A newer call replaces an older one. `index` and `with` say what is shown with it.
  void fitAhead(const BitmapDataPtr& page, int index = -1, const Shown& with = {});
  // What else is made of a page fitted ahead, on the worker that fits it, before the fit is
  // handed over: asked for on the event thread, it returns the work to run with the fitted page
  // (null when it failed), or nothing.
  std::function<std::function<void(const BitmapDataPtr&)>()> followFitAhead;
  // Asks followFitAhead again for the fit made ahead, if it was made without what it now
  // returns (the mode changed since), and runs that on a worker.
  void followFitMadeAhead();
  // The same for a page not decoded yet (the first page, read while the reader starts), fitted
  // into tW x tH with `method` at the stage quality named `quality`: the function returned fits
  // the page once it is decoded, on the thread that decoded it, and must be called once, with
  // the page or with none. `then`, when given, runs there with the fit before it is handed over.
  std::function<void(const BitmapDataPtr&)> fitWhenDecoded(
      double tW, double tH, const std::string& method, const std::string& quality,
      std::function<void(const BitmapDataPtr&)> then = {});
  // fitWhenDecoded for the page read ahead next, into the current size with the current method
  // and quality; empty while there is no view to fit into.
  std::function<void(const BitmapDataPtr&)> fitNextWhenDecoded();
  // How many fits made ahead were taken by showPage, for the tests and benchmarks.
  std::uint64_t fitsTakenAhead() const { return _fitsTakenAhead; }
  // A worker has taken up the last fit asked for ahead (it may be done), for the tests.
  bool aheadFitStarted() const;
  PageLayers* pageLayers() const { return _panel; }
  // Whether layer 0 shows this page fitted into the current target size by the current method.
  bool showsFitted(const CurrentPage& page, const Shown& with = {}) const;
  // How many fits have been made (not reused), for the tests and benchmarks.
  std::uint64_t fits() const { return _fits; }

  // Which pages layer 0 shows and where on the stage (empty before the first fit).
  const PageLayout& layout() const { return _layout; }

  // The last fit: page pixels to view pixels, and the fitted size before truncation.
  double scale() const { return _scale; }
  double fittedWidth() const { return _fittedWidth; }
  double fittedHeight() const { return _fittedHeight; }

 private:
  bool canReuseFit(const BitmapDataPtr& page, double tW, double tH, const Shown& with = {}) const;
  struct AheadFit;
  BitmapDataPtr takeAheadFit(const BitmapDataPtr& page, double tW, double tH, const Shown& with);
  void showFitted(BitmapDataPtr fitted, double tW, double tH);

  std::string _method;
  PageLayers* _panel = nullptr;
  BicubicResampling _bicubic;
  double _scale = 0, _fittedWidth = 0, _fittedHeight = 0;
  PageLayout _layout;
  // What layer 0 holds: the fit of which page, into which size, by which method.
  std::weak_ptr<const BitmapData> _fittedFrom;
  std::weak_ptr<const BitmapData> _fitted;
  double _fittedForWidth = -1, _fittedForHeight = -1;
  std::string _fittedWithMethod;
  std::weak_ptr<const BitmapData> _fittedPartner;
  int _fittedPartnerIndex = -1, _fittedTurns = 0, _fittedPartnerTurns = 0;
  bool _fittedLeftToRight = false;
  std::uint64_t _fits = 0;
  std::uint64_t _fitsTakenAhead = 0;
  std::shared_ptr<AheadFit> _ahead;
};

}  // namespace paxu
