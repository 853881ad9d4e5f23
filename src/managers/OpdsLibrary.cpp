/*
 * Browses catalog feeds over HTTP and opens what their entries lead to. A feed is fetched, parsed
 * and made the current one, with a trail of earlier addresses for going back; listeners hear of
 * the outcome by an event. An entry then opens as a page stream, a download kept in the cache, or
 * another feed. Feeds, downloads, whole listings and thumbnails have separate fetch slots, so one
 * kind does not replace another. Callbacks check that the library still lives before touching it,
 * and empty their slot before starting anything new.
 */
#include "managers/OpdsLibrary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <set>

#include "managers/FileManager.h"
#include "managers/LoadingProgress.h"
#include "managers/OpdsCatalogs.h"
#include "managers/OpdsStream.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/ImageDecoder.h"
#include "platform/OpdsXml.h"

namespace paxu {

namespace {

HttpFetch::Limits feedLimits() { return HttpFetch::Limits::answer(opds::MAX_FEED_BYTES); }

HttpFetch::Limits downloadLimits() {
  HttpFetch::Limits l;
  // The disk is the bound: the free space less a margin, checked as the size is announced.
  l.maxBytes = std::int64_t(1) << 40;
  l.stallMs = 30000;
  // Six hours, 21,600,000 ms, which still fits an int.
  l.totalMs = 6 * 3600 * 1000;
  return l;
}

QUrl toUrl(const std::string& s) { return QUrl(QString::fromStdString(s)); }

void alert(const std::string& line) { PanelManager::getInstance().showAlert(line); }

// Shows the indicator and returns it as a bare pointer, good only while the panel manager keeps
// it. Null when none is registered or it is not a LoadingProgress, so callers test it.
LoadingProgress* progressIndicator() {
  auto indicator = PanelManager::getInstance().loadingIndicator();
  if (!indicator) return nullptr;
  PanelManager::getInstance().showPanel(indicator.get());
  return dynamic_cast<LoadingProgress*>(indicator.get());
}

void hideProgress() {
  auto indicator = PanelManager::getInstance().loadingIndicator();
  if (indicator) PanelManager::getInstance().hidePanel(indicator.get());
}

// Drops a fetch from the event loop: the one calling back may be it.
void release(std::unique_ptr<HttpFetch>& fetch) {
  if (!fetch) return;
  // The caller's pointer is empty as soon as this returns, so a callback can put its next fetch in
  // the same slot while the old one lives until the event loop turns. The shared_ptr is there
  // because a lambda holding a unique_ptr could not be copied.
  Clock::instance().scheduleIn(0, [f = std::shared_ptr<HttpFetch>(std::move(fetch))] {});
}

}  // namespace

OpdsLibrary::OpdsLibrary(SingletonEnforcer) {
  // The stored certificates must be in place before the first fetch made from here.
  OpdsCatalogs::loadPinned();
  HttpFetch::setCleartextWarning([](const std::string& host) {
    alert("the password for " + host + " goes without encryption (http://, not https://)");
  });
}
OpdsLibrary::~OpdsLibrary() { *_alive = false; }

OpdsLibrary& OpdsLibrary::getInstance() {
  static OpdsLibrary instance{SingletonEnforcer{}};
  return instance;
}

bool OpdsLibrary::isCatalogAddress(const std::string& path) {
  return path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
}

// The same address, type and title give the same path, which is how a later download finds the
// file already there. The folder is the first 20 hex digits of the address's SHA-1, so entries
// with equal titles do not meet; a type with no known extension is taken as cbz.
std::string OpdsLibrary::cachePath(const std::string& url, const std::string& mediaType,
                                   const std::string& title) {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(url), QCryptographicHash::Sha1).toHex();
  std::string ext = opds::extensionFor(mediaType);
  if (ext.empty()) ext = "cbz";
  // The file is named after the entry, in a folder of the address's own.
  QString name = QString::fromStdString(title).left(120);
  // Separators and control characters would split or spoil the path: "a/b" becomes "a_b".
  for (QChar& c : name)
    if (c == '/' || c == '\\' || c.unicode() < 0x20) c = '_';
  // Keeps the name from being empty or hidden: ".x" becomes "comic.x".
  if (name.isEmpty() || name.startsWith('.')) name.prepend("comic");
  return (dir + "/catalog/" + QString::fromLatin1(hash.left(20)) + "/" + name + "." +
          QString::fromStdString(ext))
      .toStdString();
}

