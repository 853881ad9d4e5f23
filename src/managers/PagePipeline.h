#pragma once
// What follows a new current page, as one call chain: the page view manager fits it into layer 0
// ("PageResized"); in page mode the whole page shows, in anime mode its panels are detected on
// the fitted page and handed to the animation controller ("pageCompleted").
//
// Detection results are kept per page and fit, so showing the page on screen again (a panel step
// that starts from the whole page, a pause and resume) neither refits nor detects again.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "formats/BitmapData.h"
#include "formats/KomaLinkedList.h"
#include "formats/KomaOptions.h"
#include "formats/KomaResult.h"

namespace paxu {

class CurrentPage;
class BitmapData;
class PageLayers;
struct ShownWith;

class PagePipeline {
  class SingletonEnforcer {};

 public:
  explicit PagePipeline(SingletonEnforcer);
  static PagePipeline& getInstance();

  // `with`: what is shown with the page (the other page of its spread, the turns).
  void present(const CurrentPage& page, const ShownWith& with);
  void present(const CurrentPage& page);
  // Hands the page on screen to anime mode as it is shown, as if it had just been presented.
  // False, handing nothing, when it is not shown fitted to the view as it is now or another page
  // has been asked for: that page must be loaded.
  bool animatePageOnScreen();

  // The panels of a fitted page, as the reader detects them: the page reduced to the analysis
  // height, black and white, then the detector. The rectangles are in analysis pixels;
  // analysisScale maps fitted-page pixels to them (analysis height / fitted height).
  struct DetectedPanels {
    KomaLinkedList panels;
    double analysisScale = 1;
  };
  static DetectedPanels detectPanels(const BitmapData& fittedPage);
  // The named detector ("exact" or "refined") on a page already reduced to the analysis height.
  // The exact detector reads the black-and-white image, made here in place; the refined one
  // reads the grey reduction itself.
  static KomaResult detectOnAnalysis(BitmapData& reduced, const std::string& detector,
                                     const KomaOptions& options);

  // Everything detection made of a fitted page: the black-and-white analysis image, the
  // detector's whole result (profiles, cuts, panels) and the analysis scale.
  struct Analysis {
    BitmapDataPtr image;
    KomaResult result;
    double scale = 1;
  };
  static Analysis analyze(const BitmapData& fittedPage);
  static Analysis analyze(const BitmapData& fittedPage, const std::string& detector,
                          const KomaOptions& options);

  // In anime mode a page fitted ahead is analysed ahead too, on the worker that fits it, and
  // the animation layer's copy of it made there: turning to it then detects and copies nothing.
  // Returns the work to run with the fitted page, or nothing in page mode.
  std::function<void(const BitmapDataPtr&)> prepareAhead();
  // The panels of the page on screen in page mode, from the detections cache or detected now
  // and kept there, with the size of the fit they were detected on; nothing without a page.
  struct PanelsOnScreen {
    DetectedPanels detected;
    int fittedWidth = 0, fittedHeight = 0;
  };
  std::optional<PanelsOnScreen> panelsOnScreen();

  // How many detections made ahead were taken, for the tests and benchmarks.
  std::uint64_t detectionsTakenAhead() const { return _detectionsTakenAhead; }

  // How many detections have run (not served from the cache), for the tests and benchmarks.
  std::uint64_t detections() const { return _detections; }

  static constexpr std::size_t CACHED_PAGES = 8;

 private:
  struct Key {
    std::uint64_t document;
    int index;
    int width, height;
    bool landscape;
    double screenSize;
    std::string detector;
    bool leftToRight;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    DetectedPanels detected;
  };
  struct Ahead;
  void showWholePage(PageLayers& layers);
  bool takeAhead(const Key& key, const BitmapDataPtr& fitted);
  void handToAnime(const CurrentPage& page, const BitmapDataPtr& fitted);
  DetectedPanels panelsFor(const Key& key, const BitmapDataPtr& fitted);

  std::list<Entry> _cache;  // most recent first
  int _cachedForWidth = -1, _cachedForHeight = -1;
  std::uint64_t _detections = 0;
  std::uint64_t _detectionsTakenAhead = 0;
  std::shared_ptr<Ahead> _ahead;
};

}  // namespace paxu
