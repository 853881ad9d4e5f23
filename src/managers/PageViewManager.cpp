#include "managers/PageViewManager.h"

#include <exception>

#include "comic/CurrentPage.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/PageLayers.h"
#include "platform/Diagnostics.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
DrawQuality stageQuality() {
  const std::string q = Settings::stage ? Settings::stage->quality : "high";
  if (q == "low") return DrawQuality::Low;
  if (q == "medium") return DrawQuality::Medium;
  if (q == "best") return DrawQuality::Best;
  return DrawQuality::High;
}
}  // namespace

PageViewManager::PageViewManager(SingletonEnforcer) : _method(ResizeMethod::NO_FILTER) {}

PageViewManager::~PageViewManager() = default;

PageViewManager& PageViewManager::getInstance(PageLayers* pageViewPanel) {
  PageViewManager& m = getInstance();
  m._panel = pageViewPanel;
  return m;
}

PageViewManager& PageViewManager::getInstance() {
  static PageViewManager instance{SingletonEnforcer{}};
  return instance;
}

bool PageViewManager::showPage(const CurrentPage& current) {
  if (_panel) _panel->hideZubbo();
  // Holding the page keeps it alive through the fit even if the holder gets a new one; the
  // fit only reads it, so no copy of its pixels is needed.
  BitmapDataPtr page = current.data();
  if (!page || page->disposed() || !_panel || _panel->layers().empty()) return false;
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  computeFit(page->width(), page->height(), tW, tH);
  Settings::pageScale = _scale;
  if (!canReuseFit(page, tW, tH)) {
    BitmapDataPtr fitted = takePrefit(page, tW, tH);
    if (fitted) {
      ++_prefitsUsed;
    } else {
      try {
        fitted = ResizeMethod::fitWithMethod(_method, *page, _scale, int(_fittedWidth),
                                             int(_fittedHeight), &_bicubic, stageQuality());
      } catch (const std::exception& e) {
        // A fit that cannot be made (a sliver of a page, an unknown method) shows nothing new.
        Diagnostics::failure(std::string("page not fitted: ") + e.what());
        return false;
      }
    }
    ++_fits;
    _fittedFrom = page;
    _fitted = fitted;
    _fittedForWidth = tW;
    _fittedForHeight = tH;
    _fittedWithMethod = _method;
    page.reset();
    showFitted(std::move(fitted), tW, tH);
  } else {
    showFitted(_panel->layers().front()->bitmapData(), tW, tH);
  }
  Event resized(PAGE_RESIZED);
  dispatchEvent(resized);
  return true;
}

PageViewManager::Prefitter PageViewManager::prefitter() {
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  if (tW <= 0 || tH <= 0) return {};
  return [prefits = _prefits, tW, tH, method = _method,
          quality = stageQuality()](const BitmapDataPtr& page) {
    if (!page || page->disposed()) return;
    const Fit f = fitSize(page->width(), page->height(), tW, tH);
    BicubicResampling bicubic;  // the event thread's own stays its own
    BitmapDataPtr fitted;
    try {
      fitted = ResizeMethod::fitWithMethod(method, *page, f.scale, int(f.width), int(f.height),
                                           &bicubic, quality);
    } catch (const std::exception&) {
      return;  // the event thread tries again and reports it
    }
    std::lock_guard lock(prefits->m);
    prefits->kept.push_front({page, std::move(fitted), tW, tH, method});
    if (prefits->kept.size() > KEPT_PREFITS) prefits->kept.pop_back();
  };
}

// A fit made ahead for this page, size and method, once: the view owns it from now on.
BitmapDataPtr PageViewManager::takePrefit(const BitmapDataPtr& page, double tW, double tH) {
  std::lock_guard lock(_prefits->m);
  for (auto it = _prefits->kept.begin(); it != _prefits->kept.end(); ++it) {
    if (it->page.lock() != page || it->tW != tW || it->tH != tH || it->method != _method) continue;
    BitmapDataPtr fitted = std::move(it->fitted);
    _prefits->kept.erase(it);
    return fitted && !fitted->disposed() ? fitted : nullptr;
  }
  return nullptr;
}

// Layer 0 still holds the fit of this very page, for this size and method.
bool PageViewManager::canReuseFit(const BitmapDataPtr& page, double tW, double tH) const {
  const BitmapDataPtr shown = _panel->layers().front()->bitmapData();
  return shown && !shown->disposed() && shown == _fitted.lock() && page == _fittedFrom.lock() &&
         tW == _fittedForWidth && tH == _fittedForHeight && _method == _fittedWithMethod;
}

PageViewManager::Fit PageViewManager::fitSize(int w, int h, double tW, double tH) {
  if (double(w) / h < tW / tH) {
    double s = tH / h;
    return {s, s * w, tH};
  }
  double s = tW / w;
  return {s, tW, s * h};
}

void PageViewManager::computeFit(int w, int h, double tW, double tH) {
  Fit f = fitSize(w, h, tW, tH);
  _scale = f.scale;
  _fittedWidth = f.width;
  _fittedHeight = f.height;
}

void PageViewManager::showFitted(BitmapDataPtr fitted, double tW, double tH) {
  const auto& layer = _panel->layers().front();
  layer->setBitmapData(std::move(fitted));
  layer->setPosition((tW - _fittedWidth) * 0.5, (tH - _fittedHeight) * 0.5);
}

}  // namespace paxu
