#include "managers/FileOpener.h"

#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "comic/JpegImage.h"
#include "comic/LoadingEvent.h"
#include "comic/ZipImage.h"
#include "config/App.h"
#include "config/Settings.h"
#include "formats/ArchiveKind.h"
#include "formats/PageTypes.h"
#include "managers/DebugInfoManager.h"
#include "managers/FileManager.h"
#include "managers/LoadingProgress.h"
#include "managers/PageLayers.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "managers/RemoteStream.h"
#include "platform/Diagnostics.h"
#include "platform/DocumentStorage.h"

namespace paxu {

namespace {

std::string upperExtension(const std::string& path) {
  QFileInfo info(QString::fromStdString(path));
  QString name = info.fileName();
  int dot = name.lastIndexOf('.');
  return dot < 0 ? std::string() : name.mid(dot + 1).toUpper().toStdString();
}

// A file the archive source opens: told by its first bytes (a CBR that is really a ZIP opens as
// the ZIP it is), else by a ZIP name, which the ZIP reader then judges.
bool isArchiveFile(const std::string& path, const std::string& ext) {
  return isPageDocument(sniffArchiveFile(path)) || ext == "ZIP" || ext == "CBZ";
}

bool isArchiveMime(const std::string& mime) {
  return mime == "application/zip" || mime == "application/vnd.comicbook+zip" ||
         mime == "application/x-cbz" || mime == "application/vnd.comicbook-rar" ||
         mime == "application/x-cbr" || mime == "application/vnd.rar" ||
         mime == "application/x-rar-compressed" || mime == "application/x-cb7" ||
         mime == "application/x-7z-compressed" || mime == "application/x-cbt" ||
         mime == "application/x-tar" || mime == "application/pdf";
}

bool isImageMime(const std::string& mime) {
  return mime == "image/jpeg" || mime == "image/png" || mime == "image/gif" ||
         mime == "image/webp" || mime == "image/avif" || mime == "image/jxl";
}

DocumentStorage& documentStorage() {
  if (!App::doc) App::doc = std::make_shared<DocumentStorage>();
  return *App::doc;
}

std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void hideLoadingIndicator() {
  auto indicator = PanelManager::getInstance().loadingIndicator();
  if (indicator) PanelManager::getInstance().hidePanel(indicator.get());
}

}  // namespace

FileOpener::FileOpener(PageSink& sink, ReadingHistory& history) : _sink(sink), _history(history) {}

FileOpener::~FileOpener() {
  if (_source && _progress) _source->removeEventListener(LoadingEvent::FILE_LOADING, _progress);
}

void FileOpener::open(const std::string& path, int page) {
  // The mascot says that nothing is open: from here on a file is being opened, so it must not
  // show between the choice (a picker, the history, the command line) and the first page.
  if (PageLayers* view = PageViewManager::getInstance().pageLayers(); view && !path.empty())
    view->hideZubbo();
  if (!Settings::isDesktopBuild()) {
    _page = page;
    if (!openDocument(path)) fail(path, "not a comic or an image");
    return;
  }
  QFileInfo info(QString::fromStdString(path));
  const std::string ext = upperExtension(path);
  if (info.isDir() || hasPageExtension(path))
    openImageFolder(path);
  else if (isArchiveFile(path, ext))
    openArchive(path, page);
  else
    fail(path, "not a comic or an image");
}

void FileOpener::readAhead(const std::string& path, double viewWidth, double viewHeight,
                           const std::string& method, const std::string& quality, int page) {
  if (!Settings::isDesktopBuild() || viewWidth < 1 || viewHeight < 1) return;
  const std::string ext = upperExtension(path);
  if (QFileInfo(QString::fromStdString(path)).isDir() || !isArchiveFile(path, ext)) return;
  // The page openingPage() will name, before the page count is known.
  ZipImage::getInstance().readAheadOpening(
      path, page >= 0 ? page : _history.rememberedPage("local", path), viewWidth, viewHeight,
      PageViewManager::getInstance().fitWhenDecoded(viewWidth, viewHeight, method, quality));
}

bool FileOpener::openDocument(const std::string& uri) {
  DocumentStorage& doc = documentStorage();
  doc.setUri(uri);
  if (doc.isDirectory()) {
    openImageFolder(uri);
    return true;
  }
  const std::string mime = doc.mimeType();
  if (isArchiveMime(mime)) {
    openArchive(uri, _page);
    return true;
  }
  if (isImageMime(mime)) {
    openImageFolder(uri);
    return true;
  }
  DebugInfoManager::getInstance().outMsg("selected file is not supported: ");
  Diagnostics::failure("selected file is not supported: " + uri + " (" + mime + ")");
  return false;
}

// Only one open is under way: a newer one supersedes it, and nothing of it is announced.
void FileOpener::begin(PageSource& source, Opened opened) {
  if (_source && _source != &source) _source->cancelOpening();
  end();
  _source = &source;
  _opening = std::move(opened);
  _progress = source.on<LoadingEvent>(LoadingEvent::FILE_LOADING, [](LoadingEvent& e) {
    auto indicator = PanelManager::getInstance().loadingIndicator();
    if (auto* p = dynamic_cast<LoadingProgress*>(indicator.get())) p->progress(e.percentage);
  });
  // A page deep in a solid archive can take seconds to unpack: the reader sees that it comes.
  _waiting = source.addEventListener(PageSource::PAGE_WAITING, [](Event&) {
    auto indicator = PanelManager::getInstance().loadingIndicator();
    if (!indicator) return;
    if (auto* p = dynamic_cast<LoadingProgress*>(indicator.get())) p->progress(0);
    PanelManager::getInstance().showPanel(indicator.get());
  });
}

void FileOpener::end() {
  if (_source && _progress) _source->removeEventListener(LoadingEvent::FILE_LOADING, _progress);
  if (_source && _waiting) _source->removeEventListener(PageSource::PAGE_WAITING, _waiting);
  _progress = 0;
  _waiting = 0;
  _source = nullptr;
  _dropped = std::move(_opening.owned);
  _opening = {};
}

void FileOpener::openArchive(const std::string& path, int page) {
  if (!FileManager::getInstance().pageViewPanel()) {
    Diagnostics::failure("no page view to show " + path);
    return;
  }
  ZipImage& zip = ZipImage::getInstance();
  begin(zip, {path, "local", false, 0, nullptr, nullptr});
  _page = page;
  zip.open(path, [this](std::int32_t pages) { return openingPage(pages); });
}

void FileOpener::openImageFolder(const std::string& path) {
  JpegImage& folder = JpegImage::getInstance();
  begin(folder, {path, "local", false, 0, nullptr, nullptr});
  // A folder opens at its remembered page; a picked image at that image.
  const bool isFolder =
      Settings::isDesktopBuild() && QFileInfo(QString::fromStdString(path)).isDir();
  folder.open(path, isFolder ? _history.rememberedPage("local", JpegImage::folderKey(path)) : 0);
}

void FileOpener::openDownloaded(const std::string& path, std::shared_ptr<const ByteSource> bytes,
                                std::uint32_t size) {
  ZipImage& zip = ZipImage::getInstance();
  begin(zip, {path, "net", false, size, nullptr, nullptr});
  _page = -1;
  zip.openBytes(std::move(bytes), [this](std::int32_t pages) { return openingPage(pages); });
}

void FileOpener::openRemote(const std::string& host, int port, const std::string& path, int page) {
  auto stream = std::make_shared<RemoteStream>(host, port, path);
  RemoteStream& s = *stream;
  const int first = page < 0 ? _history.rememberedPage("net", path) : page;
  openSource(
      std::move(stream), path, "net", [&s, first] { s.open(first); }, &s.controller());
}

void FileOpener::openSource(std::shared_ptr<PageSource> source, const std::string& path,
                            const std::string& server, const std::function<void()>& start,
                            RemotePageClient* client) {
  source->setPageSink(&_sink);
  PageSource& s = *source;
  begin(s, {path, server, client != nullptr, 0, std::move(source), client});
  start();
}

// The remembered page of the archive being opened, in its server's history: a page beyond a
// shrunken archive becomes its last page, a damaged record's negative page the first.
int FileOpener::openingPage(std::int32_t pages) {
  const int page = _page >= 0 ? _page : _history.rememberedPage(_opening.server, _opening.path);
  return std::clamp(page, 0, std::max(0, int(pages) - 1));
}

std::optional<FileOpener::Opened> FileOpener::opened(PageSource& from) {
  if (&from != _source) return std::nullopt;
  Opened o = std::move(_opening);
  _opening = {};
  end();
  return o;
}

void FileOpener::failed(PageSource& from, const std::string& reason) {
  if (&from != _source) return;
  // A document that names itself (a catalog's comic, whose address says little) is named so.
  const std::string path = from.statedName().empty() ? _opening.path : from.statedName();
  end();
  if (reason.empty()) {
    hideLoadingIndicator();
    return;
  }
  fail(path, reason);
}

// Nothing of the new file is kept: what was open stays open, at its page, with its history.
void FileOpener::fail(const std::string& path, const std::string& reason) {
  // The open comic, if any, is still the current one; with none, the mascot comes back.
  if (PageLayers* view = PageViewManager::getInstance().pageLayers();
      view && FileManager::getFilePath().empty())
    view->drawZubbo();
  hideLoadingIndicator();
  const std::string name = nameOf(path);
  PanelManager::getInstance().showAlert((name.empty() ? path : name) + ": " + reason);
}

}  // namespace paxu
