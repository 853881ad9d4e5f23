/*
 * Lists the page images of a folder, or of the folder around a picked file, and reads and decodes
 * them one at a time for the base class to deliver. On the desktop build paths are listed and read
 * directly; otherwise document URIs go through the shared storage handle and its events. A desktop
 * open works on a separate list that replaces the held one only once an image has decoded, while
 * analyze replaces it as soon as pages are found. Two counters keep late results out: the list
 * ticket for opens, and the page request ticket for single page loads.
 */
#include "comic/JpegImage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "config/App.h"
#include "config/Settings.h"
#include "formats/Inflate.h"
#include "formats/PageOrder.h"
#include "formats/PageTypes.h"
#include "platform/Diagnostics.h"
#include "platform/DocumentStorage.h"
#include "platform/ImageDecoder.h"

namespace paxu {

namespace {

bool isImageExtension(const QString& fileName) {
  const QByteArray name = fileName.toUtf8();
  return hasPageExtension(std::string_view(name.constData(), std::size_t(name.size())));
}

bool endsWithImageEnding(const std::string& text) { return hasPageEnding(text); }

// The archive's page order: names compared ignoring case, otherwise code unit by code unit.
template <class T, class Key>
void sortByName(std::vector<T>& items, Key key) {
  // The keys are built once per item, not on each comparison. The sort moves indices only, so
  // keys[i] keeps belonging to items[i]: for the names "b", "a" the order becomes 1, 0 and the
  // items are then moved out in that order.
  std::vector<std::u16string> keys;
  keys.reserve(items.size());
  for (const T& it : items) keys.push_back(pageSortKey(key(it)));
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so names whose keys are equal stay in the order they were listed.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

// Reads a page image by its bytes (the name need not be valid UTF-8); on failure, why.
bool readImageFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error) {
  // Opened by descriptor so that the path's bytes reach the system unchanged; QFile's own names
  // would have to pass through QString.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  QFile f;
  // Once this open succeeds the QFile owns the descriptor and closes it; if it fails, the
  // descriptor is still ours to close.
  if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // Checked before reading, so an oversized file is never loaded into memory. A file of exactly
  // the limit still passes.
  if (std::uint64_t(f.size()) > Inflate::MAX_INFLATED_BYTES) {
    error = path + " is too large for a page image";
    return false;
  }
  QByteArray data = f.readAll();
  // readAll returns whatever it got, even when a read broke off, so only the error state tells a
  // partial file from a whole one.
  if (f.error() != QFileDevice::NoError) {
    error = "cannot read " + path + ": " + f.errorString().toStdString();
    return false;
  }
  out.assign(data.begin(), data.end());
  return true;
}

// The content decides the decoder, not the file's extension: RIFF data goes to the WebP decoder,
// everything else to the general one.
DecodeResult decodePageBytes(const std::vector<std::uint8_t>& b) {
  return ImageDecoder::isRiff(b.data(), b.size()) ? ImageDecoder::decodeWebp(b.data(), b.size())
                                                  : ImageDecoder::decodeImage(b.data(), b.size());
}

}  // namespace

// A folder listed by open() whose picked image is being decoded.
struct JpegImage::Opening {
  std::vector<std::string> pages;
  std::string directory;
  // The value of listTicket when this open began; once the two differ, the result is dropped.
  std::uint64_t ticket = 0;
  OpeningTries tries;
};

struct JpegImage::Impl {
  // 0 means that no listener is registered.
  ListenerId readListener = 0, errorListener = 0;
  // Callbacks hold this weakly and give up once it has expired, which happens when the source is
  // destroyed; they must check it before touching any member.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::uint64_t listTicket = 0;  // the newest analyze or open
};

JpegImage::JpegImage(SingletonEnforcer) : _impl(std::make_unique<Impl>()) {}
JpegImage::~JpegImage() { *_impl->alive = false; }

JpegImage& JpegImage::getInstance() {
  static JpegImage instance{SingletonEnforcer{}};
  return instance;
}

// --- page list -------------------------------------------------------------------------------

void JpegImage::analyze(const std::string& file) {
  // Also makes an open still under way stale, so that it cannot replace the list built here.
  ++_impl->listTicket;
  std::vector<std::string> pages;
  std::int32_t page = 0;
  // Starts as the held directory because only analyzeFolder sets it; a document listing leaves it
  // as it was.
  std::string directory = _directoryPath;
  if (Settings::isDesktopBuild()) {
    analyzeFolder(file, pages, page, directory);
    // A folder given as such comes back as -1, which here means its first page.
    page = std::max(page, 0);
  } else
    analyzeDocument(file, pages);
  if (pages.empty()) {
    _failure = "no pages in this folder";
    Diagnostics::failure("no page images in " + file);
    Event e(DIR_FAILED);
    dispatchEvent(e);
    return;
  }
  _failure.clear();
  _pages = std::move(pages);
  _page = page;
  _directoryPath = directory;
  Event e(DIR_ANALYZED);
  dispatchEvent(e);
}

// The decode under way is not stopped; its result no longer matches the ticket when it arrives and
// is ignored.
void JpegImage::cancelOpening() { ++_impl->listTicket; }

bool JpegImage::keepsHistory() const { return Settings::isDesktopBuild(); }

std::string JpegImage::historyPath() const {
  return Settings::isDesktopBuild() ? _directoryPath : std::string();
}

// An empty path gives the current directory. "/comics/a/" becomes "/comics/a", while "/" stays as
// it is. The result always holds a slash, which analyzeFolder relies on to split off the file
// name.
std::string JpegImage::folderKey(const std::string& path) {
  std::string key = path;
  if (key.empty() || key[0] != '/')
    key = QFile::encodeName(QDir::current().absolutePath()).toStdString() + "/" + key;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

void JpegImage::open(const std::string& file, int folderPage) {
  if (!Settings::isDesktopBuild()) {
    analyze(file);
    // analyze has just set or cleared _failure, so it tells here whether the listing worked.
    if (!_failure.empty()) return announceFailed(_failure);
    announceOpened();
    loadPage(_page);
    return;
  }
  auto opening = std::make_shared<Opening>();
  opening->ticket = ++_impl->listTicket;
  opening->directory = _directoryPath;
  std::int32_t page = 0;
  analyzeFolder(file, opening->pages, page, opening->directory);
  // Only a folder given as such uses the remembered page, which may lie past the end if images
  // were removed: with 12 pages, 20 becomes 11. The inner max keeps the clamp's range valid for an
  // empty list, which is turned away next.
  if (page < 0) page = std::clamp(folderPage, 0, std::max(0, int(opening->pages.size()) - 1));
  if (opening->pages.empty()) {
    _failure = "no pages in this folder";
    Diagnostics::failure("no page images in " + file);
    Event e(DIR_FAILED);
    dispatchEvent(e);
    announceFailed(_failure);
    return;
  }
  opening->tries.first = opening->tries.page = page;
  tryOpening(opening);
}

std::function<DecodeResult()> JpegImage::viewDecoder(int page, double viewWidth,
                                                     double viewHeight) const {
  if (page < 0 || page >= int(_pages.size())) return {};
  // The path is copied into the closure, so it can run on another thread, and after the page list
  // has changed, without touching the source.
  return [path = _pages[std::size_t(page)], viewWidth, viewHeight] {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!readImageFile(path, bytes, error)) return DecodeResult{nullptr, error};
    // The WebP decoder is given no view size; only the other formats are decoded with the view in
    // mind.
    if (ImageDecoder::isRiff(bytes.data(), bytes.size()))
      return ImageDecoder::decodeWebp(bytes.data(), bytes.size());
    return ImageDecoder::decodeImageForView(bytes.data(), bytes.size(), viewWidth, viewHeight);
  };
}

std::function<DecodeResult()> JpegImage::pageDecoder(int page) const {
  // Document URIs are read through the storage service, on the event thread.
  if (page < 0 || page >= int(_pages.size()) || !Settings::isDesktopBuild()) return {};
  return [path = _pages[std::size_t(page)]] {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!readImageFile(path, bytes, error)) return DecodeResult{nullptr, error};
    return decodePageBytes(bytes);
  };
}

