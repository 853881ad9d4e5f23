#include "managers/FileManager.h"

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
#include "managers/DataManager.h"
#include "managers/DebugInfoManager.h"
#include "managers/History.h"
#include "managers/LoadingProgress.h"
#include "managers/PageLayers.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/RemotePageClient.h"
#include "platform/Diagnostics.h"
#include "platform/DocumentStorage.h"
#include "platform/FileDialog.h"

namespace paxu {

namespace {

std::string& currentPath() {
  static std::string path;
  return path;
}

constexpr char SEPARATOR = '/';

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

// The last part of a path: a file's name.
std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of(SEPARATOR);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One server's history; empty, and said, when the store cannot be read.
std::shared_ptr<const std::vector<History>> readHistory(DataManager& store,
                                                        const std::string& server) {
  std::shared_ptr<const std::vector<History>> list;
  if (!store.use("history not read", [&](DataManager& s) { list = s.fileDataList(server); }))
    list = std::make_shared<const std::vector<History>>();
  return list;
}

int findRecord(const std::vector<History>& list, const std::string& path) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].filePath() == path) return int(i);
  return -1;
}

}  // namespace

struct FileManager::Impl {
  ZipImage& zip = ZipImage::getInstance();
  JpegImage& jpeg = JpegImage::getInstance();
  DataManager& store = DataManager::getInstance();
  ListenerId zipLoaded = 0, zipFailed = 0, fileLoading = 0, dirAnalyzed = 0, dirFailed = 0,
             picked = 0;
  // The archive or folder being opened: nothing of it is kept until its first page is shown.
  struct Opening {
    std::string path, server;
    bool remote = false;
    std::uint32_t fileSize = 0;
  } opening;
  // What the next decoded page of each source is awaited for; each stays until a page of
  // that source arrives, so a page that fails to decode leaves it for the next one.
  bool firstArchivePage = false, archivePage = false, firstImagePage = false, imagePage = false;
  bool waitingShown = false;  // the loading indicator, for a page being unpacked
  std::shared_ptr<const std::vector<History>> historyList =
      std::make_shared<const std::vector<History>>();
};

FileManager::FileManager(SingletonEnforcer) : _impl(std::make_unique<Impl>()) {
  _impl->zip.setPageSink(this);
  // A page still being unpacked out of a solid archive: the loading indicator shows until it
  // is decoded.
  _impl->zip.addEventListener(ZipImage::PAGE_WAITING, [this](Event&) {
    auto indicator = PanelManager::getInstance().loadingIndicator();
    if (!indicator) return;
    PanelManager::getInstance().showPanel(indicator.get());
    _impl->waitingShown = true;
  });
  _impl->jpeg.setPageSink(this);
}

FileManager::~FileManager() {
  _impl->zip.setPageSink(nullptr);
  _impl->jpeg.setPageSink(nullptr);
}

FileManager& FileManager::getInstance() {
  static FileManager instance{SingletonEnforcer{}};
  return instance;
}

const std::string& FileManager::getFilePath() { return currentPath(); }
void FileManager::setFilePath(const std::string& value) { currentPath() = value; }

std::string FileManager::fileName() const { return nameOf(getFilePath()); }

std::string FileManager::directoryName() const {
  const std::string& p = getFilePath();
  auto i = p.find_last_of(SEPARATOR);
  return i == std::string::npos ? std::string() : p.substr(0, i + 1);
}

const std::vector<History>& FileManager::historyList() const { return *_impl->historyList; }

void FileManager::stopListening(EventDispatcher& source, const char* type, ListenerId& id) {
  if (id) source.removeEventListener(type, id);
  id = 0;
}

void FileManager::hideLoadingIndicator() {
  auto indicator = PanelManager::getInstance().loadingIndicator();
  if (indicator) PanelManager::getInstance().hidePanel(indicator.get());
}

// --- opening ---------------------------------------------------------------------------------

void FileManager::loadSelectedFile(const std::string& path) {
  // The mascot says that nothing is open: from here on a file is being opened, so it must not
  // show between the choice (a picker, the history, the command line) and the first page.
  if (PageLayers* view = PageViewManager::getInstance().pageLayers(); view && !path.empty())
    view->hideZubbo();
  if (!Settings::isDesktopBuild()) {
    if (!openDocument(path)) openFailed(path, "not a comic or an image");
    return;
  }
  QFileInfo info(QString::fromStdString(path));
  const std::string ext = upperExtension(path);
  if (info.isDir() || hasPageExtension(path))
    openImageFolder(path);
  else if (isArchiveFile(path, ext))
    openArchive(path);
  else
    openFailed(path, "not a comic or an image");
}

