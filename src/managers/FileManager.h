#pragma once
// The owner of what is open and which page is shown: one current page source, asked for the
// pages, the page and page count, the reading position kept in the history, and the
// announcements "fileLoaded" and "pageLoaded". Opening (FileOpener), the history
// (ReadingHistory) and the pickers (FilePickers) are its parts; the names below are the ones
// the rest of the reader calls.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comic/PageSource.h"
#include "formats/PageLayout.h"
#include "managers/EndOfComic.h"
#include "managers/PageSpreads.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class ByteSource;
class DisplayObject;
class FileOpener;
class FilePickers;
class History;
class ReadingHistory;
struct ReadingPlace;
class RemotePageClient;
struct ShownWith;

class FileManager : public EventDispatcher, public PageSink {
  class SingletonEnforcer {};

 public:
  static constexpr const char* FILE_LOADED = "fileLoaded";
  static constexpr const char* PAGE_LOADED = "pageLoaded";
  // A turn past the last page to the first, or before the first to the last; dispatched as the
  // turn is asked for, before its page loads.
  static constexpr const char* PAGE_WRAPPED = "pageWrapped";
  // A turn past either end that does not wrap (the end-of-comic choice is not Wrap): dispatched
  // as the turn is asked for, endCaption() saying where it went, before another comic opens.
  static constexpr const char* END_REACHED = "endReached";

  explicit FileManager(SingletonEnforcer);
  ~FileManager() override;
  static FileManager& getInstance();

  // The opened file or folder: a native path (desktop) or a document URI; while an image
  // folder is open, the current image after each page load.
  static const std::string& getFilePath();
  static void setFilePath(const std::string& value);

  // Called once by the page view; archives are opened only once it is set.
  void setPageViewPanel(DisplayObject* panel) { _pageView = panel; }
  DisplayObject* pageViewPanel() const { return _pageView; }

  // Opens a native path or a document URI. An archive or folder replaces what is open only once
  // its first page is decoded; until then isOpening().
  void loadSelectedFile(const std::string& path);
  // The same, an archive opening at `page` instead of its remembered one.
  void openAt(const std::string& path, int page);
  // The same for an archive on the companion server at host:port, streamed page by page, at
  // `page` (negative: the page remembered in the "net" history).
  void openRemote(const std::string& host, int port, const std::string& path, int page = -1);
  // A page source made for one document (a stream, say), opened as the built-in sources are:
  // `start` begins its open, and it takes over once it reports its first page.
  void openSource(std::shared_ptr<PageSource> source, const std::string& path,
                  const std::string& server, const std::function<void()>& start);
  // A path about to be given to loadSelectedFile while the reading screen is still being built:
  // an archive's first page (the remembered one) is read meanwhile, and fitted for a page view
  // of viewWidth x viewHeight with the resampling method and stage quality the screen will
  // have. Changes nothing that anyone sees. A page from 0 is read instead of the remembered
  // one, for an open at that page.
  void readAheadOpening(const std::string& path, double viewWidth, double viewHeight,
                        const std::string& method, const std::string& quality, int page = -1);
  bool isOpening() const;

  // Requests page n without changing page().
  void loadPage(int n);
  void loadCurrentPage();
  void loadNextPage();
  void loadPrevPage();
  void loadFirstPage();
  void loadLastPage();
  bool hasPages() const { return _totalPage > 0; }
  // What a turn past the last page (or before the first) does; Wrap unless set.
  void setEndOfComic(EndOfComic::Choice c) { _endOfComic = c; }
  EndOfComic::Choice endOfComic() const { return _endOfComic; }
  const std::string& endCaption() const { return _endCaption; }

  // Continuous reading of the open comic: its pages as one strip scrolled by pixels
  // (StripView). A comic opens as its record says it was read last, else continuously when the
  // page view (Settings::viewMode) is Continuous. Sources that hand out pages only one by one
  // (a stream) are shown page by page whatever is asked.
  void setContinuous(bool on);
  // Whether the open comic is read continuously now.
  bool isContinuous() const;
  // The page view was given for this run (--view): it holds for every comic, whatever its
  // record says, and the records keep what they said.
  void fixViewForRun() { _viewFixed = true; }

  // The system's pickers; a cancelled picker opens nothing.
  void showFileBrowser();
  void showFolderBrowser();
  // Where the dialogs open: the folder holding the current comic, else the one holding the
  // last comic in the history, else nothing (the dialog takes the home folder).
  std::string dialogFolder();

  // The remembered page of the current path in the current server's history, or 0.
  int checkHistoryDataPage();
  // Records the current path and page at the front of the history list, at once. With
  // isLoaded, the page is first taken from the record (clamped to the pages there are).
  void updateHistoryData(bool isLoaded = false);
  ReadingHistory& history() { return *_history; }

  // The text after the last path separator of the current path, and up to and including it.
  std::string fileName() const;
  // The name the open comic gives itself (its ComicInfo.xml), "" when it gives none: the window
  // title and the history show it instead of the file name.
  std::string shownName() const;
  // The path the history keeps for what is open: the open file's, or a folder's own path.
  std::string historyPath() const;
  std::string directoryName() const;