// Decodes one image at a time: the completion either adopts the new list or, after a failure,
// calls this again for the next candidate. The shared Opening carries the state from one try to
// the next.
void JpegImage::tryOpening(const std::shared_ptr<Opening>& opening) {
  const std::string path = opening->pages[std::size_t(opening->tries.page)];
  std::weak_ptr<bool> alive = _impl->alive;
  ImageDecoder::runAsync(
      [path] {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!readImageFile(path, bytes, error)) return DecodeResult{nullptr, error};
        return decodePageBytes(bytes);
      },
      [this, alive, opening](DecodeResult r) {
        // Checked before anything is reported or changed, so a cancelled or superseded open leaves
        // no trace. The weak pointer comes first because `this` may be gone.
        if (alive.expired() || opening->ticket != _impl->listTicket) return;
        OpeningTries& tries = opening->tries;
        const int page = tries.page;
        if (!r) {
          Diagnostics::failure(opening->pages[std::size_t(page)] + ": " + r.error);
          // True means another image is to be tried, and tries.page then names it.
          if (tries.failed(r.error, int(opening->pages.size()))) {
            tryOpening(opening);
            return;
          }
          // A single failure gives its own reason; after three it reads "3 images could not be
          // shown: " and the first reason.
          _failure = tries.tried == 1 ? r.error
                                      : std::to_string(tries.tried) +
                                            " images could not be shown: " + tries.firstReason;
          Event e(DIR_FAILED);
          dispatchEvent(e);
          announceFailed(_failure);
          return;
        }
        // All state is replaced before the first event goes out, so listeners of "dirAnalyzed"
        // already see the new list, page and path. The bitmap is delivered last.
        _failure.clear();
        _skipped = tries.skipped("image");
        _pages = std::move(opening->pages);
        _page = page;
        _directoryPath = opening->directory;
        _filePath = _pages[std::size_t(page)];
        // A page of the list held until now, still on its way, must not replace this one.
        beginPageRequest();
        Event e(DIR_ANALYZED);
        dispatchEvent(e);
        announceOpened();
        deliver(page, r.bitmap);
      });
}

