#include "comic/ZipImage.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "comic/ArchivePages.h"
#include "comic/PageCache.h"
#include "comic/PdfPages.h"
#include "config/App.h"
#include "config/Settings.h"
#include "formats/ArchiveKind.h"
#include "formats/ComicInfo.h"
#include "formats/Inflate.h"
#include "formats/LibArchive.h"
#include "formats/PageOrder.h"
#include "formats/ZFile.h"
#include "platform/ByteSource.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/DocumentStorage.h"
#include "platform/ImageDecoder.h"
#include "platform/Tween.h"

namespace paxu {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Cuts an entry out of the archive and inflates it. Reads go through the byte source, so a
// file truncated under us fails here instead of faulting.
bool readZipEntry(const ByteSource& archive, const PageEntry& e, Bytes& out, std::string& error) {
  if (e.size > Inflate::MAX_INFLATED_BYTES) {
    error = "entry " + e.id + " is too large for a page image";
    return false;
  }
  Bytes raw;
  if (!archive.read(e.position, e.size, raw)) {
    error = "entry " + e.id + " lies outside the archive";
    return false;
  }
  if (e.isComp != 8) {
    out = std::move(raw);
    return true;
  }
  if (!Inflate::raw(raw.data(), raw.size(), out, &error)) {
    error = "entry " + e.id + ": " + error;
    return false;
  }
  return true;
}

// The view a page is decoded for: a JPEG is decoded no larger than its fit there needs.
struct View {
  double width = 0, height = 0;
  static View current() { return {double(Settings::targetWidth), double(Settings::targetHeight)}; }
  bool operator==(const View&) const = default;
};

DecodeResult decodeEntryBytes(const Bytes& b, bool riff, View view) {
  return riff ? ImageDecoder::decodeWebp(b.data(), b.size())
              : ImageDecoder::decodeImageForView(b.data(), b.size(), view.width, view.height);
}

// The line the reader is shown when a page cannot be read out of its archive.
constexpr const char* DAMAGED = "damaged or incomplete archive";

// Whether a ZIP's end record is anywhere it could be: without it the archive was cut short.
bool hasZipEnd(const ByteSource& bytes) {
  const std::size_t tail =
      std::size_t(std::min<std::uint64_t>(bytes.size(), ZFile::LAST_BYTES_TO_READ));
  Bytes b;
  if (!bytes.read(bytes.size() - tail, tail, b)) return false;
  for (std::size_t i = b.size(); i >= 4; --i)
    if (std::equal(b.begin() + long(i) - 4, b.begin() + long(i), ZFile::EOCD_SIGNATURE))
      return true;
  return false;
}

// The early reads still running: the application object does not go before they end, as it does
// not before the decoders' workers do.
struct EarlyReads {
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
};

EarlyReads& earlyReads() {
  static EarlyReads* reads = [] {
    auto* r = new EarlyReads;
    if (QCoreApplication::instance())
      qAddPostRoutine([] {
        EarlyReads& e = earlyReads();
        std::unique_lock lk(e.m);
        e.cv.wait(lk, [&] { return e.running == 0; });
      });
    return r;
  }();
  return *reads;
}

bool coversCurrentView(const BitmapDataPtr& page) {
  const View v = View::current();
  return page && ImageDecoder::coversView(*page, v.width, v.height);
}

}  // namespace

// The listed archive: the bytes and the page list that belongs to them, and for an archive of
// another kind than ZIP what reads its pages.
struct ZipImage::Archive {
  ByteSourcePtr bytes;
  std::vector<PageEntry> entries;
  // What the archive's ComicInfo.xml says: its reading direction, its name, its pages.
  ComicInfo info;
  std::shared_ptr<const PageReader> reader;

  // The page's bytes; false with the reason (for the reader) in error.
  bool readEntry(const PageEntry& e, Bytes& out, std::string& error) const {
    return reader ? reader->read(e, out, error) : readZipEntry(*bytes, e, out, error);
  }
  bool draws() const { return reader && reader->draws(); }
  // Page `page` decoded for the view (all of it at a view of no size); unreadable says that
  // its bytes could not be had.
  DecodeResult decode(int page, View view, bool* unreadable = nullptr) const {
    if (draws()) return reader->draw(page, view.width, view.height);
    Bytes b;
    std::string error;
    if (!readEntry(entries[std::size_t(page)], b, error)) {
      if (unreadable) *unreadable = true;
      return DecodeResult{nullptr, error};
    }
    const bool riff = ImageDecoder::isRiff(b.data(), b.size());
    if (view.width < 1 || view.height < 1)
      return riff ? ImageDecoder::decodeWebp(b.data(), b.size())
                  : ImageDecoder::decodeImage(b.data(), b.size());
    return decodeEntryBytes(b, riff, view);
  }
};