void OpdsLibrary::browse(const std::string& url) { load(url, false, true); }

void OpdsLibrary::start(const std::string& url) {
  _trail.clear();
  // With no current address, the feed about to load puts nothing on the trail, so back() cannot
  // leave the new catalog.
  _url.clear();
  load(url, false, true);
}

bool OpdsLibrary::more() {
  // Refuses while a feed is still being fetched, so repeated calls at the end of a list do not
  // append the same page twice.
  if (_fetch || _feed.nextHref.empty()) return false;
  load(_feed.nextHref, true, false);
  return true;
}

bool OpdsLibrary::back() {
  if (_trail.empty()) return false;
  const std::string previous = _trail.back();
  _trail.pop_back();
  // Loaded without remembering, or the feed being left would go on the trail and back() would
  // swing between two feeds. From A to B the trail is [A]; going back loads A and leaves it empty.
  load(previous, false, false);
  return true;
}

// Fetches a feed in place of any feed fetch under way. With append its entries join the current
// feed; with remember the address now shown goes on the trail, but not until the new feed has
// arrived and parsed.
void OpdsLibrary::load(const std::string& url, bool append, bool remember) {
  OpdsCatalogs::useLoginFor(url);
  std::weak_ptr<bool> alive = _alive;
  _fetch = std::make_unique<HttpFetch>(toUrl(url), feedLimits(),
                                       [this, alive, append, remember](HttpFetch::Result r) {
                                         if (!alive.expired())
                                           loaded(append, remember, std::move(r));
                                       });
}

void OpdsLibrary::loaded(bool append, bool remember, HttpFetch::Result r) {
  release(_fetch);
  if (!r.ok) {
    // A certificate the system does not trust may be trusted by the reader, that one alone.
    _refused = {r.certificateHost, r.certificateFingerprint};
    failed(r.error);
    return;
  }
  _refused = {};
  // Parsed into a local feed, so an answer that is not a feed leaves the current one and its trail
  // as they were.
  OpdsFeed feed;
  std::string error;
  if (!opds::parseFeed(r.body, r.url, feed, error)) {
    failed(r.url.host().toStdString() + ": " + error);
    return;
  }
  if (append) {
    // Only the entries and the next address change; the title, the search address and the current
    // address stay those of the first page.
    for (auto& e : feed.entries) _feed.entries.push_back(std::move(e));
    _feed.nextHref = feed.nextHref;
  } else {
    if (remember && !_url.empty()) _trail.push_back(_url);
    _url = r.url.toString(QUrl::FullyEncoded).toStdString();
    _feed = std::move(feed);
  }
  // The state is complete before the event goes out, since listeners may read it or start another
  // load from inside it.
  _error.clear();
  Event e(FEED_LOADED);
  dispatchEvent(e);
}

void OpdsLibrary::failed(const std::string& error) {
  _error = error;
  alert(error);
  Event e(FEED_FAILED);
  dispatchEvent(e);
}

// Acts on the certificate refused by the latest feed load and does not load again; the caller does
// that. False when nothing was refused or the choice could not be kept.
bool OpdsLibrary::trustRefusedCertificate() {
  if (_refused.host.empty() || !OpdsCatalogs::pin(_refused.host, _refused.fingerprint))
    return false;
  _refused = {};
  return true;
}

void OpdsLibrary::search(const std::string& terms) {
  if (_feed.searchHref.empty()) {
    failed("this catalog has no search");
    return;
  }
  // The results are loaded as a remembered feed, so back() returns to the feed the search was made
  // from.
  auto withTerms = [this, terms](const std::string& tmpl) {
    load(opds::expandTemplate(tmpl, {{"searchTerms", terms}}), false, true);
  };
  if (_feed.searchHref.find("{searchTerms}") != std::string::npos) {
    withTerms(_feed.searchHref);
    return;
  }
  // An OpenSearch description: its Atom address template is what is asked.
  std::weak_ptr<bool> alive = _alive;
  _fetch = std::make_unique<HttpFetch>(
      toUrl(_feed.searchHref), feedLimits(), [this, alive, withTerms](HttpFetch::Result r) {
        if (alive.expired()) return;
        release(_fetch);
        std::string error = r.error;
        const std::string tmpl = r.ok ? opds::parseOpenSearch(r.body, r.url, error) : "";
        if (tmpl.empty()) {
          // An error that already begins with the host is shown as it is, so the host is not named
          // twice.
          failed(error.rfind(r.url.host().toStdString(), 0) == 0
                     ? error
                     : r.url.host().toStdString() + ": " + error);
          return;
        }
        withTerms(tmpl);
      });
}