// Names are taken as the bytes the file system holds, so an image whose name is not valid
// UTF-8 is listed and opened like any other (Qt's file names would replace those bytes).
void JpegImage::analyzeFolder(const std::string& file, std::vector<std::string>& pages,
                              std::int32_t& page, std::string& directory) {
  const std::string picked = folderKey(file);
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder. A path that does not exist is
  // treated as a file, and the folder around it is listed.
  const bool pickedDir = ::stat(picked.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::string folder = picked, pickedName;
  if (!pickedDir) {
    const auto slash = picked.find_last_of('/');
    // For "/a.jpg" the part before the slash is empty, so the root has to be named outright.
    folder = slash == 0 ? "/" : picked.substr(0, slash);
    pickedName = picked.substr(slash + 1);
  }
  directory = folder;
  // 0 is also what remains when the picked file is not among the listed images, for instance
  // because its name starts with a dot.
  page = pickedDir ? -1 : 0;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    Diagnostics::failure("cannot list folder " + folder);
    return;
  }
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // Passes over hidden files along with "." and "..".
    if (name.empty() || name[0] == '.') continue;
    struct stat es {};
    // Drops broken links, and folders that happen to be named like an image.
    if (::stat((prefix + name).c_str(), &es) != 0 || S_ISDIR(es.st_mode)) continue;
    // The converted name serves only the extension test; the list keeps the original bytes.
    if (isImageExtension(QString::fromUtf8(name.data(), qsizetype(name.size()))))
      names.push_back(name);
  }
  ::closedir(dir);
  sortByName(names, [](const std::string& n) { return n; });
  // The index is taken after sorting: "/c/b.jpg" picked beside "a.jpg" gives page 1.
  for (std::size_t i = 0; i < names.size(); ++i) {
    pages.push_back(prefix + names[i]);
    if (!pickedDir && names[i] == pickedName) page = std::int32_t(i);
  }
}

void JpegImage::analyzeDocument(const std::string& uri, std::vector<std::string>& pages) {
  if (!App::doc) App::doc = std::make_shared<DocumentStorage>();
  DocumentStorage& doc = *App::doc;
  doc.setUri(uri);
  // A single document is its own one-page list; its siblings are not looked up.
  if (!doc.isDirectory()) {
    pages.push_back(uri);
    return;
  }
  for (std::string& child : doc.children())
    if (endsWithImageEnding(child)) pages.push_back(std::move(child));
  sortByName(pages, [](const std::string& s) { return s; });
}