struct ZipImage::Listing {
  ArchivePtr archive;  // null when the listing failed
  std::string reason;  // the reader's line when it failed
  std::string detail;  // and what went wrong, for the diagnostics
};

// A read-ahead of one page on a worker thread. The worker publishes when the entry's bytes are
// known (so a request can tell a WEBP page, which it must show before returning) and when the
// decode is done.
struct ZipImage::PrefetchJob {
  int page = 0;
  ArchivePtr archive;
  View view;
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  bool cancelled = false;  // asked for before a worker took it up: decoded the usual way
  bool bytesKnown = false;
  bool riff = false;
  bool done = false;
  DecodeResult result;
  // What the sink prepares of the page on this worker (its fit), run once whatever happens.
  std::function<void(const BitmapDataPtr&)> prepare;
  // Event thread only.
  std::uint64_t waitingTicket = 0;  // a request that adopted this read-ahead
  bool taken = false;               // its result was used synchronously

  DecodeResult run() {
    {
      std::lock_guard lk(m);
      if (cancelled) {
        if (prepare) prepare(nullptr);
        return DecodeResult{nullptr, "read-ahead no longer needed"};
      }
      started = true;
      if (archive->reader) {
        // Its bytes may take a while (a solid archive) or be none (a drawn page): a request
        // never waits here on the event thread for them, the page comes from the event loop.
        bytesKnown = true;
        riff = false;
      }
    }
    if (archive->reader) {
      cv.notify_all();
      return finish(archive->decode(page, view));
    }
    Bytes bytes;
    std::string error;
    bool ok = readZipEntry(*archive->bytes, archive->entries[page], bytes, error);
    bool isRiff = ok && ImageDecoder::isRiff(bytes.data(), bytes.size());
    {
      std::lock_guard lk(m);
      bytesKnown = true;
      riff = isRiff;
    }
    cv.notify_all();
    return finish(ok ? decodeEntryBytes(bytes, isRiff, view) : DecodeResult{nullptr, error});
  }

  // Publishes the decode, then prepares its showing before the page is handed over, so that
  // the showing finds the preparation made.
  DecodeResult finish(DecodeResult r) {
    {
      std::lock_guard lk(m);
      result = r;
      done = true;
    }
    cv.notify_all();
    if (prepare) prepare(r.bitmap);
    return r;
  }
};

// The first page of an archive about to be opened, read while the reader is still being built.
struct ZipImage::EarlyOpening {
  std::string path;
  ByteSourcePtr bytes;
  int remembered = 0;
  View view;
  std::function<void(const BitmapDataPtr&)> decoded;
  std::mutex m;
  std::condition_variable cv;
  bool listed = false;
  bool done = false;
  // Set by the worker.
  Listing listed_;
  int page = -1;
  PageEntry entry;
  DecodeResult result;

  void run() {
    int index = -1;
    PageEntry e;
    DecodeResult r;
    {
      Listing l = listArchive(bytes);
      std::lock_guard lk(m);
      listed_ = std::move(l);
      listed = true;
    }
    cv.notify_all();
    try {
      const ArchivePtr archive = listed_.archive;
      if (archive && !archive->entries.empty()) {
        index = std::clamp(remembered, 0, int(archive->entries.size()) - 1);
        e = archive->entries[std::size_t(index)];
        r = archive->decode(index, view);
      }
    } catch (const std::exception&) {
      index = -1;
    }
    // Only a page that decoded is handed on: the open decodes any other itself, on the decoders
    // set up for it, and says what is wrong with it.
    if (!r) index = -1;
    if (decoded) decoded(index >= 0 ? r.bitmap : nullptr);
    {
      std::lock_guard lk(m);
      page = index;
      entry = std::move(e);
      result = std::move(r);
      done = true;
    }
    cv.notify_all();
  }

  // The listing, once the worker has it.
  Listing listing() {
    std::unique_lock lk(m);
    cv.wait(lk, [this] { return listed; });
    return listed_;
  }

  // The decode of entry e, page `at`, for view v, once the worker is done; none when it read
  // another page or for another view.
  std::optional<DecodeResult> take(int at, const PageEntry& e, View v) {
    std::unique_lock lk(m);
    cv.wait(lk, [this] { return done; });
    if (page != at || !(entry == e) || !(view == v)) return std::nullopt;
    return std::move(result);
  }
};

// An archive listed by open() whose opening page is being decoded; it replaces the held one
// only once a page decodes.
struct ZipImage::Opening {
  ArchivePtr archive;
  std::uint64_t listTicket = 0;
  OpeningTries tries;
};

