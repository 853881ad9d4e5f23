#include "managers/PagePipeline.h"

#include <exception>

#include "comic/CurrentPage.h"
#include "config/Settings.h"
#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "formats/KomaRefined.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageLayers.h"
#include "managers/PageViewManager.h"
#include "platform/Diagnostics.h"

namespace paxu {

PagePipeline& PagePipeline::getInstance() {
  static PagePipeline instance{SingletonEnforcer{}};
  return instance;
}

void PagePipeline::present(const CurrentPage& page) {
  PageViewManager& view = PageViewManager::getInstance();
  if (!view.showPage(page)) return;
  PageLayers* layers = view.pageLayers();
  if (!layers || layers->layers().size() < 3) return;
  if (Settings::isPageMode) {
    showWholePage(*layers);
    return;
  }
  const BitmapDataPtr fitted = layers->layers()[0]->bitmapData();
  if (fitted && !fitted->disposed()) handToAnime(page, *fitted);
}

void PagePipeline::showWholePage(PageLayers& layers) {
  const auto& l = layers.layers();
  l[0]->setVisible(true);
  l[1]->setVisible(false);
  l[2]->setVisible(false);
}

void PagePipeline::handToAnime(const CurrentPage& page, const BitmapData& fitted) {
  const Key key{page.document(),        page.index(),          fitted.width(),
                fitted.height(),        Settings::isLandscape, Settings::screenSize,
                Settings::panelDetector};
  KomaLinkedList panels;
  try {
    panels = panelsFor(key, fitted);
  } catch (const std::exception& e) {
    // A page that cannot be analysed (a strip whose analysis copy would be too large) is held
    // whole, like a page without panels; this runs inside the page-loading chain, which an
    // escaping error would end.
    Diagnostics::failure(std::string("page not analysed: ") + e.what());
  }
  KomaAnimeController::getInstance().execute(panels);
}

KomaLinkedList PagePipeline::panelsFor(const Key& key, const BitmapData& fitted) {
  // Another fit makes every detection of the old one useless.
  if (int(Settings::targetWidth) != _cachedForWidth ||
      int(Settings::targetHeight) != _cachedForHeight) {
    _cache.clear();
    _cachedForWidth = int(Settings::targetWidth);
    _cachedForHeight = int(Settings::targetHeight);
  }
  for (auto it = _cache.begin(); it != _cache.end(); ++it) {
    if (!(it->key == key)) continue;
    Settings::analysisScale = it->analysisScale;
    _cache.splice(_cache.begin(), _cache, it);
    return _cache.front().panels;
  }
  KomaLinkedList panels = detectPanels(fitted);
  ++_detections;
  _cache.push_front({key, panels, Settings::analysisScale});
  if (_cache.size() > CACHED_PAGES) _cache.pop_back();
  return panels;
}

KomaLinkedList PagePipeline::detectPanels(const BitmapData& fittedPage) {
  Analysis analysis = analyze(fittedPage);
  Settings::analysisScale = analysis.scale;
  return std::move(analysis.result.komaDataArr);
}

PagePipeline::Analysis PagePipeline::analyze(const BitmapData& fittedPage) {
  AnalysisImage::Reduced reduced = AnalysisImage::reduce(fittedPage, Settings::HEIGHT_ANALYSIS);
  KomaResult result = detectOnAnalysis(*reduced.bitmap, Settings::panelDetector,
                                       KomaOptions{Settings::screenSize, Settings::isLandscape});
  return {reduced.bitmap, std::move(result), reduced.scale};
}

KomaResult PagePipeline::detectOnAnalysis(BitmapData& reduced, const std::string& detector,
                                          const KomaOptions& options) {
  if (detector == KomaRefined::REFINED) return KomaRefined::analyze(reduced, options);
  AnalysisImage::toBlackAndWhite(reduced);
  return Koma::analyzeSobel(reduced, reduced, options);
}

}  // namespace paxu
