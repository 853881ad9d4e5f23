/*
 * Takes a new current page from fitting to display. The page view manager fits it first; page mode
 * then shows it whole, while anime mode finds its panels and hands them to the animation
 * controller. Both handToAnime and panelsOnScreen get panels through panelsFor, which looks in a
 * short most-recent-first cache, then at a detection made ahead, and only then detects.
 * prepareAhead supplies the work for a page fitted early, and takeAhead accepts its result only if
 * page, settings and view size still match.
 */
#include "managers/PagePipeline.h"

#include <exception>
#include <mutex>

#include "comic/CurrentPage.h"
#include "config/Settings.h"
#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "formats/KomaDirection.h"
#include "formats/KomaRefined.h"
#include "formats/Parallel.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageLayers.h"
#include "managers/PageViewManager.h"
#include "managers/PageViewTransform.h"
#include "managers/ReadingMode.h"
#include "platform/Diagnostics.h"

namespace paxu {

// A detection made ahead: for which fitted page, with which settings, and what it found.
struct PagePipeline::Ahead {
  std::string detector;
  KomaOptions options;
  int forWidth = 0, forHeight = 0;
  // Guards the fields below, which run writes and takeAhead reads, possibly from different
  // threads.
  std::mutex m;
  bool done = false;
  // Weak, so that a job nobody takes does not keep its page's pixels in memory.
  std::weak_ptr<const BitmapData> fitted;
  KomaLinkedList panels;
  double scale = 1;
  BitmapDataPtr copy;