void OpdsLibrary::openEntry(int index, int page) {
  if (index < 0 || index >= int(_feed.entries.size())) {
    alert("no entry " + std::to_string(index) + " in " + _feed.title);
    return;
  }
  open(_feed.entries[size_t(index)], page);
}

// The index counts from 0 across all the pages listed from the address: with 50 entries to a page,
// 60 is the eleventh of the second. With no address it counts in the current feed.
void OpdsLibrary::openEntry(const std::string& url, int index, int page) {
  if (url.empty()) return openEntry(index, page);
  listAll(url, [this, url, index, page](const std::vector<OpdsEntry>& entries,
                                        const std::string& error) {
    if (!error.empty()) return alert(error);
    if (index < 0 || index >= int(entries.size()))
      return alert("no entry " + std::to_string(index) + " in " + url + " (" +
                   std::to_string(entries.size()) + " entries)");
    open(entries[size_t(index)], page);
  });
}

// A page below 0 means none was asked for. For a stream the server's last read page is then taken,
// and openStream falls back on the reading history if that is negative too; 0 is a real page and
// is kept.
void OpdsLibrary::open(const OpdsEntry& e, int page) {
  switch (e.kind()) {
    case OpdsEntry::Kind::Stream: {
      const OpdsLink& s = *e.stream();
      openStream(s.href, s.pseCount, e.title, page >= 0 ? page : s.pseLastRead);
      return;
    }
    case OpdsEntry::Kind::Acquisition:
      download(e, page);
      return;
    case OpdsEntry::Kind::Navigation:
      browse(e.navigation()->href);
      return;
    case OpdsEntry::Kind::Other:
      break;
  }
  alert(e.title + ": nothing the reader can open");
}

void OpdsLibrary::thumbnail(const std::string& url, std::function<void(BitmapDataPtr)> done) {
  // A picture already held is handed over before this returns; otherwise done comes later. It is
  // not called when the fetch or decoding fails, nor for a second request while the first is being
  // fetched.
  if (auto it = _thumbnails.find(url); it != _thumbnails.end()) return done(it->second);
  if (url.empty() || _thumbnailFetches.count(url)) return;
  const auto limits = HttpFetch::Limits::answer(4 << 20, 20000);
  std::weak_ptr<bool> alive = _alive;
  OpdsCatalogs::useLoginFor(url);
  _thumbnailFetches[url] = std::make_unique<HttpFetch>(
      toUrl(url), limits, [this, alive, url, done](HttpFetch::Result r) {
        if (alive.expired()) return;
        if (auto it = _thumbnailFetches.find(url); it != _thumbnailFetches.end()) {
          release(it->second);
          _thumbnailFetches.erase(it);
        }
        if (!r.ok) return;
        auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(r.body.begin(), r.body.end());
        ImageDecoder::decodeAsync(bytes, [this, alive, url, done](DecodeResult d) {
          if (alive.expired() || !d) return;
          _thumbnails[url] = d.bitmap;
          _thumbnailOrder.push_back(url);
          // Counted as four bytes a pixel: 200 by 300 adds 240,000.
          _thumbnailBytes += std::int64_t(d.bitmap->width()) * d.bitmap->height() * 4;
          // The oldest go first until both the count and the byte bound hold. The newest is kept
          // even if it alone is over the bound, as it is about to be shown.
          while (_thumbnailOrder.size() > 1 &&
                 (_thumbnailOrder.size() > THUMBNAILS || _thumbnailBytes > THUMBNAIL_BYTES)) {
            const BitmapDataPtr& old = _thumbnails[_thumbnailOrder.front()];
            if (old) _thumbnailBytes -= std::int64_t(old->width()) * old->height() * 4;
            _thumbnails.erase(_thumbnailOrder.front());
            _thumbnailOrder.erase(_thumbnailOrder.begin());
          }
          done(d.bitmap);
        });
      });
}

void OpdsLibrary::openStream(const std::string& tmpl, int count, const std::string& title,
                             int page) {
  OpdsCatalogs::useLoginFor(tmpl);
  auto stream = std::make_shared<OpdsStream>(tmpl, count, title);
  // Taken before the pointer is moved away below. The callback holds a bare reference, so the
  // stream must still be alive when it runs.
  OpdsStream& s = *stream;
  FileManager& fm = FileManager::getInstance();
  // A page the server does not give: where the reader left it last.
  const int first = page >= 0 ? page : fm.history().rememberedPage("net", tmpl);
  fm.openSource(std::move(stream), tmpl, "net", [&s, first] { s.open(first); });
}

