#include "managers/FileManager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "comic/JpegImage.h"
#include "comic/LoadingEvent.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/DataManager.h"
#include "managers/FileOpener.h"
#include "managers/FilePickers.h"
#include "managers/History.h"
#include "managers/LoadingProgress.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingDirection.h"
#include "managers/ReadingHistory.h"
#include "platform/ByteSource.h"
#include "platform/Clock.h"

namespace paxu {

namespace {

std::string& currentPath() {
  static std::string path;
  return path;
}

constexpr char SEPARATOR = '/';

// The last part of a path: a file's name.
std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of(SEPARATOR);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void hideLoadingIndicator() {
  auto indicator = PanelManager::getInstance().loadingIndicator();
  if (indicator) PanelManager::getInstance().hidePanel(indicator.get());
}

}  // namespace

FileManager::FileManager(SingletonEnforcer)
    : _history(std::make_unique<ReadingHistory>(DataManager::getInstance())),
      _opener(std::make_unique<FileOpener>(*this, *_history)),
      _pickers(std::make_unique<FilePickers>(
          *_history, [this](const std::string& path) { loadSelectedFile(path); })) {
  ZipImage::getInstance().setPageSink(this);
  JpegImage::getInstance().setPageSink(this);
}

FileManager::~FileManager() {
  ZipImage::getInstance().setPageSink(nullptr);
  JpegImage::getInstance().setPageSink(nullptr);
  if (_owned) _owned->setPageSink(nullptr);
}

FileManager& FileManager::getInstance() {
  static FileManager instance{SingletonEnforcer{}};
  return instance;
}

const std::string& FileManager::getFilePath() { return currentPath(); }
void FileManager::setFilePath(const std::string& value) { currentPath() = value; }

std::string FileManager::fileName() const {
  // A catalog's address says little: its comic is named by its title.
  if (getFilePath().find("://") != std::string::npos && !shownName().empty()) return shownName();
  return nameOf(getFilePath());
}

std::string FileManager::directoryName() const {
  const std::string& p = getFilePath();
  auto i = p.find_last_of(SEPARATOR);
  return i == std::string::npos ? std::string() : p.substr(0, i + 1);
}

const std::vector<History>& FileManager::historyList() const { return _history->lastList(); }

// --- opening ---------------------------------------------------------------------------------

void FileManager::loadSelectedFile(const std::string& path) { _opener->open(path); }
void FileManager::openAt(const std::string& path, int page) { _opener->open(path, page); }

void FileManager::openRemote(const std::string& host, int port, const std::string& path, int page) {
  _opener->openRemote(host, port, path, page);
}

void FileManager::openSource(std::shared_ptr<PageSource> source, const std::string& path,
                             const std::string& server, const std::function<void()>& start) {
  _opener->openSource(std::move(source), path, server, start);
}

void FileManager::networkDataLoaded(const std::string& path,
                                    std::shared_ptr<const ByteSource> bytes, std::uint32_t size) {
  _opener->openDownloaded(path, std::move(bytes), size);
}

void FileManager::readAheadOpening(const std::string& path, double viewWidth, double viewHeight,
                                   const std::string& method, const std::string& quality,
                                   int page) {
  _opener->readAhead(path, viewWidth, viewHeight, method, quality, page);
}

bool FileManager::isOpening() const { return _opener->isOpening(); }

// The first page of the new document is decoded and on its way: the document takes over; it is
// recorded once that page is shown.
void FileManager::sourceOpened(PageSource& from) {
  std::optional<FileOpener::Opened> o = _opener->opened(from);
  if (!o) return;
  setFilePath(o->path);
  _server = o->server;
  _isNetwork = o->streamed;
  _socketController = o->client;
  _fileSize = o->fileSize ? o->fileSize : from.byteSize();
  Settings::JpegsMode = from.pagesAreFiles();
  Settings::isLeftToRight = ReadingDirection::current().open(o->path, from.statedDirection());
  // A source made for the document before goes with it; the new one may be such a source.
  std::shared_ptr<PageSource> previous = std::exchange(_owned, std::move(o->owned));
  if (_source && _waiting) _source->removeEventListener(PageSource::PAGE_WAITING, _waiting);
  if (previous && previous.get() != &from) {
    // It goes from the event loop, once the new page is on its way: closing its connection is
    // no part of showing that page.
    previous->setPageSink(nullptr);
    Clock::instance().scheduleIn(0, [previous] {});
  }
  _source = &from;
  if (_source && _unpacking) _source->removeEventListener(LoadingEvent::FILE_LOADING, _unpacking);
  _waiting = from.addEventListener(PageSource::PAGE_WAITING, [this](Event&) {
    auto indicator = PanelManager::getInstance().loadingIndicator();
    if (!indicator) return;
    if (auto* p = dynamic_cast<LoadingProgress*>(indicator.get())) p->progress(0);
    PanelManager::getInstance().showPanel(indicator.get());
    _waitingShown = true;
  });
  // How far the unpacking toward the page awaited is.
  _unpacking = from.on<LoadingEvent>(LoadingEvent::FILE_LOADING, [this](LoadingEvent& e) {
    if (!_waitingShown) return;
    auto indicator = PanelManager::getInstance().loadingIndicator();
    if (auto* p = dynamic_cast<LoadingProgress*>(indicator.get())) p->progress(e.percentage);
  });
  _totalPage = from.pageCount();
  _page = from.openedPage();
  _current.beginDocument();
  // The page now on its way is the document's first; nothing asked for before counts.
  _firstPage = true;
  _pageAwaited = from.pagesAreFiles();
  if (!from.pagesAreFiles()) {
    Event e(FILE_LOADED);
    dispatchEvent(e);
  }
  if (const std::string skipped = from.skipped(); !skipped.empty())
    PanelManager::getInstance().showNotice(nameOf(o->path) + ": " + skipped);
}

void FileManager::sourceFailed(PageSource& from, const std::string& reason) {
  _opener->failed(from, reason);
}

// --- pages -----------------------------------------------------------------------------------

void FileManager::pageDecoded(PageSource& from, int index, BitmapDataPtr page) {
  const bool reduced = page && page->isReduced();
  _current.show(index, std::move(page),
                reduced ? from.fullSizeDecoder(index) : std::function<DecodeResult()>{});
  from.announcePageLoaded();
  PagePipeline::getInstance().present(_current);
  if (&from != _source) return;
  if (std::exchange(_waitingShown, false) && !_firstPage) hideLoadingIndicator();
  if (std::exchange(_firstPage, false)) {
    // Recorded from the event loop, right after the page is on its way to the screen.
    if (from.keepsHistory()) _history->writeSoon(place(), 0);
    hideLoadingIndicator();
    if (from.pagesAreFiles()) {
      Event loaded(FILE_LOADED);
      dispatchEvent(loaded);
    }
    if (from.announcesFirstPage()) {
      Event e(PAGE_LOADED);
      dispatchEvent(e);
    }
  }
  if (std::exchange(_pageAwaited, false)) {
    if (from.pagesAreFiles()) setFilePath(from.pagePath());
    _totalPage = from.pageCount();
    Event e(PAGE_LOADED);
    dispatchEvent(e);
  }
}

void FileManager::pageReadAhead(PageSource&, int, const BitmapDataPtr& page) {
  PageViewManager::getInstance().fitAhead(page);
}

std::function<void(const BitmapDataPtr&)> FileManager::readAheadPreparation() {
  return PageViewManager::getInstance().fitNextWhenDecoded();
}

// The place is written once the turning stops, never while the page is asked for.
void FileManager::loadPage(int n) {
  if (!_source) return;
  _pageAwaited = true;
  _source->loadPage(n);
  if (_source->keepsHistory()) _history->writeSoon(place());
}

void FileManager::loadCurrentPage() {
  if (_totalPage > 0) loadPage(_page);
}

void FileManager::loadNextPage() {
  if (_totalPage <= 0) return;
  if (_page + 1 >= _totalPage && _endOfComic != EndOfComic::Choice::Wrap) return reachEnd(true);
  const bool wraps = _totalPage > 1 && _page + 1 >= _totalPage;
  _page = (_page + 1) % _totalPage;
  if (wraps) announceWrap();
  loadPage(_page);
}

void FileManager::loadPrevPage() {
  if (_totalPage <= 0) return;
  if (_page <= 0 && _endOfComic != EndOfComic::Choice::Wrap) return reachEnd(false);
  const bool wraps = _totalPage > 1 && _page == 0;
  _page = (_totalPage + _page - 1) % _totalPage;
  if (wraps) announceWrap();
  loadPage(_page);
}

void FileManager::announceWrap() {
  Event e(PAGE_WRAPPED);
  dispatchEvent(e);
}

// The page stays; under Next the neighbouring comic of the folder opens, at its first page going
// forward and at its last going back, as a turn would have shown them.
void FileManager::reachEnd(bool forward) {
  using C = EndOfComic::Choice;
  // Only a comic file on this machine has a folder of comics beside it.
  const bool onShelf = _source && !_isNetwork && !_source->pagesAreFiles() && _server == "local";
  const std::string other =
      _endOfComic == C::Next && onShelf ? EndOfComic::neighbour(getFilePath(), forward) : "";
  if (!other.empty())
    _endCaption = EndOfComic::intoCaption(nameOf(other), forward);
  else if (_endOfComic == C::Next)
    _endCaption = forward ? EndOfComic::LAST_COMIC : EndOfComic::FIRST_COMIC;
  else
    _endCaption = forward ? EndOfComic::LAST_PAGE : EndOfComic::FIRST_PAGE;
  Event e(END_REACHED);
  dispatchEvent(e);
  if (!other.empty()) openAt(other, forward ? 0 : std::numeric_limits<int>::max());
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

void FileManager::showFileBrowser() { _pickers->pickFile(); }
void FileManager::showFolderBrowser() { _pickers->pickFolder(); }
std::string FileManager::dialogFolder() { return _pickers->dialogFolder(getFilePath()); }

// --- history ---------------------------------------------------------------------------------

std::string FileManager::historyPath() const {
  if (_source)
    if (std::string path = _source->historyPath(); !path.empty()) return path;
  return getFilePath();
}

ReadingPlace FileManager::place() const {
  return {historyPath(), _server, _fileSize, _page, _totalPage, shownName()};
}

std::string FileManager::shownName() const {
  return _source ? _source->statedName() : std::string();
}

int FileManager::checkHistoryDataPage() { return _history->rememberedPage(_server, historyPath()); }

void FileManager::updateHistoryData(bool isLoaded) {
  if (getFilePath().empty()) return;
  if (isLoaded) {
    const auto list = _history->read(_server);
    if (const int i = ReadingHistory::find(*list, historyPath()); i >= 0)
      _page = (*list)[std::size_t(i)].page();
    // A remembered page beyond a shrunken archive would show nothing: its last page is shown,
    // and a damaged record's negative page becomes the first; what is written back is that.
    if (_totalPage > 0 && _page >= _totalPage) _page = _totalPage - 1;
    if (_page < 0) _page = 0;
  }
  _history->write(place());
}

}  // namespace paxu