// --- pages -----------------------------------------------------------------------------------

void JpegImage::loadPage(int page) {
  if (_pages.empty()) return;
  // Any page out of range falls back to the first, not the nearest: page 7 of 5 loads page 0.
  if (page < 0 || page > int(_pages.size()) - 1) page = 0;
  // Taking a ticket makes asynchronous decodes of earlier requests stale.
  const std::uint64_t ticket = beginPageRequest();
  const std::string entry = _pages[std::size_t(page)];
  if (Settings::isDesktopBuild()) {
    _filePath = entry;
    readFile(entry, page, ticket);
    return;
  }
  readDocument(entry, page, ticket);
  // App::doc is set by now, since readDocument creates it when there is none.
  App::doc->setUri(entry);
  _filePath = App::doc->displayName();
}

void JpegImage::readFile(const std::string& path, int page, std::uint64_t ticket) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!readImageFile(path, bytes, error)) {
    Diagnostics::failure(error);
    return;
  }
  decode(std::move(bytes), path, page, ticket);
}

void JpegImage::readDocument(const std::string& uri, int page, std::uint64_t ticket) {
  if (!App::doc) App::doc = std::make_shared<DocumentStorage>();
  DocumentStorage& doc = *App::doc;
  // At most one pair of listeners is registered, so the answer to an earlier request is no longer
  // heard.
  stopListeningToDocument();
  std::weak_ptr<bool> alive = _impl->alive;
  // The one storage handle may be answering other users too: take only our document's answer.
  _impl->readListener = doc.on<DocumentEvent>(DocumentStorage::BYTES_READ,
                                              [this, alive, uri, page, ticket](DocumentEvent& e) {
                                                if (alive.expired() || e.uri != uri) return;
                                                stopListeningToDocument();
                                                std::vector<std::uint8_t> bytes;
                                                if (!e.bytes->read(0, e.bytes->size(), bytes)) {
                                                  Diagnostics::failure("cannot read " + uri);
                                                  return;
                                                }
                                                decode(std::move(bytes), uri, page, ticket);
                                              });
  _impl->errorListener =
      doc.on<DocumentEvent>(DocumentStorage::IO_ERROR, [this, alive, uri](DocumentEvent& e) {
        if (alive.expired() || e.uri != uri) return;
        stopListeningToDocument();
        Diagnostics::failure(e.message);
      });
  // The read starts only after both listeners are in place, so even an immediate answer is caught.
  doc.setUri(uri);
  doc.readAllBytes();
}

void JpegImage::stopListeningToDocument() {
  if (!App::doc) return;
  if (_impl->readListener)
    App::doc->removeEventListener(DocumentStorage::BYTES_READ, _impl->readListener);
  if (_impl->errorListener)
    App::doc->removeEventListener(DocumentStorage::IO_ERROR, _impl->errorListener);
  _impl->readListener = _impl->errorListener = 0;
}

// WebP data is decoded right here, before returning; everything else is decoded asynchronously and
// delivered from the callback. A failure is only logged and nothing is delivered.
void JpegImage::decode(std::vector<std::uint8_t> bytes, const std::string& name, int page,
                       std::uint64_t ticket) {
  if (ImageDecoder::isRiff(bytes.data(), bytes.size())) {
    DecodeResult r = ImageDecoder::decodeWebp(bytes.data(), bytes.size());
    if (!r) {
      Diagnostics::failure(name + ": " + r.error);
      return;
    }
    deliver(page, r.bitmap);
    return;
  }
  // Shared ownership keeps the bytes alive after this call returns, for as long as the decoder
  // holds them.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  std::weak_ptr<bool> alive = _impl->alive;
  ImageDecoder::decodeAsync(shared, [this, alive, name, page, ticket](DecodeResult r) {
    if (alive.expired()) return;
    if (!r) {
      Diagnostics::failure(name + ": " + r.error);
      return;
    }
    // An older request that completes after a newer one must not replace its page.
    if (!isCurrentRequest(ticket)) return;
    deliver(page, r.bitmap);
  });
}

}  // namespace paxu