void FileManager::readAheadOpening(const std::string& path, double viewWidth, double viewHeight,
                                   const std::string& method, const std::string& quality) {
  if (!Settings::isDesktopBuild() || viewWidth < 1 || viewHeight < 1) return;
  const std::string ext = upperExtension(path);
  if (QFileInfo(QString::fromStdString(path)).isDir() || !isArchiveFile(path, ext)) return;
  // The page openingPage() will name, before the page count is known.
  const auto list = readHistory(_impl->store, "local");
  const int i = findRecord(*list, path);
  _impl->zip.readAheadOpening(
      path, i < 0 ? 0 : (*list)[std::size_t(i)].page(), viewWidth, viewHeight,
      PageViewManager::getInstance().fitWhenDecoded(viewWidth, viewHeight, method, quality));
}

bool FileManager::isOpening() const { return _impl->zipLoaded || _impl->dirAnalyzed; }

// Nothing of the new file is kept: what was open stays open, at its page, with its history.
void FileManager::openFailed(const std::string& path, const std::string& reason) {
  stopListeningForArchive();
  stopListeningForFolder();
  // The open comic, if any, is still the current one; with none, the mascot comes back.
  if (PageLayers* view = PageViewManager::getInstance().pageLayers(); view && getFilePath().empty())
    view->drawZubbo();
  hideLoadingIndicator();
  const std::string name = nameOf(path);
  PanelManager::getInstance().showAlert((name.empty() ? path : name) + ": " + reason);
}