struct ZipImage::Impl {
  ByteSourcePtr bytes;  // byteArray: what the next analysis lists
  ArchivePtr archive;   // what the page list belongs to
  PageCache cache{ZipImage::DEFAULT_CACHE_BUDGET, ZipImage::CACHE_PAGES};
  std::shared_ptr<PrefetchJob> job;
  // A read-ahead waits for the page just delivered to reach the screen: it starts from the
  // event loop, after the frame that shows the page, so it never competes with that frame.
  std::uint64_t aheadTicket = 0;
  bool aheadPending = false;
  bool prefetchEnabled = true;
  // Pages read ahead after each page shown, and the page the read-ahead now follows.
  int aheadPages = 1;
  int aheadFrom = -1;
  ListenerId readListener = 0, errorListener = 0;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::uint64_t listTicket = 0;  // the newest load or analysis
  std::size_t backgroundListingBytes = ZipImage::BACKGROUND_LISTING_BYTES;
  ZipImage::OpeningPage openingPage;  // set while an open() is being listed
  bool opening = false;               // an open() is under way: its end is told to the sink
  std::shared_ptr<ZipImage::EarlyOpening> early;
};

ZipImage::ZipImage(SingletonEnforcer) : _impl(std::make_unique<Impl>()) {}

ZipImage::~ZipImage() { *_impl->alive = false; }

ZipImage& ZipImage::getInstance() {
  static ZipImage instance{SingletonEnforcer{}};
  return instance;
}

const std::vector<PageEntry>& ZipImage::fileArr() const {
  static const std::vector<PageEntry> none;
  return _impl->archive ? _impl->archive->entries : none;
}

ByteSourcePtr ZipImage::byteArray() const { return _impl->bytes; }
void ZipImage::setByteArray(ByteSourcePtr bytes) { _impl->bytes = std::move(bytes); }

// --- load and analysis ---------------------------------------------------------------------

void ZipImage::load(const std::string& file) {
  _impl->openingPage = nullptr;
  _impl->opening = false;
  if (Settings::isDesktopBuild())
    loadFromPath(file);
  else
    loadFromDocument(file);
}

void ZipImage::open(const std::string& file, OpeningPage openingPage) {
  _impl->openingPage = std::move(openingPage);
  _impl->opening = true;
  if (Settings::isDesktopBuild())
    loadFromPath(file);
  else
    loadFromDocument(file);
}

void ZipImage::readAheadOpening(const std::string& file, int page, double viewWidth,
                                double viewHeight,
                                std::function<void(const BitmapDataPtr&)> decoded) {
  _impl->early.reset();
  ByteSourcePtr bytes = Settings::isDesktopBuild() ? ByteSource::mapFile(file, nullptr) : nullptr;
  if (!bytes || bytes->size() == 0) {  // the open itself says why
    if (decoded) decoded(nullptr);
    return;
  }
  auto early = std::make_shared<EarlyOpening>();
  early->path = file;
  early->bytes = std::move(bytes);
  early->remembered = page;
  early->view = {viewWidth, viewHeight};
  early->decoded = std::move(decoded);
  _impl->early = early;
  EarlyReads& reads = earlyReads();
  {
    std::lock_guard lk(reads.m);
    ++reads.running;
  }
  std::thread([early, &reads] {
    early->run();
    std::lock_guard lk(reads.m);
    --reads.running;
    reads.cv.notify_all();
  }).detach();
}

void ZipImage::loadFromPath(const std::string& path) {
  ++_impl->listTicket;
  std::string error;
  // The bytes an early read of this file mapped are the file as it is opened now.
  std::shared_ptr<EarlyOpening> early = std::move(_impl->early);
  if (early && early->path == path && _impl->openingPage) _impl->early = early;
  ByteSourcePtr bytes = _impl->early ? _impl->early->bytes : ByteSource::mapFile(path, &error);
  if (!bytes) {
    fail(error, error);
    return;
  }
  if (bytes->size() == 0) {
    fail("no pages in this archive", "empty archive " + path);
    return;
  }
  _impl->bytes = std::move(bytes);
  list();
}

void ZipImage::loadFromDocument(const std::string& uri) {
  if (!App::doc) App::doc = std::make_shared<DocumentStorage>();
  DocumentStorage& doc = *App::doc;
  stopListeningToDocument();
  ++_impl->listTicket;
  doc.setUri(uri);
  std::weak_ptr<bool> alive = _impl->alive;
  _impl->readListener =
      doc.on<DocumentEvent>(DocumentStorage::BYTES_READ, [this, alive, uri](DocumentEvent& e) {
        // The one storage handle may be answering other users too.
        if (alive.expired() || e.uri != uri) return;
        stopListeningToDocument();
        _impl->bytes = e.bytes;
        list();
      });
  _impl->errorListener =
      doc.on<DocumentEvent>(DocumentStorage::IO_ERROR, [this, alive, uri](DocumentEvent& e) {
        if (alive.expired() || e.uri != uri) return;
        stopListeningToDocument();
        fail(e.message, e.message);
      });
  doc.readAllBytes();
}

