/*
 * Takes page thumbnails from a wish list to memory: want rebuilds the queue, startNext hands
 * queued pages to a small thread pool, makeThumbnail runs there, and done stores the result on the
 * event thread and starts the next. Workers get what they need by value and never touch the
 * members, so the queue, the running count and the held map need no lock. A generation number,
 * raised when the comic changes or clear is called, marks results that come too late.
 */
#include "managers/PageThumbnails.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

#include "managers/FileManager.h"
#include "platform/Diagnostics.h"
#include "platform/ImageDecoder.h"
#include "platform/QtBitmap.h"

namespace paxu {

namespace {

QThreadPool& pool() {
  // Allocated and never deleted, so no static destructor has to join the threads; the post routine
  // waits for the jobs when the QCoreApplication goes down. An expiry of -1 keeps idle threads
  // alive.
  static QThreadPool* p = [] {
    auto* tp = new QThreadPool;
    tp->setMaxThreadCount(PageThumbnails::workerCount());
    tp->setExpiryTimeout(-1);
    qAddPostRoutine([] { pool().waitForDone(); });
    return tp;
  }();
  return *p;
}

// A page's thumbnail: from the disk cache, else decoded reduced, fitted and written there.
BitmapDataPtr makeThumbnail(const std::optional<ThumbnailCache::Stamp>& stamp, int page,
                            const std::function<DecodeResult()>& decode) {
  if (stamp) {
    QImage cached = ThumbnailCache::lookupPage(*stamp, page, PageThumbnails::SIZE);
    if (!cached.isNull()) return fromImage(std::move(cached), false);
  }
  // Without a decoder the disk cache was the one chance, so a miss ends here without a report.
  if (!decode) return nullptr;
  DecodeResult r = decode();
  if (!r) {
    Diagnostics::failure("thumbnail of page " + std::to_string(page + 1) + ": " + r.error);
    return nullptr;
  }
  const QImage decoded = wrapImage(*r.bitmap);
  QImage thumb = ThumbnailCache::fitInto(decoded, PageThumbnails::SIZE);
  // A page small enough already is still r's pixels, which go with r.
  if (thumb.constBits() == decoded.constBits()) thumb = decoded.copy();
  if (stamp) ThumbnailCache::storePage(*stamp, page, thumb, PageThumbnails::SIZE);
  return fromImage(std::move(thumb), false);
}

}  // namespace

PageThumbnails::PageThumbnails(SingletonEnforcer) {}
PageThumbnails::~PageThumbnails() { *_alive = false; }

PageThumbnails& PageThumbnails::getInstance() {
  static PageThumbnails instance{SingletonEnforcer{}};
  return instance;
}

int PageThumbnails::workerCount() { return std::clamp(QThread::idealThreadCount(), 1, 2); }

PageThumbnails::Key PageThumbnails::currentKey() const {
  const FileManager& fm = FileManager::getInstance();
  return {fm.currentSource(), FileManager::getFilePath(), fm.totalPage()};
}

// Any difference in source, path or page count counts as another comic. Jobs already in the pool
// run on, but their generation no longer matches.
void PageThumbnails::follow(const Key& key) {
  if (key == _key) return;
  _key = key;
  ++_generation;
  _held.clear();
  _queue.clear();
  _inFlight.clear();
  _running = 0;
  // A folder of pages is kept under the folder, an archive under its file.
  const std::string path = FileManager::getInstance().historyPath();
  _stamp = ThumbnailCache::stampOf(path.empty() ? key.path : path);
}

void PageThumbnails::clear() {
  // An empty key makes the next want for an open comic go through follow again, which also takes a
  // new stamp.
  _key = {};
  ++_generation;
  _held.clear();
  _queue.clear();
  _inFlight.clear();
  _running = 0;
}

void PageThumbnails::want(const std::vector<int>& pages) {
  follow(currentKey());
  _wanted = pages;
  // Pages already handed to the pool stay in _inFlight and are finished; only the waiting ones are
  // replaced.
  _queue.clear();
  for (int p : pages)
    if (p >= 0 && p < _key.pages && !_held.count(p) && !_inFlight.count(p)) _queue.push_back(p);
  startNext();
}

BitmapDataPtr PageThumbnails::thumbnail(int page) const {
  const auto it = _held.find(page);
  return it == _held.end() ? nullptr : it->second;
}

void PageThumbnails::startNext() {
  // With two workers four jobs are handed over, two running and two waiting in the pool, so a
  // worker need not wait for the event thread to get its next page.
  const std::size_t limit = std::size_t(workerCount()) * 2;
  while (_running < limit && !_queue.empty()) {
    const int page = _queue.front();
    _queue.erase(_queue.begin());
    PageSource* source = _key.source;
    auto decode = source ? source->viewDecoder(page, SIZE, SIZE) : std::function<DecodeResult()>{};
    // A page without a decoder can still come from the disk cache, which needs a stamp; with
    // neither it is dropped.
    if (!decode && !_stamp) continue;
    _inFlight.insert(page);
    ++_running;
    std::weak_ptr<bool> alive = _alive;
    const std::uint64_t generation = _generation;
    pool().start([alive, generation, page, stamp = _stamp, decode = std::move(decode)] {
      BitmapDataPtr thumb = makeThumbnail(stamp, page, decode);
      ImageDecoder::postToEventThread([alive, generation, page, thumb = std::move(thumb)] {
        if (alive.expired()) return;
        getInstance().done(generation, page, thumb);
      });
    });
  }
}

void PageThumbnails::done(std::uint64_t generation, int page, BitmapDataPtr bitmap) {
  // A late result must not touch the counts: _running was set to 0 when the generation rose, and
  // the page number may now mean another page.
  if (generation != _generation) return;
  _inFlight.erase(page);
  if (_running > 0) --_running;
  const bool made = bitmap != nullptr;
  if (made) {
    _held[page] = std::move(bitmap);
    trim();
  }
  startNext();
  // Announced last, so a listener that calls want finds the queue and counts settled. A failed
  // page is not announced, and a later want queues it again.
  if (made) {
    ThumbnailEvent e(page);
    dispatchEvent(e);
  }
}

void PageThumbnails::trim() {
  if (_held.size() <= MAX_HELD) return;
  // Keep the ones wanted, in their order; let the others go.
  std::set<int> keep;
  for (int p : _wanted) {
    if (keep.size() >= MAX_HELD) break;
    keep.insert(p);
  }
  // keep has at most MAX_HELD pages, so the loop can always get down to the limit: with 181 held,
  // one page outside keep goes and the rest stay.
  for (auto it = _held.begin(); it != _held.end() && _held.size() > MAX_HELD;)
    it = keep.count(it->first) ? std::next(it) : _held.erase(it);
}

}  // namespace paxu