bool FileManager::openDocument(const std::string& uri) {
  DocumentStorage& doc = documentStorage();
  doc.setUri(uri);
  if (doc.isDirectory()) {
    openImageFolder(uri);
    return true;
  }
  const std::string mime = doc.mimeType();
  if (isArchiveMime(mime)) {
    openArchive(uri);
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

void FileManager::openArchive(const std::string& path) {
  if (!_pageView) {
    Diagnostics::failure("no page view to show " + path);
    return;
  }
  stopListeningForFolder();
  _impl->jpeg.cancelOpening();
  _impl->opening = {path, "local", false, 0};
  listenForListing(path);
  _impl->zip.open(path, [this](std::int32_t pages) { return openingPage(pages); });
}

void FileManager::listenForListing(const std::string& path) {
  stopListeningForArchive();
  ZipImage& zip = _impl->zip;
  _impl->zipLoaded = zip.addEventListener(ZipImage::ZIP_LOADED, [this](Event&) { onZipLoaded(); });
  _impl->zipFailed = zip.addEventListener(
      ZipImage::ZIP_FAILED, [this, path](Event&) { openFailed(path, _impl->zip.failure()); });
  _impl->fileLoading = zip.on<LoadingEvent>(ZipImage::FILE_LOADING, [](LoadingEvent& e) {
    auto indicator = PanelManager::getInstance().loadingIndicator();
    if (auto* p = dynamic_cast<LoadingProgress*>(indicator.get())) p->progress(e.percentage);
  });
}

void FileManager::stopListeningForFolder() {
  stopListening(_impl->jpeg, JpegImage::DIR_ANALYZED, _impl->dirAnalyzed);
  stopListening(_impl->jpeg, JpegImage::DIR_FAILED, _impl->dirFailed);
}

void FileManager::stopListeningForArchive() {
  stopListening(_impl->zip, ZipImage::ZIP_LOADED, _impl->zipLoaded);
  stopListening(_impl->zip, ZipImage::ZIP_FAILED, _impl->zipFailed);
  stopListening(_impl->zip, ZipImage::FILE_LOADING, _impl->fileLoading);
}

// The remembered page of the archive being opened, in its server's history: a page beyond a
// shrunken archive becomes its last page, a damaged record's negative page the first.
int FileManager::openingPage(std::int32_t pages) {
  const Impl::Opening& o = _impl->opening;
  const auto list = readHistory(_impl->store, o.server);
  const int i = findRecord(*list, o.path);
  const int page = i < 0 ? 0 : (*list)[std::size_t(i)].page();
  return std::clamp(page, 0, std::max(0, int(pages) - 1));
}

// The new archive's first page is decoded: it takes over, and only now is it recorded.
void FileManager::onZipLoaded() {
  stopListeningForArchive();
  const Impl::Opening& o = _impl->opening;
  setFilePath(o.path);
  _server = o.server;
  _isNetwork = false;
  if (o.remote) {
    // A whole archive is read from memory, not from the stream any more.
    _socketController = nullptr;
    _fileSize = o.fileSize;
  }
  Settings::JpegsMode = false;
  _totalPage = _impl->zip.totalPage();
  _page = _impl->zip.openedPage();
  updateHistoryData();
  _current.beginDocument();
  // The page now on its way is this archive's first; nothing asked for before counts.
  _impl->firstArchivePage = true;
  _impl->archivePage = _impl->imagePage = _impl->firstImagePage = false;
  Event e(FILE_LOADED);
  dispatchEvent(e);
  alertSkipped(_impl->zip.skipped());
}

void FileManager::alertSkipped(const std::string& skipped) {
  if (skipped.empty()) return;
  PanelManager::getInstance().showAlert(nameOf(_impl->opening.path) + ": " + skipped);
}

void FileManager::openImageFolder(const std::string& path) {
  stopListeningForArchive();
  _impl->zip.cancelOpening();
  _impl->opening = {path, "local", false, 0};
  stopListeningForFolder();
  _impl->dirAnalyzed =
      _impl->jpeg.addEventListener(JpegImage::DIR_ANALYZED, [this](Event&) { onDirAnalyzed(); });
  _impl->dirFailed = _impl->jpeg.addEventListener(
      JpegImage::DIR_FAILED, [this, path](Event&) { openFailed(path, _impl->jpeg.failure()); });
  _impl->jpeg.open(path);
}

// The folder's first image is decoded (or, on the document-storage branch, the folder listed):
// it takes over; the page that follows is its first.
void FileManager::onDirAnalyzed() {
  stopListeningForFolder();
  setFilePath(_impl->opening.path);
  _server = "local";
  _isNetwork = false;
  Settings::JpegsMode = true;
  _page = _impl->jpeg.page();
  _totalPage = std::int32_t(_impl->jpeg.totalPage());
  _current.beginDocument();
  _impl->archivePage = false;
  _impl->firstImagePage = _impl->imagePage = true;
  alertSkipped(_impl->jpeg.skipped());
}

void FileManager::onFirstImagePage() {
  hideLoadingIndicator();
  Event loaded(FILE_LOADED);
  dispatchEvent(loaded);
  Event page(PAGE_LOADED);
  dispatchEvent(page);
}

void FileManager::onImagePage() {
  setFilePath(_impl->jpeg.filePath());
  _totalPage = std::int32_t(_impl->jpeg.totalPage());
  Event e(PAGE_LOADED);
  dispatchEvent(e);
}

// --- pages -----------------------------------------------------------------------------------

void FileManager::onArchivePage() {
  Event e(PAGE_LOADED);
  dispatchEvent(e);
}

void FileManager::pageDecoded(PageSource& from, int index, BitmapDataPtr page) {
  const bool reduced = page && page->isReduced();
  _current.show(index, std::move(page),
                reduced ? from.fullSizeDecoder(index) : std::function<DecodeResult()>{});
  from.announcePageLoaded();
  PagePipeline::getInstance().present(_current);
  Impl& s = *_impl;
  if (&from == &s.zip) {
    if (std::exchange(s.firstArchivePage, false) | std::exchange(s.waitingShown, false))
      hideLoadingIndicator();
    if (std::exchange(s.archivePage, false)) onArchivePage();
  } else if (&from == &s.jpeg) {
    if (std::exchange(s.firstImagePage, false)) onFirstImagePage();
    if (std::exchange(s.imagePage, false)) onImagePage();
  }
}

void FileManager::pageReadAhead(PageSource&, int, const BitmapDataPtr& page) {
  PageViewManager::getInstance().fitAhead(page);
}

std::function<void(const BitmapDataPtr&)> FileManager::readAheadPreparation() {
  return PageViewManager::getInstance().fitNextWhenDecoded();
}

void FileManager::loadPage(int n) {
  if (_isNetwork) {
    _impl->archivePage = true;
    if (_socketController) _socketController->sendFilePage(n);
    return;
  }
  if (Settings::JpegsMode) {
    _impl->imagePage = true;
    _impl->jpeg.loadPage(n);
    return;
  }
  _impl->archivePage = true;
  _impl->zip.loadPage(n);
  updateHistoryData();
}

void FileManager::loadCurrentPage() {
  if (_totalPage > 0) loadPage(_page);
}

void FileManager::loadNextPage() {
  if (_totalPage <= 0) return;
  _page = (_page + 1) % _totalPage;
  loadPage(_page);
}

void FileManager::loadPrevPage() {
  if (_totalPage <= 0) return;
  _page = (_totalPage + _page - 1) % _totalPage;
  loadPage(_page);
}

void FileManager::loadFirstPage() {
  if (_totalPage <= 0) return;
  _page = 0;
  loadPage(_page);
}

void FileManager::loadLastPage() {
  if (_totalPage <= 0) return;
  _page = _totalPage - 1;
  loadPage(_page);
}

// --- pickers ---------------------------------------------------------------------------------

void FileManager::showFileBrowser() {
  DebugInfoManager::getInstance().clear();
  if (Settings::isDesktopBuild())
    FileDialog::browse(
        FileDialog::Kind::OpenFile, "Select image-archived file",
        [this](const std::string& path) { loadSelectedFile(path); }, dialogFolder());
  else
    pickDocument(false);
}

void FileManager::showFolderBrowser() {
  if (Settings::isDesktopBuild())
    FileDialog::browse(
        FileDialog::Kind::Directory, "Select folder",
        [this](const std::string& path) { loadSelectedFile(path); }, dialogFolder());
  else
    pickDocument(true);
}

std::string FileManager::dialogFolder() {
  auto holder = [](const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    QString dir = info.absolutePath();
    return QFileInfo(dir).isDir() ? dir.toStdString() : std::string();
  };
  if (!getFilePath().empty()) {
    std::string dir = holder(getFilePath());
    if (!dir.empty()) return dir;
  }
  std::vector<History> list;
  _impl->store.use("history not read for the dialog",
                   [&](DataManager& store) { list = store.getFileDataList(); });
  for (const History& h : list) {
    if (h.filePath().empty()) continue;
    std::string dir = holder(h.filePath());
    if (!dir.empty()) return dir;
  }
  return {};
}

void FileManager::pickDocument(bool directory) {
  DocumentStorage& doc = documentStorage();
  stopListening(doc, DocumentStorage::PICKED, _impl->picked);
  _impl->picked = doc.on<DocumentEvent>(DocumentStorage::PICKED, [this](DocumentEvent& e) {
    stopListening(documentStorage(), DocumentStorage::PICKED, _impl->picked);
    loadSelectedFile(e.uri);
  });
  if (directory)
    doc.pickDirectory();
  else
    doc.pickDocument("*/*");
}

// --- history ---------------------------------------------------------------------------------

void FileManager::readHistoryList() { _impl->historyList = readHistory(_impl->store, _server); }

int FileManager::checkHistoryDataPage() {
  readHistoryList();
  int i = findRecord(*_impl->historyList, getFilePath());
  return i < 0 ? 0 : (*_impl->historyList)[std::size_t(i)].page();
}

void FileManager::updateHistoryData(bool isLoaded) {
  if (getFilePath().empty()) return;
  readHistoryList();
  int i = findRecord(*_impl->historyList, getFilePath());
  if (i >= 0 && isLoaded) _page = (*_impl->historyList)[std::size_t(i)].page();
  if (isLoaded) {
    // A remembered page beyond a shrunken archive would show nothing: its last page is shown,
    // and a damaged record's negative page becomes the first; what is written back is that.
    if (_totalPage > 0 && _page >= _totalPage) _page = _totalPage - 1;
    if (_page < 0) _page = 0;
  }
  writeHistory(i);
}

void FileManager::writeHistory(int index) {
  const std::string path = getFilePath();
  History record(0);
  if (Settings::isDesktopBuild()) {
    record = History(0, path, _server, directoryName(), fileName(), std::int32_t(_fileSize), _page);
  } else {
    DocumentStorage& doc = documentStorage();
    doc.setUri(path);
    record = History(0, doc.uri(), _server, doc.parentUri(), doc.displayName(),
                     std::int32_t(_fileSize), _page);
  }
  _impl->store.use("history not written", [&](DataManager& store) {
    if (index >= 0)
      store.replaceFileData(record, index, _server);
    else
      store.insertFileData(record, _server);
  });
}

// --- remote hooks ----------------------------------------------------------------------------

void FileManager::networkDataLoaded(const std::string& path, std::uint32_t size) {
  stopListeningForFolder();
  _impl->jpeg.cancelOpening();
  _impl->opening = {path, "net", true, size};
  listenForListing(path);
  _impl->zip.openBytes([this](std::int32_t pages) { return openingPage(pages); });
}

void FileManager::loadBytesPage(std::vector<std::uint8_t> bytes) {
  _impl->archivePage = true;
  _impl->zip.loadBytesPage(std::move(bytes), _page);
}

}  // namespace paxu