void ZipImage::stopListeningToDocument() {
  if (!App::doc) return;
  if (_impl->readListener)
    App::doc->removeEventListener(DocumentStorage::BYTES_READ, _impl->readListener);
  if (_impl->errorListener)
    App::doc->removeEventListener(DocumentStorage::IO_ERROR, _impl->errorListener);
  _impl->readListener = _impl->errorListener = 0;
}

void ZipImage::analysis() {
  _impl->openingPage = nullptr;
  _impl->opening = false;
  list();
}

void ZipImage::openBytes(ByteSourcePtr bytes, OpeningPage openingPage) {
  _impl->bytes = std::move(bytes);
  _impl->openingPage = std::move(openingPage);
  _impl->opening = true;
  list();
}

void ZipImage::cancelOpening() {
  ++_impl->listTicket;
  _impl->openingPage = nullptr;
  _impl->opening = false;
  _impl->early.reset();
}

void ZipImage::list() {
  const std::uint64_t ticket = ++_impl->listTicket;
  ByteSourcePtr bytes = _impl->bytes;
  if (!bytes || bytes->size() == 0) {
    fail("no pages in this archive", "no archive bytes to list");
    return;
  }
  auto list = [](const ByteSourcePtr& b) { return listArchive(b); };
  if (_impl->early && _impl->early->bytes == bytes) {
    // Listed already, or being listed, by the early read of the file.
    finishListing(ticket, _impl->early->listing());
    return;
  }
  if (bytes->size() < _impl->backgroundListingBytes) {
    finishListing(ticket, list(bytes));
    return;
  }
  std::weak_ptr<bool> alive = _impl->alive;
  std::thread([this, alive, ticket, bytes, list] {
    Listing listing = list(bytes);
    auto* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [this, alive, ticket, listing = std::move(listing)]() mutable {
          if (!alive.expired()) finishListing(ticket, std::move(listing));
        },
        Qt::QueuedConnection);
  }).detach();
}

void ZipImage::setBackgroundListingBytes(std::size_t bytes) {
  _impl->backgroundListingBytes = bytes;
}

void ZipImage::finishListing(std::uint64_t ticket, Listing listing) {
  if (ticket != _impl->listTicket) return;  // superseded by a newer load
  // On failure the previous page list stays with the previous bytes.
  if (!listing.archive) {
    fail(listing.reason, "cannot list archive: " + listing.detail);
    return;
  }
  if (listing.archive->entries.empty()) {
    fail("no pages in this archive", "no pages in the archive");
    return;
  }
  ArchivePtr archive = std::move(listing.archive);
  if (OpeningPage openingPage = std::exchange(_impl->openingPage, nullptr)) {
    auto opening = std::make_shared<Opening>();
    const int count = int(archive->entries.size());
    opening->tries.first = std::clamp(openingPage(std::int32_t(count)), 0, count - 1);
    opening->tries.page = opening->tries.first;
    opening->listTicket = ticket;
    opening->archive = std::move(archive);
    tryOpening(opening);
    return;
  }
  _failure.clear();
  adoptArchive(std::move(archive));
  Event e(ZIP_LOADED);
  dispatchEvent(e);
}

void ZipImage::tryOpening(const std::shared_ptr<Opening>& opening) {
  auto unreadable = std::make_shared<bool>(false);
  const View view = View::current();
  // The early read serves the first try only, and only for the bytes it read.
  std::shared_ptr<EarlyOpening> early = std::move(_impl->early);
  if (early && early->bytes != opening->archive->bytes) early.reset();
  auto fromEarly = std::make_shared<bool>(false);
  if (const Archive& a = *opening->archive;
      a.reader && !a.reader->isReady(a.entries[std::size_t(opening->tries.page)])) {
    Event waiting(PAGE_WAITING);
    dispatchEvent(waiting);
    const std::uint64_t ticket = opening->listTicket;
    reportUnpacking(opening->archive, opening->tries.page,
                    [this, ticket] { return _impl->listTicket == ticket; });
  }
  auto decode = [archive = opening->archive, page = opening->tries.page, view, unreadable, early,
                 fromEarly] {
    if (early)
      if (std::optional<DecodeResult> r =
              early->take(page, archive->entries[std::size_t(page)], view)) {
        *fromEarly = true;
        return std::move(*r);
      }
    return archive->decode(page, view, unreadable.get());
  };
  std::weak_ptr<bool> alive = _impl->alive;
  ImageDecoder::runAsync(decode, [this, alive, opening, unreadable, fromEarly](DecodeResult r) {
    if (alive.expired()) return;
    if (*fromEarly && r && opening->listTicket == _impl->listTicket) ++_openingsReadEarly;
    openingDecoded(opening, std::move(r), *unreadable);
  });
}

