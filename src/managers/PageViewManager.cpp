#include "managers/PageViewManager.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "comic/CurrentPage.h"
#include "config/Settings.h"
#include "formats/Parallel.h"
#include "formats/QuarterTurn.h"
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
  // What is shown with the page, and their order (the page's index; -1 when alone).
  int index = -1;
  std::weak_ptr<const BitmapData> partner;
  int partnerIndex = -1, turns = 0, partnerTurns = 0;
  bool leftToRight = false;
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
  BitmapDataPtr make(const BitmapDataPtr& page, DrawQuality quality,
                     const BitmapDataPtr& with = nullptr) const {
    if (!page || page->disposed() || (with && with->disposed())) return nullptr;
    try {
      SerialScope serial;
      BicubicResampling bicubic;
      Shown shown{partnerIndex, with, turns, partnerTurns};
      const PageLayout layout =
          layoutFor(index, page->width(), page->height(), shown, forWidth, forHeight, leftToRight);
      const BitmapData* pages[2] = {page.get(), with.get()};
      if (with && partnerIndex < index) std::swap(pages[0], pages[1]);
      BitmapDataPtr made = drawLayout(layout, pages, method, &bicubic, quality);
      // An opaque page is drawn on screen without blending.
      made->checkOpaque();
      return made;
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  // The worker that decodes the page names it when it is done: read under the lock.
  bool isFor(const BitmapDataPtr& page, double tW, double tH, const std::string& withMethod,
             const Shown& with, bool ltr) {
    std::lock_guard lk(m);
    return from.lock() == page && forWidth == tW && forHeight == tH && method == withMethod &&
           partner.lock() == with.partner && partnerIndex == with.partnerIndex &&
           turns == with.turns && partnerTurns == with.partnerTurns &&
           (!with.partner || leftToRight == ltr);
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

bool PageViewManager::showPage(const CurrentPage& current, const Shown& with) {
  if (_panel) _panel->hideZubbo();
  // Holding the page keeps it alive through the fit even if the holder gets a new one; the
  // fit only reads it, so no copy of its pixels is needed.
  BitmapDataPtr page = current.data();
  if (!page || page->disposed() || !_panel || _panel->layers().empty()) return false;
  if (with.partner && with.partner->disposed()) return false;
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  PageLayout shown = layoutFor(current.index(), page->width(), page->height(), with, tW, tH,
                               Settings::isLeftToRight);
  const PageRect bounds = shown.bounds();
  _scale = shown.pages.front().scale;
  _fittedWidth = bounds.width;
  _fittedHeight = bounds.height;
  Settings::pageScale = _scale;
  if (!canReuseFit(page, tW, tH, with)) {
    BitmapDataPtr fitted = takeAheadFit(page, tW, tH, with);
    if (!fitted) {
      try {
        const BitmapData* pages[2] = {page.get(), with.partner.get()};
        if (with.partner && with.partnerIndex < current.index()) std::swap(pages[0], pages[1]);
        fitted = drawLayout(shown, pages, _method, &_bicubic, stageQuality());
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
    _fittedPartner = with.partner;
    _fittedPartnerIndex = with.partnerIndex;
    _fittedTurns = with.turns;
    _fittedPartnerTurns = with.partnerTurns;
    _fittedLeftToRight = Settings::isLeftToRight;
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

PageLayout PageViewManager::layoutFor(int index, int w, int h, const Shown& with, double tW,
                                      double tH, bool leftToRight) {
  if (!with.partner) return PageLayout::single(index, w, h, tW, tH, with.turns);
  const int pw = with.partner->width(), ph = with.partner->height();
  if (with.partnerIndex < index)
    return PageLayout::spread(with.partnerIndex, pw, ph, with.partnerTurns, index, w, h, with.turns,
                              !leftToRight, tW, tH);
  return PageLayout::spread(index, w, h, with.turns, with.partnerIndex, pw, ph, with.partnerTurns,
                            !leftToRight, tW, tH);
}

BitmapDataPtr PageViewManager::drawLayout(const PageLayout& layout,
                                          const BitmapData* const pages[2],
                                          const std::string& method, BicubicResampling* bicubic,
                                          DrawQuality quality) {
  auto fitOne = [&](const ShownPage& at, const BitmapData& page) {
    // Fitted as the page lies, then turned: the turn moves only the fitted pixels.
    const bool across = at.quarterTurns % 2 == 1;
    const double w = across ? at.rect.height : at.rect.width;
    const double h = across ? at.rect.width : at.rect.height;
    BitmapDataPtr fitted =
        ResizeMethod::fitWithMethod(method, page, at.scale, int(w), int(h), bicubic, quality);
    return at.quarterTurns == 0 ? fitted : turnedByQuarters(*fitted, at.quarterTurns);
  };
  if (layout.pages.size() == 1) return fitOne(layout.pages.front(), *pages[0]);
  const PageRect bounds = layout.bounds();
  auto picture =
      std::make_shared<BitmapData>(int(bounds.width), int(bounds.height), false, 0xFF000000);
  for (std::size_t i = 0; i < 2; ++i) {
    const ShownPage& at = layout.pages[i];
    BitmapDataPtr fitted = fitOne(at, *pages[i]);
    picture->copyPixels(*fitted, fitted->rect(), {double(int(at.rect.x - bounds.x)), 0});
  }
  return picture;
}

void PageViewManager::fitAhead(const BitmapDataPtr& page, int index, const Shown& with) {
  if (!page || page->disposed() || (with.partner && with.partner->disposed())) return;
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  if (tW < 1 || tH < 1) return;
  const bool ltr = Settings::isLeftToRight;
  // Asked for again (the page came from the cache): the fit made or being made serves.
  if (_ahead && _ahead->isFor(page, tW, tH, _method, with, ltr)) return;
  // Or the page is on screen already, fitted so.
  if (_panel && !_panel->layers().empty() && canReuseFit(page, tW, tH, with)) return;
  auto job = std::make_shared<AheadFit>();
  job->from = page;
  job->forWidth = tW;
  job->forHeight = tH;
  job->method = _method;
  job->index = index;
  job->partner = with.partner;
  job->partnerIndex = with.partnerIndex;
  job->turns = with.turns;
  job->partnerTurns = with.partnerTurns;
  job->leftToRight = ltr;
  _ahead = job;
  const DrawQuality quality = stageQuality();
  // Panels are detected ahead for a page shown alone (anime mode never shows a spread).
  auto then = followFitAhead && !with.partner ? followFitAhead() : nullptr;
  job->followed = bool(then);
  const BitmapDataPtr partner = with.partner;
  ImageDecoder::runAsync(
      [job, page, partner, quality, then] {
        {
          std::lock_guard lk(job->m);
          if (job->cancelled) return DecodeResult{nullptr, "fit no longer needed"};
          job->started = true;
        }
        BitmapDataPtr fitted = job->make(page, quality, partner);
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
  if (!job || !followFitAhead || job->followed || job->partnerIndex >= 0) return;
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
BitmapDataPtr PageViewManager::takeAheadFit(const BitmapDataPtr& page, double tW, double tH,
                                            const Shown& with) {
  std::shared_ptr<AheadFit> job = _ahead;
  if (!job || !job->isFor(page, tW, tH, _method, with, Settings::isLeftToRight)) return nullptr;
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
bool PageViewManager::showsFitted(const CurrentPage& current, const Shown& with) const {
  const BitmapDataPtr page = current.data();
  return page && !page->disposed() && _panel && !_panel->layers().empty() &&
         canReuseFit(page, Settings::targetWidth, Settings::targetHeight, with);
}

bool PageViewManager::canReuseFit(const BitmapDataPtr& page, double tW, double tH,
                                  const Shown& with) const {
  const BitmapDataPtr shown = _panel->layers().front()->bitmapData();
  return shown && !shown->disposed() && shown == _fitted.lock() && page == _fittedFrom.lock() &&
         tW == _fittedForWidth && tH == _fittedForHeight && _method == _fittedWithMethod &&
         with.partner == _fittedPartner.lock() && with.partnerIndex == _fittedPartnerIndex &&
         with.turns == _fittedTurns && with.partnerTurns == _fittedPartnerTurns &&
         (!with.partner || Settings::isLeftToRight == _fittedLeftToRight);
}

PageViewManager::Fit PageViewManager::fitSize(int w, int h, double tW, double tH) {
  if (double(w) / h < tW / tH) {
    double s = tH / h;
    return {s, s * w, tH};
  }
  double s = tW / w;
  return {s, tW, s * h};
}

void PageViewManager::showFitted(BitmapDataPtr fitted, double tW, double tH) {
  const auto& layer = _panel->layers().front();
  layer->setBitmapData(std::move(fitted));
  layer->setPosition((tW - _fittedWidth) * 0.5, (tH - _fittedHeight) * 0.5);
  if (Stage* stage = Stage::current()) stage->presentSoon();
}

}  // namespace paxu