  // The pages shown: the spread of page() in the spread view (page() is its first page), page()
  // alone otherwise.
  PageSpreads::Spread shownSpread() const { return _spreads.spreadOf(_page); }
  PageSpreads& spreads() { return _spreads; }
  const PageSpreads& spreads() const { return _spreads; }
  // Shows pages two by two, or one at a time, from the page shown on; not stored here.
  void setViewMode(ViewMode mode);
  // Pairs the pages one page later (or back as they were), from the page shown on.
  void shiftSpreads();
  // Quarter turns clockwise of page p as shown: the comic's own and the page's.
  int turnsOf(int page) const;
  int comicTurns() const { return _runTurns >= 0 ? _runTurns : _comicTurns; }
  // Every comic opened in this run is turned so (--rotate), whatever its record says; the record
  // keeps its own turns. A turn of the comic by key ends this.
  void setTurnsForRun(int quarters) { _runTurns = normalTurns(quarters); }
  // Turns the pages shown (by `quarters`, negative anticlockwise), or every page of the comic;
  // kept with the comic's place in the history.
  void turnShownPages(int quarters);
  void turnComic(int quarters);
  // What is shown with page `index` now (the other page of its spread, when it is decoded) and
  // the turns of each.
  ShownWith shownWith(int index) const;

  std::int32_t page() const { return _page; }
  void setPage(std::int32_t p) { _page = p; }
  std::int32_t totalPage() const { return _totalPage; }
  void setTotalPage(std::int32_t n) { _totalPage = n; }
  std::uint32_t fileSize() const { return _fileSize; }
  void setFileSize(std::uint32_t s) { _fileSize = s; }
  const std::string& server() const { return _server; }
  void setServer(const std::string& s) { _server = s; }
  // Whether pages are streamed one by one from the server, and the protocol client asked.
  bool isNetwork() const { return _isNetwork; }
  RemotePageClient* socketController() const { return _socketController; }
  // The source the pages are asked of; null before anything is open.
  PageSource* currentSource() const { return _source; }

  // A whole archive of `size` bytes downloaded from the server as `path`, opened as a local
  // archive is, with the "net" history.
  void networkDataLoaded(const std::string& path, std::shared_ptr<const ByteSource> bytes,
                         std::uint32_t size);

  // The last history list read from the store, for the current server.
  const std::vector<History>& historyList() const;

  // The one current-page holder every source fills (the sources' bmCurrent).
  CurrentPage& currentPage() override { return _current; }
  const CurrentPage& currentPage() const { return _current; }
  // A source's decoded page: made current, shown (fit, and in anime mode the panels handed to
  // the engine), then announced by the source and, as the request asked, by the file manager.
  void pageDecoded(PageSource& from, int index, BitmapDataPtr page) override;
  // A page read ahead is fitted ahead too, so that turning to it only swaps bitmaps.
  void pageReadAhead(PageSource& from, int index, const BitmapDataPtr& page) override;
  std::function<void(const BitmapDataPtr&)> readAheadPreparation() override;
  // The source being opened takes over: what is open now is its document.
  void sourceOpened(PageSource& from) override;
  void sourceFailed(PageSource& from, const std::string& reason) override;

 private:
  ReadingPlace place() const;
  // Pages decoded lately, kept for the spread they belong to.
  void hold(int index, const BitmapDataPtr& page);
  BitmapDataPtr held(int index) const;
  // Awaits the other page of the spread of `index` when it is not decoded yet (true), to be asked
  // for once the page is announced; after PARTNER_WAIT_MS without it the page shows alone.
  bool requestPartner(int index);
  static constexpr double PARTNER_WAIT_MS = 300;
  // Shows the current page again as the view and the turns now want it.
  void showAgain();
  void announceWrap();
  void reachEnd(bool forward);
  void startStrip(double share);
  void stripMoved(bool pageChanged);

  std::unique_ptr<ReadingHistory> _history;
  std::unique_ptr<FileOpener> _opener;
  std::unique_ptr<FilePickers> _pickers;
  CurrentPage _current;
  DisplayObject* _pageView = nullptr;
  PageSource* _source = nullptr;
  // The current source when it was made for what is open (a remote stream).
  std::shared_ptr<PageSource> _owned;
  // What the next decoded page of the current source is awaited for: the first page of an
  // open, and a page request. Each stays until a page arrives, so a page that fails to decode
  // leaves it for the next one.
  bool _firstPage = false, _pageAwaited = false;
  // The loading indicator, shown while a page asked for is on its way (PAGE_WAITING).
  bool _waitingShown = false;
  ListenerId _waiting = 0;
  ListenerId _unpacking = 0;  // FILE_LOADING of the source, while a page is awaited
  std::int32_t _page = 0;
  std::int32_t _totalPage = 0;
  PageSpreads _spreads;
  std::vector<std::pair<int, BitmapDataPtr>> _held;  // most recent first
  int _partnerAwaited = -1;
  std::uint64_t _partnerWait = 0;
  int _comicTurns = 0;
  int _runTurns = -1;
  std::vector<std::pair<int, int>> _pageTurns;  // page, quarter turns of its own
  std::uint32_t _fileSize = 0;
  std::string _server = "local";
  bool _isNetwork = false;
  RemotePageClient* _socketController = nullptr;
  EndOfComic::Choice _endOfComic = EndOfComic::Choice::Wrap;
  std::string _endCaption;
  bool _continuous = false;  // wanted for the open comic
  bool _viewFixed = false;
  std::string _recordedView;  // the view the open comic's record keeps
  ListenerId _stripTop = 0, _stripMoved = 0;
};

}  // namespace paxu