void ZipImage::openingDecoded(const std::shared_ptr<Opening>& opening, DecodeResult r,
                              bool unreadable) {
  if (opening->listTicket != _impl->listTicket) return;  // superseded by a newer load
  const int count = int(opening->archive->entries.size());
  OpeningTries& tries = opening->tries;
  const int page = tries.page;
  if (!r) {
    // A ZIP entry that cannot be cut out is damage; the other kinds say what stops them.
    const std::string reason =
        unreadable ? (opening->archive->reader ? r.error.substr(0, r.error.find(" (")) : DAMAGED)
                   : r.error;
    Diagnostics::failure("page " + std::to_string(page + 1) + " of the archive opened: " + r.error);
    if (tries.failed(reason, count)) {
      tryOpening(opening);
      return;
    }
    fail(tries.tried == 1
             ? reason
             : std::to_string(tries.tried) + " pages from page " + std::to_string(tries.first + 1) +
                   " could not be shown: " + tries.firstReason,
         "no page of the archive opened could be shown");
    return;
  }
  _failure.clear();
  _skipped = tries.skipped("page");
  _openedPage = page;
  // A page of the archive held until now, still on its way, must not replace this one.
  beginPageRequest();
  adoptArchive(opening->archive);
  _impl->cache.put(page, r.bitmap);
  _impl->opening = false;
  Event e(ZIP_LOADED);
  dispatchEvent(e);
  announceOpened();
  pageReady(page, r.bitmap);
}

void ZipImage::fail(const std::string& reason, const std::string& detail) {
  _impl->openingPage = nullptr;
  const bool opening = std::exchange(_impl->opening, false);
  Diagnostics::failure(detail);
  _failure = reason;
  Event e(ZIP_FAILED);
  dispatchEvent(e);
  if (opening) announceFailed(reason);
}

ZipImage::Listing ZipImage::listArchive(const ByteSourcePtr& bytes) {
  Listing l;
  std::uint8_t head[ARCHIVE_SNIFF_BYTES] = {};
  const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes->size(), sizeof head));
  const ArchiveKind kind =
      bytes->read(0, n, head) ? sniffArchiveKind(head, n) : ArchiveKind::Unknown;
  auto archive = std::make_shared<Archive>();
  archive->bytes = bytes;
  try {
    switch (kind) {
      case ArchiveKind::Zip:
      case ArchiveKind::Unknown:
        // Our own reader, exact; a file of no known kind may still end in a ZIP directory.
        {
          std::optional<PageEntry> info;
          archive->entries = listPages(*bytes, &info);
          if (kind == ArchiveKind::Zip && archive->entries.empty() && !hasZipEnd(*bytes)) {
            l.reason = DAMAGED;
            l.detail = "no end of central directory record";
            return l;
          }
          if (info) archive->info = readComicInfo(*bytes, *info);
        }
        break;
      case ArchiveKind::Pdf: {
        auto pdf = PdfPages::open(bytes);
        archive->entries = pdf->pages();
        archive->reader = std::move(pdf);
        break;
      }
      default: {
        auto pages = ArchivePages::open(bytes);
        archive->entries = pages->pages();
        archive->info = comicInfoOf(pages->comicInfo(), "ComicInfo.xml");
        archive->reader = std::move(pages);
        break;
      }
    }
  } catch (const ArchiveError& e) {
    l.reason = e.message();
    l.detail = archiveKindName(kind) + ": " + e.what();
    return l;
  } catch (const PdfPages::Failure& e) {
    l.reason = e.what();
    l.detail = e.what();
    return l;
  } catch (const UnsupportedArchiveError& e) {
    l.reason = e.what();
    l.detail = e.what();
    return l;
  } catch (const std::exception& e) {
    l.reason = DAMAGED;
    l.detail = e.what();
    return l;
  }
  l.archive = std::move(archive);
  return l;
}

std::vector<PageEntry> ZipImage::listPages(const ByteSource& bytes,
                                           std::optional<PageEntry>* comicInfo) {
  // Every read is checked: a file that shrinks while it is listed ends the listing with the
  // end-of-data error, never with a fault on the map.
  const ZFile zip([&bytes](std::uint64_t pos, std::size_t n,
                           std::uint8_t* out) { return bytes.read(pos, n, out); },
                  bytes.size());
  std::vector<PageEntry> entries = zip.analize();
  if (comicInfo) *comicInfo = zip.comicInfo();
  sortPageEntries(entries);
  return entries;
}

ComicInfo ZipImage::readComicInfo(const ByteSource& bytes, const PageEntry& entry) {
  Bytes xml;
  std::string error;
  if (entry.size > XmlLimits{}.maxBytes || !readZipEntry(bytes, entry, xml, error)) {
    Diagnostics::failure(entry.id +
                         " not read: " + (error.empty() ? std::string("too large") : error));
    return {};
  }
  return comicInfoOf(std::string(xml.begin(), xml.end()), entry.id);
}

