#include "managers/PageViewManager.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "comic/CurrentPage.h"
#include "config/Settings.h"
#include "formats/Parallel.h"
#include "formats/ResizeMethod.h"
#include "managers/PageLayers.h"
#include "platform/Diagnostics.h"
#include "platform/ImageDecoder.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
DrawQuality qualityNamed(const std::string& q) {
  if (q == "low") return DrawQuality::Low;
  if (q == "medium") return DrawQuality::Medium;
  if (q == "best") return DrawQuality::Best;
  return DrawQuality::High;
}

DrawQuality stageQuality() {
  return qualityNamed(Settings::stage ? Settings::stage->quality : "high");
}
}  // namespace

// A fit made on a worker for a page not yet shown.
struct PageViewManager::AheadFit {
  std::weak_ptr<const BitmapData> from;
  double forWidth = 0, forHeight = 0;
  std::string method;
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  bool cancelled = false;  // wanted before a worker took it up: fitted the usual way
  bool done = false;
  BitmapDataPtr fitted;  // null when the fit failed
  // Event thread: what else is made of the fit was asked for (made with it, or after it).
  bool followed = false;
  // Asked for after the job began: run by the worker once the fit is handed over.
  std::function<void(const BitmapDataPtr&)> lateThen;

  // Fits the page on the calling worker, on that one core (the event thread has its own
  // work meanwhile); null when it cannot be fitted: showPage fits again and reports why.
  BitmapDataPtr make(const BitmapDataPtr& page, DrawQuality quality) const {
    if (!page || page->disposed()) return nullptr;
    try {
      SerialScope serial;
      BicubicResampling bicubic;
      const Fit f = fitSize(page->width(), page->height(), forWidth, forHeight);
      BitmapDataPtr made = ResizeMethod::fitWithMethod(method, *page, f.scale, int(f.width),
                                                       int(f.height), &bicubic, quality);
      // An opaque page is drawn on screen without blending.
      made->checkOpaque();
      return made;
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // The worker that decodes the page names it when it is done: read under the lock.
  bool isFor(const BitmapDataPtr& page, double tW, double tH, const std::string& withMethod) {
    std::lock_guard lk(m);
    return from.lock() == page && forWidth == tW && forHeight == tH && method == withMethod;
  }
  // Hands the fit to whoever waits for it; `page` names the page it is of when that was not
  // known when the job was made.
  void finish(BitmapDataPtr made, const BitmapDataPtr* page = nullptr) {
    std::function<void(const BitmapDataPtr&)> late;
    {
      std::lock_guard lk(m);
      if (page) from = *page;
      fitted = made;
      done = true;
      late = std::move(lateThen);
      cv.notify_all();
    }
    if (late) late(made);
  }
};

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
  PageLayout shown = PageLayout::single(current.index(), page->width(), page->height(), tW, tH);
  if (!canReuseFit(page, tW, tH)) {
    BitmapDataPtr fitted = takeAheadFit(page, tW, tH);
    if (!fitted) {
      try {
        fitted = ResizeMethod::fitWithMethod(_method, *page, _scale, int(_fittedWidth),
                                             int(_fittedHeight), &_bicubic, stageQuality());
        fitted->checkOpaque();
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
    _layout = std::move(shown);
    showFitted(std::move(fitted), tW, tH);
  } else {
    _layout = std::move(shown);
    showFitted(_panel->layers().front()->bitmapData(), tW, tH);
  }
  Event resized(PAGE_RESIZED);
  dispatchEvent(resized);
  return true;
}

void PageViewManager::fitAhead(const BitmapDataPtr& page) {
  if (!page || page->disposed()) return;
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  if (tW < 1 || tH < 1) return;
  // Asked for again (the page came from the cache): the fit made or being made serves.
  if (_ahead && _ahead->isFor(page, tW, tH, _method)) return;
  // Or the page is on screen already, fitted so.
  if (_panel && !_panel->layers().empty() && canReuseFit(page, tW, tH)) return;
  auto job = std::make_shared<AheadFit>();
  job->from = page;
  job->forWidth = tW;
  job->forHeight = tH;
  job->method = _method;
  _ahead = job;
  const DrawQuality quality = stageQuality();
  auto then = followFitAhead ? followFitAhead() : nullptr;
  job->followed = bool(then);
  ImageDecoder::runAsync(
      [job, page, quality, then] {
        {
          std::lock_guard lk(job->m);
          if (job->cancelled) return DecodeResult{nullptr, "fit no longer needed"};
          job->started = true;
        }
        BitmapDataPtr fitted = job->make(page, quality);
        if (then) then(fitted);
        job->finish(fitted);
        return DecodeResult{fitted, {}};
      },
      [](DecodeResult) {});
}

std::function<void(const BitmapDataPtr&)> PageViewManager::fitWhenDecoded(
    double tW, double tH, const std::string& method, const std::string& quality,
    std::function<void(const BitmapDataPtr&)> then) {
  auto job = std::make_shared<AheadFit>();
  job->forWidth = tW;
  job->forHeight = tH;
  job->method = method;
  job->started = true;  // made where the page is decoded, never queued
  _ahead = job;
  job->followed = bool(then);
  const DrawQuality q = qualityNamed(quality);
  return [job, q, then = std::move(then)](const BitmapDataPtr& page) {
    BitmapDataPtr made = job->make(page, q);
    if (then) then(made);
    job->finish(made, &page);
  };
}

// A fit made ahead while nothing else was wanted of it (in page mode, before anime mode began)
// gets what is wanted of it now: on a worker when it is made, or on its own worker once it is.
void PageViewManager::followFitMadeAhead() {
  std::shared_ptr<AheadFit> job = _ahead;
  if (!job || !followFitAhead || job->followed) return;
  {
    std::lock_guard lk(job->m);
    if (job->cancelled || (job->done && !job->fitted)) return;
  }
  auto then = followFitAhead();
  if (!then) return;
  job->followed = true;
  BitmapDataPtr fitted;
  {
    std::lock_guard lk(job->m);
    if (!job->done) {
      job->lateThen = std::move(then);
      return;
    }
    fitted = job->fitted;
  }
  ImageDecoder::runAsync(
      [then, fitted] {
        then(fitted);
        return DecodeResult{nullptr, "made ahead"};
      },
      [](DecodeResult) {});
}

std::function<void(const BitmapDataPtr&)> PageViewManager::fitNextWhenDecoded() {
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  if (tW < 1 || tH < 1 || !_panel || _panel->layers().empty()) return {};
  // What else is made of a page fitted ahead is made here too, before the fit is handed over.
  return fitWhenDecoded(tW, tH, _method, Settings::stage ? Settings::stage->quality : "high",
                        followFitAhead ? followFitAhead() : nullptr);
}

// The fit made ahead for this very page, size and method; waits for one still being made, but
// not for one still queued behind other work: that could take as long as the work before it.
BitmapDataPtr PageViewManager::takeAheadFit(const BitmapDataPtr& page, double tW, double tH) {
  std::shared_ptr<AheadFit> job = _ahead;
  if (!job || !job->isFor(page, tW, tH, _method)) return nullptr;
  _ahead.reset();
  std::unique_lock lk(job->m);
  if (!job->started) {
    job->cancelled = true;
    return nullptr;
  }
  job->cv.wait(lk, [&] { return job->done; });
  if (job->fitted) ++_fitsTakenAhead;
  return job->fitted;
}

bool PageViewManager::aheadFitStarted() const {
  if (!_ahead) return false;
  std::lock_guard lk(_ahead->m);
  return _ahead->started;
}

// Layer 0 still holds the fit of this very page, for this size and method.
bool PageViewManager::showsFitted(const CurrentPage& current) const {
  const BitmapDataPtr page = current.data();
  return page && !page->disposed() && _panel && !_panel->layers().empty() &&
         canReuseFit(page, Settings::targetWidth, Settings::targetHeight);
}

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
  if (Stage* stage = Stage::current()) stage->presentSoon();
}

}  // namespace paxu
