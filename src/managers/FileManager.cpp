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
#include "managers/ReadingMode.h"
#include "managers/StripView.h"
#include "platform/ByteSource.h"
#include "platform/Clock.h"

namespace paxu {

namespace {

// Backs the static getFilePath() and setFilePath(). As a function-local static it is built on
// first use, so it does not depend on the initialisation order of other static objects.
std::string& currentPath() {
  static std::string path;
  return path;
}

constexpr char SEPARATOR = '/';

// The last part of a path: a file's name.
std::string nameOf(const std::string& path) {
  // A path ending in a separator gives an empty name; openFailed() tests for that and shows the
  // whole path instead.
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
  StripView& strip = StripView::getInstance();
  _stripTop =
      strip.addEventListener(StripView::TOP_PAGE_CHANGED, [this](Event&) { stripMoved(true); });
  _stripMoved = strip.addEventListener(StripView::MOVED, [this](Event&) { stripMoved(false); });
}

FileManager::~FileManager() {
  StripView::getInstance().removeEventListener(StripView::TOP_PAGE_CHANGED, _stripTop);
  StripView::getInstance().removeEventListener(StripView::MOVED, _stripMoved);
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
  // A comic read before opens as it was read; the strip of the comic before goes with it.
  const std::optional<History> record = _history->remembered(_server, historyPath());
  ViewMode view = Settings::viewMode;
  _recordedView = record ? record->view() : "";
  if (!_viewFixed) viewModeNamed(_recordedView, view);
  _continuous = view == ViewMode::Continuous;
  StripView::getInstance().stop();
  _current.beginDocument();
  _held.clear();
  _partnerAwaited = -1;
  _spreads.reset(_totalPage, from.statedCover(), from.statedSpreads());
  from.setReadAheadPages(Settings::viewMode == ViewMode::Spread ? 3 : 1);
  // The comic is turned as it was when last read.
  _comicTurns = 0;
  _pageTurns.clear();
  if (from.keepsHistory())
    if (const std::optional<History> h = _history->remembered(_server, historyPath())) {
      _comicTurns = h->turns();
      _pageTurns = h->pageTurns();
    }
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
  if (&from == _source && page) {
    hold(index, page);
    _spreads.noteSize(index, page->width(), page->height());
    if (index == std::exchange(_partnerAwaited, -1)) {
      // The other page of the spread shown: it joins the page shown, which stays current.
      showAgain();
      return;
    }
    // The spread view names a spread by its first page.
    if (PageSpreads::active() && index == _page) _page = _spreads.spreadOf(index).first;
  }
  const bool reduced = page && page->isReduced();
  _current.show(index, std::move(page),
                reduced ? from.fullSizeDecoder(index) : std::function<DecodeResult()>{});
  from.announcePageLoaded();
  // The first page of a spread whose other page is not decoded yet waits for it (a while at
  // most), so that the spread comes on screen whole.
  if (&from != _source || !requestPartner(index))
    PagePipeline::getInstance().present(_current, shownWith(index));
  if (&from != _source) return;
  if (std::exchange(_waitingShown, false) && !_firstPage) hideLoadingIndicator();
  if (std::exchange(_firstPage, false)) {
    if (_continuous) {
      const std::optional<History> record = _history->remembered(_server, historyPath());
      startStrip(record && record->page() == _page ? record->offset() : 0);
    }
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
  if (_partnerAwaited >= 0) _source->loadPage(_partnerAwaited);
}

void FileManager::pageReadAhead(PageSource& from, int index, const BitmapDataPtr& page) {
  PageViewManager& view = PageViewManager::getInstance();
  if (&from != _source || !page) {
    view.fitAhead(page);
    return;
  }
  hold(index, page);
  _spreads.noteSize(index, page->width(), page->height());
  const PageSpreads::Spread s = _spreads.spreadOf(index);
  if (s.count < 2) {
    view.fitAhead(page, index, shownWith(index));
    return;
  }
  // A spread is fitted ahead once both its pages are decoded, as its first page will show it.
  const BitmapDataPtr first = held(s.first);
  const ShownWith with = shownWith(s.first);
  if (first && with.partner) view.fitAhead(first, s.first, with);
}

std::function<void(const BitmapDataPtr&)> FileManager::readAheadPreparation() {
  // The page read next is fitted on its worker only as a page alone, unturned; spreads and
  // turned pages are fitted ahead once read.
  if (PageSpreads::active() || comicTurns() != 0 || !_pageTurns.empty()) return {};
  return PageViewManager::getInstance().fitNextWhenDecoded();
}

// --- spreads and turns -----------------------------------------------------------------------

void FileManager::hold(int index, const BitmapDataPtr& page) {
  // Only the spread view pairs pages: one page at a time keeps no more than the source's cache.
  if (Settings::viewMode != ViewMode::Spread) return;
  constexpr std::size_t HELD = 6;
  std::erase_if(_held, [&](const auto& h) { return h.first == index; });
  _held.insert(_held.begin(), {index, page});
  if (_held.size() > HELD) _held.pop_back();
}

BitmapDataPtr FileManager::held(int index) const {
  for (const auto& [i, page] : _held)
    if (i == index && page && !page->disposed()) return page;
  return nullptr;
}

ShownWith FileManager::shownWith(int index) const {
  ShownWith with;
  with.turns = turnsOf(index);
  const PageSpreads::Spread s = _spreads.spreadOf(index);
  if (s.count < 2) return with;
  const int other = index == s.first ? s.last() : s.first;
  if (BitmapDataPtr partner = held(other)) {
    with.partnerIndex = other;
    with.partner = std::move(partner);
    with.partnerTurns = turnsOf(other);
  }
  return with;
}

bool FileManager::requestPartner(int index) {
  if (!_source || _current.index() != index) return false;
  const PageSpreads::Spread s = _spreads.spreadOf(index);
  if (s.count < 2) return false;
  const int other = index == s.first ? s.last() : s.first;
  if (held(other)) return false;
  _partnerAwaited = other;
  // A page that does not decode leaves the other one shown alone.
  Clock::instance().cancel(_partnerWait);
  const std::uint64_t document = _current.document();
  _partnerWait = Clock::instance().scheduleIn(PARTNER_WAIT_MS, [this, other, index, document] {
    _partnerWait = 0;
    if (_partnerAwaited != other || _current.index() != index || _current.document() != document)
      return;
    _partnerAwaited = -1;
    showAgain();
  });
  return true;
}

void FileManager::showAgain() {
  if (!_current.data()) return;
  PagePipeline::getInstance().present(_current, shownWith(_current.index()));
  Event e(PAGE_LOADED);
  dispatchEvent(e);
}

void FileManager::setViewMode(ViewMode mode) {
  Settings::viewMode = mode;
  if (_source) _source->setReadAheadPages(mode == ViewMode::Spread ? 3 : 1);
  if (_totalPage <= 0 || !ReadingMode::isPageMode()) return;
  _page = _spreads.spreadOf(_page).first;
  loadPage(_page);
}

void FileManager::shiftSpreads() {
  _spreads.toggleShift();
  if (_totalPage <= 0 || !PageSpreads::active()) return;
  _page = _spreads.spreadOf(_page).first;
  loadPage(_page);
}

int FileManager::turnsOf(int page) const {
  int turns = comicTurns();
  for (const auto& [p, t] : _pageTurns)
    if (p == page) turns += t;
  return normalTurns(turns);
}

void FileManager::turnShownPages(int quarters) {
  if (_totalPage <= 0) return;
  const PageSpreads::Spread s = shownSpread();
  for (int p = s.first; p <= s.last(); ++p) {
    auto it = std::find_if(_pageTurns.begin(), _pageTurns.end(),
                           [&](const auto& t) { return t.first == p; });
    if (it == _pageTurns.end()) it = _pageTurns.insert(_pageTurns.end(), {p, 0});
    it->second = normalTurns(it->second + quarters);
    if (it->second == 0) _pageTurns.erase(it);
  }
  showAgain();
  if (_source && _source->keepsHistory()) _history->writeSoon(place());
}

void FileManager::turnComic(int quarters) {
  if (_totalPage <= 0) return;
  _comicTurns = normalTurns(comicTurns() + quarters);
  _runTurns = -1;
  showAgain();
  if (_source && _source->keepsHistory()) _history->writeSoon(place());
}

// The place is written once the turning stops, never while the page is asked for.
void FileManager::loadPage(int n) {
  if (!_source) return;
  _partnerAwaited = -1;
  // The spread view lands on the spread of the page asked for (the page slider, a jump).
  if (PageSpreads::active()) {
    const PageSpreads::Spread s = _spreads.spreadOf(n);
    if (_page >= s.first && _page <= s.last()) _page = s.first;
    n = s.first;
  }
  _pageAwaited = true;
  _source->loadPage(n);
  if (_source->keepsHistory()) _history->writeSoon(place());
}

void FileManager::loadCurrentPage() {
  if (_totalPage > 0) loadPage(_page);
}

// A turn moves by the spread shown: one page, or two side by side.
void FileManager::loadNextPage() {
  if (_totalPage <= 0) return;
  const int next = _spreads.nextFirst(_page);
  if (next < 0 && _endOfComic != EndOfComic::Choice::Wrap) return reachEnd(true);
  const bool wraps = _totalPage > 1 && next < 0;
  _page = next < 0 ? 0 : next;
  if (wraps) announceWrap();
  loadPage(_page);
}

void FileManager::loadPrevPage() {
  if (_totalPage <= 0) return;
  const int prev = _spreads.prevFirst(_page);
  if (prev < 0 && _endOfComic != EndOfComic::Choice::Wrap) return reachEnd(false);
  const bool wraps = _totalPage > 1 && prev < 0;
  _page = prev < 0 ? _spreads.spreadOf(_totalPage - 1).first : prev;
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
  _page = _spreads.spreadOf(_totalPage - 1).first;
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
  ReadingPlace p{historyPath(), _server,     _fileSize,  _page, _totalPage,
                 shownName(),   _comicTurns, _pageTurns, "",    0};
  p.view = _recordedView;
  if (isContinuous()) p.offset = StripView::getInstance().topShare();
  return p;
}

// --- continuous reading ------------------------------------------------------------------------

bool FileManager::isContinuous() const {
  const StripView& strip = StripView::getInstance();
  return _source && strip.active() && strip.source() == _source;
}

void FileManager::setContinuous(bool on) {
  _recordedView = viewModeName(on                                           ? ViewMode::Continuous
                               : Settings::viewMode == ViewMode::Continuous ? ViewMode::Single
                                                                            : Settings::viewMode);
  if (_continuous == on && isContinuous() == on) return;
  _continuous = on;
  if (!_source || _totalPage <= 0) return;
  if (on) {
    startStrip(0);
  } else {
    StripView::getInstance().stop();
    loadPage(_page);  // the page at the top, whole
  }
  if (_source->keepsHistory()) _history->writeSoon(place());
}

void FileManager::startStrip(double share) {
  PageLayers* layers = PageViewManager::getInstance().pageLayers();
  if (!_source || !layers || !_source->pageDecoder(0)) return;
  StripView::getInstance().start(*_source, *layers, Settings::targetWidth, Settings::targetHeight,
                                 _page, share);
}

// The page at the view's top is the page shown: the caption, the slider and the history follow
// it; the history keeps how far down it the view is.
void FileManager::stripMoved(bool pageChanged) {
  if (!isContinuous()) return;
  if (pageChanged) {
    _page = StripView::getInstance().topPage();
    Event e(PAGE_LOADED);
    dispatchEvent(e);
  }
  if (_source->keepsHistory()) _history->writeSoon(place());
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