ComicInfo ZipImage::comicInfoOf(const std::string& xml, const std::string& name) {
  if (xml.empty()) return {};
  ComicInfo info = parseComicInfo(xml);
  if (!info.diagnostic.empty()) Diagnostics::failure(name + ": " + info.diagnostic);
  return info;
}

const ComicInfo& ZipImage::comicInfo() const {
  static const ComicInfo none;
  return _impl->archive ? _impl->archive->info : none;
}

ComicInfo::Direction ZipImage::statedDirection() const { return comicInfo().direction; }

std::string ZipImage::statedName() const { return comicInfo().shownName(); }

int ZipImage::statedCover() const {
  const int cover = comicInfo().frontCover();
  return cover < _totalPage ? cover : -1;
}

std::vector<bool> ZipImage::statedSpreads() const {
  // Pages known to be wide before they are drawn count as marked.
  std::vector<bool> marked;
  if (_impl->archive && _impl->archive->reader) marked = _impl->archive->reader->widePages();
  for (const ComicInfo::Page& p : comicInfo().pages) {
    if (!p.doublePage || p.image < 0 || p.image >= _totalPage) continue;
    if (marked.size() <= std::size_t(p.image)) marked.resize(std::size_t(p.image) + 1, false);
    marked[std::size_t(p.image)] = true;
  }
  return marked;
}

void ZipImage::setReadAheadPages(int pages) {
  _impl->aheadPages = std::clamp(pages, 1, 4);
  const std::size_t extra = std::size_t(_impl->aheadPages - 1);
  _impl->cache.setMaxPages(CACHE_PAGES + 2 * extra);
  if (extra > 0)
    _impl->cache.setBudget(std::max(_impl->cache.budget(), DEFAULT_CACHE_BUDGET * (1 + extra)));
}

void ZipImage::adoptArchive(ArchivePtr archive) {
  _impl->archive = std::move(archive);
  ImageDecoder::releaseInBackground(_impl->cache.takeAll());
  _impl->job.reset();
  cancelReadAhead();
  _impl->aheadFrom = -1;
  _totalPage = std::int32_t(_impl->archive->entries.size());
}

// --- pages -----------------------------------------------------------------------------------

void ZipImage::loadPage(int page) {
  const std::uint64_t ticket = beginPageRequest();
  const ArchivePtr archive = _impl->archive;
  if (!archive) {
    Diagnostics::failure("no archive open");
    return;
  }
  if (page < 0 || page >= int(archive->entries.size())) {
    Diagnostics::failure("page " + std::to_string(page) + " is outside the archive");
    return;
  }
  // The read-ahead that follows this request replaces one still waiting to start.
  cancelReadAhead();
  if (loadCachedPage(page)) return;
  if (adoptPrefetch(page, ticket)) return;
  decodePage(archive, page, ticket);
}

// A page decoded before (or read ahead) is announced at once, as a WEBP page always is.
bool ZipImage::loadCachedPage(int page) {
  BitmapDataPtr hit = _impl->cache.find(page);
  // A page decoded reduced for a smaller view is decoded again for this one.
  if (!hit || !coversCurrentView(hit)) return false;
  pageReady(page, hit);
  return true;
}

bool ZipImage::adoptPrefetch(int page, std::uint64_t ticket) {
  std::shared_ptr<PrefetchJob> job = _impl->job;
  if (!job || job->archive != _impl->archive || job->page != page) return false;
  if (!(job->view == View::current())) return false;
  std::unique_lock lk(job->m);
  if (!job->started) {
    // Still queued behind other work: waiting for it would hold up the turn for as long as that
    // work takes.
    job->cancelled = true;
    lk.unlock();
    _impl->job.reset();
    return false;
  }
  job->cv.wait(lk, [&] { return job->bytesKnown; });
  if (!job->riff) {
    job->waitingTicket = ticket;
    return true;
  }
  // A WEBP page is shown before the request returns, read ahead or not.
  job->cv.wait(lk, [&] { return job->done; });
  DecodeResult r = job->result;
  lk.unlock();
  job->taken = true;
  _impl->job.reset();
  if (!r) {
    Diagnostics::failure("page " + std::to_string(page) + ": " + r.error);
    return true;
  }
  _impl->cache.put(page, r.bitmap);
  pageReady(page, r.bitmap);
  return true;
}