  void run(const BitmapDataPtr& page) {
    if (!page || page->disposed()) return;
    try {
      SerialScope serial;  // work ahead of need keeps to its one core
      Analysis analysis = analyze(*page, detector, options);
      BitmapDataPtr layerCopy = KomaAnimeController::animationCopy(page);
      // The slow work is finished before the lock is taken, so takeAhead never waits for an
      // analysis. Setting done last, under the same lock, means the results are seen complete or
      // not at all.
      std::lock_guard lk(m);
      panels = std::move(analysis.result.komaDataArr);
      scale = analysis.scale;
      copy = std::move(layerCopy);
      fitted = page;
      done = true;
    } catch (const std::exception&) {
      // Detected again when the page is shown, where a failure is reported.
    }
  }
};

PagePipeline::PagePipeline(SingletonEnforcer) {
  // The hook is called for each fit made ahead and returns the work for that one page, or nothing
  // in page mode.
  PageViewManager::getInstance().followFitAhead = [this] { return prepareAhead(); };
}

PagePipeline& PagePipeline::getInstance() {
  static PagePipeline instance{SingletonEnforcer{}};
  return instance;
}

void PagePipeline::present(const CurrentPage& page) { present(page, ShownWith{}); }

void PagePipeline::present(const CurrentPage& page, const ShownWith& with) {
  PageViewManager& view = PageViewManager::getInstance();
  if (!view.showPage(page, with)) return;
  PageLayers* layers = view.pageLayers();
  // Layers 0 to 2 are indexed without further checks from here on.
  if (!layers || layers->layers().size() < 3) return;
  if (ReadingMode::isPageMode()) {
    showWholePage(*layers);
    PageViewTransform::getInstance().present(page, *layers);
    return;
  }
  PageViewTransform::getInstance().hide(*layers);
  const BitmapDataPtr fitted = layers->layers()[0]->bitmapData();
  if (fitted && !fitted->disposed()) handToAnime(page, fitted);
}

bool PagePipeline::animatePageOnScreen() {
  const FileManager& files = FileManager::getInstance();
  const CurrentPage& page = files.currentPage();
  PageViewManager& view = PageViewManager::getInstance();
  // The current page can differ from the page asked for while a new one loads; animating the old
  // one then would show the wrong page.
  if (!files.hasPages() || page.index() != files.page() ||
      !view.showsFitted(page, files.shownWith(page.index())))
    return false;
  PageLayers* layers = view.pageLayers();
  if (!layers || layers->layers().size() < 3) return false;
  PageViewTransform::getInstance().hide(*layers);
  handToAnime(page, layers->layers()[0]->bitmapData());
  return true;
}

std::optional<PagePipeline::PanelsOnScreen> PagePipeline::panelsOnScreen() {
  const FileManager& files = FileManager::getInstance();
  const CurrentPage& page = files.currentPage();
  PageViewManager& view = PageViewManager::getInstance();
  if (!files.hasPages() || !view.showsFitted(page)) return std::nullopt;
  const BitmapDataPtr fitted = view.pageLayers()->layers()[0]->bitmapData();
  // Built from the same values as the key in handToAnime, so panels found in either mode serve the
  // other without a second detection.
  const Key key{page.document(),         page.index(),           fitted->width(),
                fitted->height(),        Settings::isLandscape,  Settings::screenSize,
                Settings::panelDetector, Settings::isLeftToRight};
  try {
    return PanelsOnScreen{panelsFor(key, fitted), fitted->width(), fitted->height()};
  } catch (const std::exception& e) {
    Diagnostics::failure(std::string("page not analysed: ") + e.what());
    return std::nullopt;
  }
}

void PagePipeline::showWholePage(PageLayers& layers) {
  const auto& l = layers.layers();
  l[0]->setVisible(true);
  l[1]->setVisible(false);
  l[2]->setVisible(false);
}

std::function<void(const BitmapDataPtr&)> PagePipeline::prepareAhead() {
  if (ReadingMode::isPageMode()) return nullptr;
  auto job = std::make_shared<Ahead>();
  // The settings are copied now because they may change before the job runs; takeAhead compares
  // these copies with the key.
  job->detector = Settings::panelDetector;
  job->options = KomaOptions{Settings::screenSize, Settings::isLandscape, Settings::isLeftToRight};
  job->forWidth = int(Settings::targetWidth);
  job->forHeight = int(Settings::targetHeight);
  // Only the newest job is kept for taking. An older one still running stays alive through its own
  // callback, and its result is dropped.
  _ahead = job;
  return [job](const BitmapDataPtr& fitted) { job->run(fitted); };
}

bool PagePipeline::takeAhead(const Key& key, const BitmapDataPtr& fitted) {
  // The job is given up whether or not it matches, so each is considered once and the page is
  // otherwise detected in the usual way.
  std::shared_ptr<Ahead> job = std::move(_ahead);
  if (!job) return false;
  std::lock_guard lk(job->m);
  // The bitmap itself must be the same one, not just the same size: an expired page locks to null
  // and does not match. panelsFor has already set the cached view size to the current one, so a
  // job for an earlier size fails here too.
  if (!job->done || job->fitted.lock() != fitted || job->detector != key.detector ||
      job->options.screenSize != key.screenSize || job->options.isLandscape != key.landscape ||
      job->options.leftToRight != key.leftToRight || job->forWidth != _cachedForWidth ||
      job->forHeight != _cachedForHeight)
    return false;
  // This does not count in _detections, which covers only detections run by panelsFor itself.
  _cache.push_front({key, {std::move(job->panels), job->scale}});
  if (_cache.size() > CACHED_PAGES) _cache.pop_back();
  KomaAnimeController::getInstance().offerCopy(fitted, std::move(job->copy));
  ++_detectionsTakenAhead;
  return true;
}

void PagePipeline::handToAnime(const CurrentPage& page, const BitmapDataPtr& fittedPtr) {
  const BitmapData& fitted = *fittedPtr;
  const Key key{page.document(),         page.index(),           fitted.width(),
                fitted.height(),         Settings::isLandscape,  Settings::screenSize,
                Settings::panelDetector, Settings::isLeftToRight};
  DetectedPanels detected;
  try {
    detected = panelsFor(key, fittedPtr);
  } catch (const std::exception& e) {
    // A page that cannot be analysed (a strip whose analysis copy would be too large) is held
    // whole, like a page without panels; this runs inside the page-loading chain, which an
    // escaping error would end.
    Diagnostics::failure(std::string("page not analysed: ") + e.what());
    // The panels stay empty and only the scale is filled in. A height of 0 would divide by zero,
    // so it gets a scale of 1.
    detected.analysisScale =
        fitted.height() > 0 ? double(Settings::HEIGHT_ANALYSIS) / fitted.height() : 1;
  }
  // The scale is published for the panel-frame overlay, which draws the engine's panels.
  Settings::analysisScale = detected.analysisScale;
  const FileManager& files = FileManager::getInstance();
  AnimePage taken;
  taken.panels = std::move(detected.panels);
  taken.analysisScale = detected.analysisScale;
  // For a fitted page 900 wide and twice the analysis height, the scale is 0.5 and this is 450.
  taken.analysisWidth = fitted.width() * detected.analysisScale;
  taken.analysisHeight = Settings::HEIGHT_ANALYSIS;
  taken.viewWidth = Settings::targetWidth;
  taken.viewHeight = Settings::targetHeight;
  taken.pageScale = PageViewManager::getInstance().scale();
  taken.page = files.page();
  taken.pageCount = files.totalPage();
  taken.decoded = page.data();
  taken.fullSizeDecoder = page.fullSizeDecoder();
  KomaAnimeController::getInstance().execute(taken);
  // The next page may have been fitted ahead before anime mode began.
  PageViewManager::getInstance().followFitMadeAhead();
}

PagePipeline::DetectedPanels PagePipeline::panelsFor(const Key& key,
                                                     const BitmapDataPtr& fittedPtr) {
  // Another fit makes every detection of the old one useless.
  if (int(Settings::targetWidth) != _cachedForWidth ||
      int(Settings::targetHeight) != _cachedForHeight) {
    // The view size is not part of Key, so the whole cache goes when it changes.
    _cache.clear();
    _cachedForWidth = int(Settings::targetWidth);
    _cachedForHeight = int(Settings::targetHeight);
  }
  for (auto it = _cache.begin(); it != _cache.end(); ++it) {
    if (!(it->key == key)) continue;
    // Moves the hit to the front without copying it, so the entry dropped from the back is the one
    // unused for longest.
    _cache.splice(_cache.begin(), _cache, it);
    return _cache.front().detected;
  }
  if (takeAhead(key, fittedPtr)) return _cache.front().detected;
  // If this throws, nothing is cached and the page is analysed again the next time it is asked
  // for.
  DetectedPanels detected = detectPanels(*fittedPtr);
  ++_detections;
  _cache.push_front({key, detected});
  if (_cache.size() > CACHED_PAGES) _cache.pop_back();
  return detected;
}

PagePipeline::DetectedPanels PagePipeline::detectPanels(const BitmapData& fittedPage) {
  Analysis analysis = analyze(fittedPage);
  return {std::move(analysis.result.komaDataArr), analysis.scale};
}

PagePipeline::Analysis PagePipeline::analyze(const BitmapData& fittedPage) {
  return analyze(fittedPage, Settings::panelDetector,
                 KomaOptions{Settings::screenSize, Settings::isLandscape, Settings::isLeftToRight});
}

PagePipeline::Analysis PagePipeline::analyze(const BitmapData& fittedPage,
                                             const std::string& detector,
                                             const KomaOptions& options) {
  AnalysisImage::Reduced reduced = AnalysisImage::reduce(fittedPage, Settings::HEIGHT_ANALYSIS);
  // The detector may rewrite the reduced bitmap in place, so the image returned below is as the
  // detector left it: black and white for the exact one. The fitted page is not changed.
  KomaResult result = detectOnAnalysis(*reduced.bitmap, detector, options);
  return {reduced.bitmap, std::move(result), reduced.scale};
}

KomaResult PagePipeline::detectOnAnalysis(BitmapData& reduced, const std::string& detector,
                                          const KomaOptions& options) {
  // This must return before the conversion below, since the refined detector needs the grey
  // levels.
  if (detector == KomaRefined::REFINED) return KomaRefined::analyze(reduced, options);
  AnalysisImage::toBlackAndWhite(reduced);
  if (!options.leftToRight) return Koma::analyzeSobel(reduced, reduced, options);
  // For left-to-right reading the detector runs on a mirrored copy, and its result is mirrored
  // back across the page width, so callers get coordinates of the page as it is shown.
  const BitmapDataPtr mirrored = mirroredPage(reduced);
  KomaResult result = Koma::analyzeSobel(*mirrored, *mirrored, options);
  mirrorResult(result, reduced.width());
  return result;
}

}  // namespace paxu
