#include "managers/KomaAnimation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "formats/KomaLinkedList.h"
#include "formats/Parallel.h"
#include "formats/ScaledDraw.h"
#include "managers/DataManager.h"
#include "managers/DebugInfoManager.h"
#include "managers/FileManager.h"
#include "managers/PagePipeline.h"
#include "managers/ReadingMode.h"
#include "platform/Bitmap.h"
#include "platform/Clock.h"
#include "platform/ImageDecoder.h"
#include "platform/Stage.h"
#include "platform/Timer.h"

namespace paxu {

namespace {

// Flags whose dwell does not follow the panel's size (see KomaData): the overview of a split
// panel and its parts, and nearly uniform panels.
int dwellOverride(int flags, int computed) {
  switch (flags) {
    case 10:
      return 4;
    case 11:
      return 5;
    case 12:
      return 5;
    case 3:
      return 4;
    case 4:
      return 3;
    default:
      return computed;
  }
}

}  // namespace

KomaAnimation::KomaAnimation(SingletonEnforcer) {
  // The clock must outlive the timer, which cancels its task when destroyed.
  Clock::instance();
  readStoredTimerPeriod();
  _timer = std::make_unique<Timer>(TIMER_PERIOD_);
  _timer->addEventListener(TimerEvent::TIMER, [this](Event&) { onTimer(); });
  FileManager::getInstance().addEventListener(FileManager::FILE_LOADED,
                                              [this](Event&) { _komaId = 0; });
}

KomaAnimation::~KomaAnimation() { Clock::instance().cancel(_firstFrameTask); }

KomaAnimation& KomaAnimation::getInstance() {
  static KomaAnimation instance{SingletonEnforcer{}};
  return instance;
}

void KomaAnimation::readStoredTimerPeriod() {
  // An unreadable store leaves the default speed.
  DataManager::getInstance().use(
      "speed not read", [this](DataManager& store) { TIMER_PERIOD_ = store.getTimerPeriod(); });
  if (TIMER_PERIOD_ <= 0) TIMER_PERIOD_ = DEFAULT_TIMER_PERIOD;
}

// ---- taking a page ---------------------------------------------------------------------

void KomaAnimation::setNewPage2(std::shared_ptr<Bitmap> bitmapAnime,
                                std::shared_ptr<Bitmap> bitmapKoma,
                                const AnimePage& komaDataArray_) {
  const AnimePage& taken = komaDataArray_;
  _bitmapAnime = std::move(bitmapAnime);
  _bitmapKoma = std::move(bitmapKoma);
  _page = taken.page;
  _pageLast = taken.pageCount;
  _analysisScale = taken.analysisScale;
  _pageScale = taken.pageScale;

  _komaSeqArr.clear();
  _komaFlgArr.clear();
  for (auto it = taken.panels.iterator(); it->hasNext();) {
    KomaDataPtr koma = it->next();
    _komaSeqArr.push_back(koma->rect);
    _komaFlgArr.push_back(koma->flags);
  }
  _komaSeqLength = unsigned(_komaSeqArr.size());

  _xNum = taken.analysisWidth;
  _yNum = taken.analysisHeight;

  // A move still running from the previous page would drag the new page along with it.
  stopTweens();
  _bitmapAnime->setScale(1);
  _bitmapAnime->setAlpha(1);
  VIEW_WIDTH = taken.viewWidth;
  VIEW_HEIGHT = taken.viewHeight;
  _bitmapAnime->setX((VIEW_WIDTH - _bitmapAnime->width()) * 0.5);
  _bitmapAnime->setY(0);
  _viewCenterX = VIEW_WIDTH / 2;
  _viewCenterY = VIEW_HEIGHT / 2;

  // The decoded page is never written to once it is current, so holding it is enough.
  BitmapDataPtr decoded = taken.decoded;
  if (decoded && decoded->disposed()) decoded.reset();
  if (decoded != _fullRes) _fullSize.reset();
  _fullRes = std::move(decoded);
  _fullSizeDecoder = taken.fullSizeDecoder;

  Event completed(PAGE_COMPLETED);
  dispatchEvent(completed);
}

// ---- moving to a panel -----------------------------------------------------------------

void KomaAnimation::moveKoma(unsigned komaId_) {
  if (komaId_ >= _komaSeqLength || !_bitmapAnime)
    throw std::out_of_range("moveKoma: no panel " + std::to_string(komaId_));
  // A view resting on its sharp rendering, or fading to it, changes as soon as the camera
  // takes over again: that is the move's first frame, and it can be shown at once.
  const bool cameraReturns = (_bitmapKoma && _bitmapKoma->visible() && _bitmapKoma->hasContent()) ||
                             _bitmapAnime->alpha() < 1;
  _bitmapAnime->setAlpha(1);
  if (_bitmapKoma) _bitmapKoma->setVisible(false);
  _komaId = int(komaId_);
  _scaleToPageSize = 1 / _analysisScale;
  calcKomaScale();
  animateKoma(cameraReturns);
  resampleKoma();
}

double KomaAnimation::calcKomaScale(double komaWidth, double komaHeight, double viewWidth,
                                    double viewHeight) {
  double scale = komaWidth / komaHeight > viewWidth / viewHeight ? viewWidth / komaWidth
                                                                 : viewHeight / komaHeight;
  return std::min(scale, MAX_KOMA_SCALE);
}

void KomaAnimation::calcKomaScale() {
  const Rectangle& rect = _komaSeqArr[_komaId];
  _komaWidth = rect.width / _analysisScale;
  _komaHeight = rect.height / _analysisScale;
  _komaScale = calcKomaScale(_komaWidth, _komaHeight, VIEW_WIDTH, VIEW_HEIGHT);
}

KomaAnimation::Motion KomaAnimation::chooseMotion(double x0, double x1, bool zoomIn) {
  if (x1 > x0) return {Easing::linear, LINEAR_SECONDS};
  return {Easing::quintEaseOut, zoomIn ? ZOOM_IN_SECONDS : EASE_SECONDS};
}

void KomaAnimation::animateKoma(bool presentAtOnce) {
  const Rectangle& rect = _komaSeqArr[_komaId];
  _komaScale2 = _komaScale * _scaleToPageSize;
  const double x0 = _bitmapAnime->x(), y0 = _bitmapAnime->y();
  const double sx0 = _bitmapAnime->scaleX(), sy0 = _bitmapAnime->scaleY();
  const double x1 = _viewCenterX - (rect.x + rect.width / 2) * _komaScale2;
  const double y1 = _viewCenterY - (rect.y + rect.height / 2) * _komaScale2;
  _isZoomIn = _komaScale / sx0 > 1;
  DebugInfoManager::getInstance().out("isZoomIn", _isZoomIn);

  stopTweens();
  const Motion motion = chooseMotion(x0, x1, _isZoomIn);
  _tweenCounter = 0;
  if (DEBUG_) return;
  _tweens[0] = Tween::create(_bitmapAnime, "x", motion.easing, x0, x1, motion.seconds);
  _tweens[1] = Tween::create(_bitmapAnime, "y", motion.easing, y0, y1, motion.seconds);
  _tweens[2] =
      Tween::create(_bitmapAnime, "scaleX", motion.easing, sx0, _komaScale, motion.seconds);
  _tweens[3] =
      Tween::create(_bitmapAnime, "scaleY", motion.easing, sy0, _komaScale, motion.seconds);
  // The move settles once what is left of it stays under half a view pixel: the layer's place,
  // and its scale at the layer's far edge.
  const auto& page = _bitmapAnime->bitmapData();
  const double extent = page ? std::max(page->width(), page->height()) : 0;
  _tweens[0]->setSettleWithin(0.5);
  _tweens[1]->setSettleWithin(0.5);
  if (extent > 0) {
    _tweens[2]->setSettleWithin(0.5 / extent);
    _tweens[3]->setSettleWithin(0.5 / extent);
  }
  for (int i = 0; i < 4; ++i)
    _tweenListeners[i] =
        _tweens[i]->addEventListener(Tween::MOTION_FINISH, [this](Event&) { onTweenFinished(); });
  presentFirstFrame(presentAtOnce);
}

void KomaAnimation::presentFirstFrame(bool atOnce) {
  // The frame ticks keep their rhythm; a move waiting for the next one would show up to a
  // frame late. Its tweens are time-based, so bringing them up to date early moves nothing off
  // its path.
  Clock& clock = Clock::instance();
  clock.cancel(_firstFrameTask);
  _firstFrameTask = 0;
  if (atOnce) {
    // The camera replaces the sharp view where the move starts: drawn as soon as the input that
    // started it has been handled.
    if (Stage* stage = Stage::current()) stage->presentSoon();
    return;
  }
  // A move taking over from a moving camera starts where the screen already is: its first
  // frame waits until it has moved.
  const Tween* move = _tweens[0].get();
  std::weak_ptr<bool> alive = _alive;
  _firstFrameTask = clock.schedule(clock.now() + FIRST_FRAME_MS, [this, alive, move] {
    if (alive.expired()) return;
    _firstFrameTask = 0;
    if (_tweens[0].get() != move || !_tweens[0]->isPlaying()) return;
    Tween::updateAll();
    if (Stage* stage = Stage::current()) stage->presentSoon();
  });
}

void KomaAnimation::stopTweens() {
  for (int i = 0; i < 4; ++i) {
    if (!_tweens[i]) continue;
    _tweens[i]->stop();
    _tweens[i]->removeEventListener(Tween::MOTION_FINISH, _tweenListeners[i]);
  }
  if (_fade) _fade->stop();
  _tweenCounter = 0;
}

void KomaAnimation::onTweenFinished() {
  if (++_tweenCounter <= 3) return;
  _tweenCounter = 0;
  for (int i = 0; i < 4; ++i)
    _tweens[i]->removeEventListener(Tween::MOTION_FINISH, _tweenListeners[i]);
  startFadeOut();
}

void KomaAnimation::startFadeOut() {
  if (_sharp) takeSharpView();
  if (_bitmapKoma) _bitmapKoma->setVisible(true);
  _fade = Tween::create(_bitmapAnime, "alpha", Easing::quintEaseOut, 1, 0, FADE_SECONDS);
  // Below half of one of the 256 levels the layer no longer changes a pixel: the frames left
  // would repeat the same picture.
  _fade->setSettleWithin(0.5 / 256);
}

// ---- the sharp rendering ---------------------------------------------------------------

KomaAnimation::SharpRegion KomaAnimation::calcSharpRegion(const Rectangle& rect,
                                                          double analysisScale, double pageScale,
                                                          double komaScale, double targetWidth,
                                                          double targetHeight, int imageWidth,
                                                          int imageHeight) {
  SharpRegion s;
  s.f = 1 / (analysisScale * pageScale);
  s.r = komaScale * pageScale;
  s.regionWidth = targetWidth / s.r;
  s.regionHeight = targetHeight / s.r;
  s.centre = {(rect.x + rect.width * 0.5) * s.f, (rect.y + rect.height * 0.5) * s.f};
  const double halfW = s.regionWidth / 2, halfH = s.regionHeight / 2;
  s.source.x = std::max(s.centre.x - halfW, 0.0);
  s.source.y = std::max(s.centre.y - halfH, 0.0);
  s.source.width = std::min(s.centre.x + halfW, double(imageWidth)) - s.source.x;
  s.source.height = std::min(s.centre.y + halfH, double(imageHeight)) - s.source.y;
  s.dest = {std::max(halfW - s.centre.x, 0.0), std::max(halfH - s.centre.y, 0.0)};
  return s;
}

BitmapDataPtr KomaAnimation::renderSharpView(const BitmapData& page, const SharpRegion& region,
                                             int viewWidth, int viewHeight) {
  auto out = std::make_shared<BitmapData>(viewWidth, viewHeight, false, 0xFF000000);
  // The region's top-left corner lies at centre - (RW, RH) / 2 in page pixels; drawing the
  // page through that offset and the scale r lands the source rectangle on its destination
  // without an intermediate copy, and the view outside the page stays black.
  Matrix m = Matrix::translation(region.regionWidth / 2 - region.centre.x,
                                 region.regionHeight / 2 - region.centre.y)
                 .then(Matrix::scaling(region.r, region.r));
  drawScaled(*out, page, m, true, DrawQuality::High16x16);
  return out;
}

// The sharp view is drawn on a worker while the camera moves. The fade at the end of the move
// needs it: if it is not back by then (a move far shorter than the drawing), the fade draws it
// or waits for it there, so the move ends exactly as if it had been drawn at its start. A newer
// move makes an older drawing useless.
//
// The drawing starts once the move's first frame has been handed to the screen, and on one
// core: with two, the event thread painting that frame would otherwise wait for a core.
struct KomaAnimation::SharpJob {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> claimed{false};
  std::atomic<bool> dropped{false};  // a newer move made it useless before it began
  std::function<void(SharpJob&)> work;
  BitmapDataPtr view;
  BitmapDataPtr full;  // the page decoded at full size for this view, kept for the next panels
  const BitmapData* page = nullptr;
  double ms = 0;
  // Draws the view on the calling thread unless another thread already took it up.
  void run() {
    if (claimed.exchange(true)) return;
    if (!dropped) {
      SerialScope serial;
      work(*this);
      return;
    }
    std::lock_guard lk(m);
    done = true;
    cv.notify_all();
  }
};

void KomaAnimation::resampleKoma() {
  if (_sharp) _sharp->dropped = true;
  _sharp.reset();
  if (!_bitmapKoma || !_fullRes) return;
  const int w = int(VIEW_WIDTH), h = int(VIEW_HEIGHT);
  // A page decoded reduced holds fewer pixels than its image. A panel zoomed beyond them is
  // drawn from the image at its full size, decoded the first time a panel of the page needs it.
  const bool needsFullSize =
      _fullRes->isReduced() && _komaScale * _pageScale > 1 && (_fullSize || _fullSizeDecoder);
  const BitmapDataPtr from = needsFullSize ? _fullSize : _fullRes;
  const double reduction = needsFullSize ? double(_fullRes->width()) / _fullRes->sourceWidth() : 1;
  const int imageW = needsFullSize ? _fullRes->sourceWidth() : _fullRes->width();
  const int imageH = needsFullSize ? _fullRes->sourceHeight() : _fullRes->height();
  const SharpRegion region =
      calcSharpRegion(_komaSeqArr[_komaId], _analysisScale, _pageScale * reduction, _komaScale,
                      VIEW_WIDTH, VIEW_HEIGHT, imageW, imageH);
  DebugInfoManager::getInstance().out("resampleKoma r", region.r);
  auto job = std::make_shared<SharpJob>();
  job->page = _fullRes.get();
  _sharp = job;
  std::function<DecodeResult()> decodeFull = from ? nullptr : _fullSizeDecoder;
  BitmapDataPtr fallback = _fullRes;
  job->work = [from, decodeFull, fallback, region, w, h, imageW, imageH](SharpJob& job) {
    const auto started = std::chrono::steady_clock::now();
    BitmapDataPtr page = from;
    BitmapDataPtr full;
    if (!page && decodeFull) {
      DecodeResult r = decodeFull();
      if (r && r.bitmap->width() == imageW && r.bitmap->height() == imageH) full = page = r.bitmap;
    }
    BitmapDataPtr view;
    if (page) {
      view = renderSharpView(*page, region, w, h);
    } else {
      // The image cannot be read again: the reduced decode is what there is.
      const double k = double(fallback->width()) / imageW;
      SharpRegion reduced = region;
      reduced.r /= k;
      reduced.regionWidth *= k;
      reduced.regionHeight *= k;
      reduced.centre = {region.centre.x * k, region.centre.y * k};
      view = renderSharpView(*fallback, reduced, w, h);
    }
    std::lock_guard lk(job.m);
    job.view = view;
    job.full = full;
    job.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                 .count();
    job.done = true;
    job.cv.notify_all();
  };
  std::weak_ptr<bool> alive = _alive;
  std::weak_ptr<SharpJob> queued = job;
  // Posted behind the request to present the move's first frame, which is served first.
  ImageDecoder::postToEventThread([this, alive, queued] {
    std::shared_ptr<SharpJob> job = queued.lock();
    if (!job || alive.expired() || job != _sharp || job->claimed) return;
    ImageDecoder::runAsyncForScreen(
        [job]() -> DecodeResult {
          job->run();
          return DecodeResult{nullptr, {}};
        },
        [this, alive, job](DecodeResult) {
          if (!alive.expired() && job == _sharp) takeSharpView();
        });
  });
}

bool KomaAnimation::sharpViewIsReady() const { return !_sharp; }

bool KomaAnimation::sharpViewStarted() const { return !_sharp || _sharp->claimed; }

void KomaAnimation::takeSharpView() {
  std::shared_ptr<SharpJob> job = std::move(_sharp);
  _sharp.reset();
  job->run();
  std::unique_lock lk(job->m);
  job->cv.wait(lk, [&] { return job->done; });
  DebugInfoManager::getInstance().out("resampleKoma ms", job->ms);
  if (job->full && job->page == _fullRes.get()) _fullSize = job->full;
  if (_bitmapKoma) {
    if (const auto& old = _bitmapKoma->bitmapData()) old->dispose();
    _bitmapKoma->setBitmapData(job->view);
  }
}

// ---- timing ----------------------------------------------------------------------------

int KomaAnimation::calcKomaArea(const Rectangle& rect, double xNum, double yNum, int flags) {
  const double wp = rect.width / xNum, hp = rect.height / yNum;
  int area = int(std::ceil(std::sqrt(wp * hp * 100)));
  if (area > 8) area += 2;
  if (area > 8) area += 2;
  if (area > 5) area += 2;
  area = dwellOverride(flags, area);
  return area < 1 ? 3 : area;
}

void KomaAnimation::onTimer() {
  // A page on which detection found nothing is held like an empty panel, then turned.
  _komaArea = _komaId < 0 || _komaId >= int(_komaSeqLength)
                  ? calcKomaArea({}, _xNum, _yNum, 0)
                  : calcKomaArea(_komaSeqArr[_komaId], _xNum, _yNum, _komaFlgArr[_komaId]);
  if (++_timerCount < _komaArea) return;
  _timerCount = 0;
  advanceTimed();
}

void KomaAnimation::advanceTimed() {
  if (_komaId + 1 < int(_komaSeqLength)) {
    ++_komaId;
    moveKoma(unsigned(_komaId));
    return;
  }
  requestNextPageForTimer();
}

void KomaAnimation::requestNextPageForTimer() {
  FileManager& fm = FileManager::getInstance();
  const int next = nextPage();
  _komaId = 0;
  _page = next;
  fm.setPage(next);
  _timer->stop();
  // The page may arrive inside loadPage; the controller must already know it is awaited.
  ReadingMode::getInstance().setWaitingPage(true);
  fm.loadPage(next);
}

int KomaAnimation::nextPage() const {
  const int next = _page + 1;
  return next > _pageLast - 1 ? 0 : next;
}

int KomaAnimation::prevPage() const {
  const int prev = _page - 1;
  // Without a file there is no last page: a step then asks for page 0, as a forward one does.
  return prev < 0 ? std::max(_pageLast - 1, 0) : prev;
}

void KomaAnimation::start() {
  if (!_timer->running()) _timer->start();
  ReadingMode::getInstance().setPageMode(false);
}

void KomaAnimation::stop() {
  _timer->stop();
  stopTweens();
}

void KomaAnimation::resetDelay(int timerPeriod) {
  TIMER_PERIOD_ = timerPeriod;
  _timer->setDelay(timerPeriod);
}

bool KomaAnimation::isRunning() const { return _timer->running(); }

void KomaAnimation::setDEBUG(bool value) {
  DEBUG_ = value;
  if (!value || !_timer->running()) return;
  _timer->stop();
  _timerCount = 0;
  _komaId = 0;
}

// ---- manual steps ----------------------------------------------------------------------

void KomaAnimation::onNextPageCompleted(std::function<void()> land) {
  auto id = std::make_shared<ListenerId>(0);
  *id = addEventListener(PAGE_COMPLETED, [this, id, land = std::move(land)](Event&) {
    removeEventListener(PAGE_COMPLETED, *id);
    land();
  });
}

void KomaAnimation::stepForMove() {
  if (_komaId < int(_komaSeqLength) - 1) {
    ++_komaId;
    moveKoma(unsigned(_komaId));
    return;
  }
  FileManager& fm = FileManager::getInstance();
  const int next = nextPage();
  _page = next;
  fm.setPage(next);
  onNextPageCompleted([this] {
    try {
      _komaId = 0;
      moveKoma(0);
    } catch (const std::exception&) {
      // A page without panels: the view stays on the whole page.
    }
  });
  fm.loadPage(next);
}

void KomaAnimation::stepBackMove() {
  if (_komaId > 0) {
    --_komaId;
    moveKoma(unsigned(_komaId));
    return;
  }
  FileManager& fm = FileManager::getInstance();
  const int prev = prevPage();
  _page = prev;
  fm.setPage(prev);
  onNextPageCompleted([this] {
    try {
      _komaId = int(_komaSeqLength) - 1;
      moveKoma(unsigned(_komaId));
    } catch (const std::exception&) {
      _komaId = 0;
    }
  });
  fm.loadPage(prev);
}

void KomaAnimation::stepMoveFirstKoma() {
  onNextPageCompleted([this] {
    _komaId = 0;
    try {
      moveKoma(0);
    } catch (const std::exception&) {
      // As for the other steps: a page without panels stays whole. A failure must not leave
      // the page-loading chain that delivered the page.
    }
  });
  // The page on screen is taken as it is shown; only a page not shown fitted to the view is
  // loaded again for it.
  if (!PagePipeline::getInstance().animatePageOnScreen())
    FileManager::getInstance().loadCurrentPage();
}

void KomaAnimation::setPagePosition(int page, int pageCount) {
  _page = page;
  _pageLast = pageCount;
}

}  // namespace paxu