void ZipImage::decodePage(const ArchivePtr& archive, int page, std::uint64_t ticket) {
  std::weak_ptr<bool> alive = _impl->alive;
  const View view = View::current();
  auto done = [this, alive, archive, page, ticket](DecodeResult r) {
    if (alive.expired()) return;
    if (!r) {
      Diagnostics::failure("page " + std::to_string(page) + ": " + r.error);
      return;
    }
    if (archive == _impl->archive) _impl->cache.put(page, r.bitmap);
    // An older request that completes after a newer one must not replace its page.
    if (!isCurrentRequest(ticket)) return;
    pageReady(page, r.bitmap);
  };
  if (archive->reader) {
    // Read and decoded on a worker: a page of a solid archive may first have to be unpacked.
    if (!archive->reader->isReady(archive->entries[std::size_t(page)])) {
      Event waiting(PAGE_WAITING);
      dispatchEvent(waiting);
      reportUnpacking(archive, page, [this, ticket] { return isCurrentRequest(ticket); });
    }
    ImageDecoder::runAsync([archive, page, view] { return archive->decode(page, view); }, done);
    return;
  }
  auto bytes = std::make_shared<Bytes>();
  std::string error;
  if (!readZipEntry(*archive->bytes, archive->entries[page], *bytes, error)) {
    Diagnostics::failure(error);
    return;
  }
  if (ImageDecoder::isRiff(bytes->data(), bytes->size())) {
    DecodeResult r = ImageDecoder::decodeWebp(bytes->data(), bytes->size());
    if (!r) {
      Diagnostics::failure("page " + std::to_string(page) + ": " + r.error);
      return;
    }
    _impl->cache.put(page, r.bitmap);
    pageReady(page, r.bitmap);
    return;
  }
  auto decode = [bytes, view] {
    return ImageDecoder::decodeImageForView(bytes->data(), bytes->size(), view.width, view.height);
  };
  ImageDecoder::runAsync(decode, done);
}

namespace {
// How the unpacking toward a page awaited goes, told every so often until the page is out.
struct UnpackingReport {
  ZipImage* source;
  std::weak_ptr<bool> alive;
  std::shared_ptr<const PageReader> reader;
  PageEntry entry;
  std::function<bool()> stillWanted;
};
void reportUnpackingStep(const std::shared_ptr<UnpackingReport>& r) {
  if (r->alive.expired() || !r->stillWanted() || r->reader->isReady(r->entry)) return;
  // Whole percents: the figure shows the number as it is given.
  LoadingEvent progress(std::floor(100 * r->reader->progressTo(r->entry)));
  r->source->dispatchEvent(progress);
  Clock::instance().scheduleIn(ZipImage::UNPACKING_REPORT_MS, [r] { reportUnpackingStep(r); });
}
}  // namespace

void ZipImage::reportUnpacking(const ArchivePtr& archive, int page,
                               std::function<bool()> stillWanted) {
  reportUnpackingStep(std::make_shared<UnpackingReport>(
      UnpackingReport{this, _impl->alive, archive->reader, archive->entries[std::size_t(page)],
                      std::move(stillWanted)}));
}

void ZipImage::pageReady(int page, const BitmapDataPtr& bitmap) {
  deliver(page, bitmap);
  scheduleReadAhead(page);
}

// --- read-ahead ------------------------------------------------------------------------------

void ZipImage::scheduleReadAhead(int page) {
  if (!_impl->prefetchEnabled) return;
  const std::uint64_t ticket = ++_impl->aheadTicket;
  _impl->aheadPending = true;
  std::weak_ptr<bool> alive = _impl->alive;
  // Posted after the request to draw the page, so it runs once that frame is made.
  ImageDecoder::postToEventThread(
      [this, alive, ticket, page] { startReadAhead(alive, ticket, page, 0); });
}

void ZipImage::startReadAhead(const std::weak_ptr<bool>& alive, std::uint64_t ticket, int page,
                              double waitedMs) {
  if (alive.expired() || ticket != _impl->aheadTicket || !_impl->aheadPending) return;
  // A camera move on screen (anime mode) draws a frame every 17 ms: the next page's decode,
  // fit and analysis, tens of milliseconds of work, wait until it has come to rest. Its
  // panel is held for seconds after that, time enough for them before the page is wanted.
  // Camera moves one after another (steps in quick succession) hold it back no longer than a
  // move and its fade last. Waited for on the wall clock: the page is wanted in real time.
  if (Tween::runningCount() > 0 && waitedMs < READ_AHEAD_MAX_WAIT_MS) {
    QTimer::singleShot(int(READ_AHEAD_RETRY_MS), QCoreApplication::instance(),
                       [this, alive, ticket, page, waitedMs] {
                         startReadAhead(alive, ticket, page, waitedMs + READ_AHEAD_RETRY_MS);
                       });
    return;
  }
  _impl->aheadPending = false;
  prefetchAfter(page);
}

void ZipImage::cancelReadAhead() {
  ++_impl->aheadTicket;
  _impl->aheadPending = false;
}