void OpdsLibrary::download(const OpdsEntry& entry, int page) {
  const OpdsLink& link = *entry.acquisition();
  const std::string path = cachePath(link.href, link.type, entry.title);
  // Fetched before: opened as it is.
  if (QFile::exists(QString::fromStdString(path))) {
    FileManager::getInstance().openAt(path, page);
    return;
  }
  // The data arrives under another name and takes the final one when complete, so a file found at
  // the path above is a whole download and not a broken one.
  const QString part = QString::fromStdString(path) + ".part";
  OpdsCatalogs::useLoginFor(link.href);
  std::weak_ptr<bool> alive = _alive;
  if (LoadingProgress* p = progressIndicator()) p->progress(0);
  _download = std::make_unique<HttpFetch>(
      toUrl(link.href), downloadLimits(),
      [this, alive, path, part, page](HttpFetch::Result r) {
        if (alive.expired()) return;
        release(_download);
        hideProgress();
        if (!r.ok) {
          alert(r.error);
          return;
        }
        // QFile::rename does not overwrite, so a file that has appeared there meanwhile has to go
        // first.
        QFile::remove(QString::fromStdString(path));
        if (!QFile::rename(part, QString::fromStdString(path))) {
          alert("cannot keep the download in " + path);
          return;
        }
        FileManager::getInstance().openAt(path, page);
      },
      [](std::int64_t got, std::int64_t total) {
        auto indicator = PanelManager::getInstance().loadingIndicator();
        auto* p = dynamic_cast<LoadingProgress*>(indicator.get());
        // Without an announced size there is no percentage to give, and the division below would
        // have no total.
        if (!p || total <= 0) return;
        // The indicator takes 32 bits, so a larger size is capped there; the percentage still uses
        // the full figures, 50 of 200 giving 25.
        p->setByteSize(std::uint32_t(std::min<std::int64_t>(total, 0xFFFFFFFF)));
        p->progress(100.0 * double(got) / double(total));
      },
      part);
}

// Follows the next addresses from one feed and gathers the entries in order, leaving the current
// feed and trail alone. done is called once at the end, with an empty error on success; after a
// failure it gets the message along with the entries gathered so far.
void OpdsLibrary::listAll(
    const std::string& url,
    std::function<void(const std::vector<OpdsEntry>&, const std::string&)> done) {
  struct Walk {
    std::vector<OpdsEntry> entries;
    std::set<std::string> seen;
    std::function<void(const std::vector<OpdsEntry>&, const std::string&)> done;
    int pages = 0;
  };
  auto walk = std::make_shared<Walk>();
  walk->done = std::move(done);
  std::weak_ptr<bool> alive = _alive;
  // Shared so that the step can call itself for the next page from a callback that runs after this
  // method has returned.
  auto step = std::make_shared<std::function<void(const std::string&)>>();
  *step = [this, alive, walk, step](const std::string& at) {
    // Noted before the fetch, so a feed whose next address leads back to itself or to an earlier
    // page ends the walk.
    walk->seen.insert(at);
    OpdsCatalogs::useLoginFor(at);
    _list = std::make_unique<HttpFetch>(
        toUrl(at), feedLimits(), [this, alive, walk, step](HttpFetch::Result r) {
          if (alive.expired()) return;
          release(_list);
          // Holds its own references to the walk and the step, since clearing the step destroys
          // the function that had captured them. done is moved out first, then called last, when
          // it is free to start another listing.
          auto finish = [walk, step](const std::string& error) {
            auto d = std::move(walk->done);
            *step = nullptr;  // the walk holds itself until here
            d(walk->entries, error);
          };
          if (!r.ok) return finish(r.error);
          OpdsFeed feed;
          std::string error;
          if (!opds::parseFeed(r.body, r.url, feed, error))
            return finish(r.url.host().toStdString() + ": " + error);
          for (auto& e : feed.entries) walk->entries.push_back(std::move(e));
          ++walk->pages;
          // Reaching the page bound counts as success: what was gathered is handed over with no
          // error.
          if (feed.nextHref.empty() || walk->seen.count(feed.nextHref) ||
              walk->pages >= opds::MAX_FEED_PAGES)
            return finish("");
          (*step)(feed.nextHref);
        });
  };
  (*step)(url);
}

}  // namespace paxu