// Reads ahead the first of the aheadPages pages after `page` not decoded yet; each one read
// ahead leads to the next (prefetchDone), one worker at a time.
void ZipImage::prefetchAfter(int page) {
  const ArchivePtr archive = _impl->archive;
  if (!_impl->prefetchEnabled || !archive || archive->entries.size() < 2) return;
  _impl->aheadFrom = page;
  const int count = int(archive->entries.size());
  const int ahead = std::min(_impl->aheadPages, count - 1);
  int next = -1;
  for (int k = 1; k <= ahead; ++k) {
    const int candidate = (page + k) % count;
    if (BitmapDataPtr cached = _impl->cache.peek(candidate); cached && coversCurrentView(cached)) {
      // Decoded already (a turn back, a resize): its showing may still be prepared.
      if (PageSink* sink = pageSink()) sink->pageReadAhead(*this, candidate, cached);
      continue;
    }
    next = candidate;
    break;
  }
  if (next < 0) return;
  std::shared_ptr<PrefetchJob> running = _impl->job;
  if (running && running->archive == archive && running->page == next &&
      running->view == View::current())
    return;
  auto job = std::make_shared<PrefetchJob>();
  job->page = next;
  job->archive = archive;
  job->view = View::current();
  if (PageSink* sink = pageSink()) job->prepare = sink->readAheadPreparation();
  _impl->job = job;
  std::weak_ptr<bool> alive = _impl->alive;
  ImageDecoder::runAsync([job] { return job->run(); },
                         [this, alive, job](DecodeResult r) {
                           if (!alive.expired()) prefetchDone(job, std::move(r));
                         });
}

void ZipImage::prefetchDone(const std::shared_ptr<PrefetchJob>& job, DecodeResult r) {
  if (job->taken || job != _impl->job) return;
  _impl->job.reset();
  if (!r) {
    if (job->waitingTicket)
      Diagnostics::failure("page " + std::to_string(job->page) + ": " + r.error);
    return;
  }
  if (job->archive != _impl->archive) return;
  _impl->cache.put(job->page, r.bitmap);
  if (job->waitingTicket && isCurrentRequest(job->waitingTicket)) {
    pageReady(job->page, r.bitmap);
    return;
  }
  // Read ahead and not yet asked for: the sink may prepare its showing (the fit) now.
  if (PageSink* sink = pageSink()) sink->pageReadAhead(*this, job->page, r.bitmap);
  // Then the page after it, when more than one is read ahead.
  if (_impl->aheadPages > 1 && _impl->aheadFrom >= 0 && !_impl->aheadPending)
    prefetchAfter(_impl->aheadFrom);
}

std::function<DecodeResult()> ZipImage::fullSizeDecoder(int page) const {
  const ArchivePtr archive = _impl->archive;
  if (!archive || page < 0 || page >= int(archive->entries.size())) return {};
  return [archive, page] { return archive->decode(page, View{}); };
}

std::function<DecodeResult()> ZipImage::viewDecoder(int page, double viewWidth,
                                                    double viewHeight) const {
  const ArchivePtr archive = _impl->archive;
  if (!archive || page < 0 || page >= int(archive->entries.size())) return {};
  return [archive, page, view = View{viewWidth, viewHeight}] { return archive->decode(page, view); };
}

DecodeResult ZipImage::decodeCover(const std::string& path, double viewWidth, double viewHeight,
                                   int* pageCount) {
  std::string error;
  ByteSourcePtr bytes = ByteSource::mapFile(path, &error);
  if (!bytes) return DecodeResult{nullptr, error};
  Listing l = listArchive(bytes);
  if (!l.archive) return DecodeResult{nullptr, l.reason};
  const int count = int(l.archive->entries.size());
  if (pageCount) *pageCount = count;
  if (count == 0) return DecodeResult{nullptr, "no pages in this archive"};
  const int marked = l.archive->info.frontCover();
  const int cover = marked >= 0 && marked < count ? marked : 0;
  return l.archive->decode(cover, View{viewWidth, viewHeight});
}

bool ZipImage::isPrefetching() const { return _impl->job != nullptr || _impl->aheadPending; }
void ZipImage::setPrefetchEnabled(bool on) { _impl->prefetchEnabled = on; }
void ZipImage::setCacheBudget(std::size_t bytes) { _impl->cache.setBudget(bytes); }
std::size_t ZipImage::cachedBytes() const { return _impl->cache.bytes(); }

// --- streamed pages --------------------------------------------------------------------------

void ZipImage::loadBytesPage(std::vector<std::uint8_t> bytes, int page) {
  Diagnostics::clear();
  const std::uint64_t ticket = beginPageRequest();
  auto shared = std::make_shared<const Bytes>(std::move(bytes));
  std::weak_ptr<bool> alive = _impl->alive;
  ImageDecoder::decodeAsync(shared, [this, alive, ticket, page](DecodeResult r) {
    if (alive.expired()) return;
    if (!r) {
      Diagnostics::failure("streamed page: " + r.error);
      return;
    }
    if (!isCurrentRequest(ticket)) return;
    deliver(page, r.bitmap);
  });
}

}  // namespace paxu
