#include "managers/TransportController.h"

#include <algorithm>
#include <exception>

#include "config/Settings.h"
#include "formats/KomaRefined.h"
#include "managers/Bookmark.h"
#include "managers/DataManager.h"
#include "managers/EndOfComic.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/KomaAnimeController.h"
#include "managers/LibraryView.h"
#include "managers/OpdsLibrary.h"
#include "managers/PageViewTransform.h"
#include "managers/PanelInterface.h"
#include "managers/PanelManager.h"
#include "managers/PlaybackDisplay.h"
#include "managers/ReadingDirection.h"
#include "managers/ReadingHistory.h"
#include "managers/ReadingMode.h"
#include "managers/RemoteLibrary.h"
#include "managers/SocketController.h"
#include "managers/StripView.h"
#include "platform/Diagnostics.h"

namespace paxu {

TransportController::TransportController(SingletonEnforcer)
    : _files(FileManager::getInstance()),
      _panels(PanelManager::getInstance()),
      _engine(KomaAnimation::getInstance()),
      _anime(KomaAnimeController::getInstance()),
      _mode(ReadingMode::getInstance()) {}

TransportController& TransportController::getInstance() {
  static TransportController instance{SingletonEnforcer{}};
  return instance;
}

namespace {
std::function<void()>& remoteBrowserOpener() {
  static std::function<void()> f;
  return f;
}
std::function<void(const std::string&)>& catalogBrowserOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}
}  // namespace

void TransportController::setCatalogBrowserOpener(std::function<void(const std::string&)> opener) {
  catalogBrowserOpener() = std::move(opener);
}

void TransportController::setRemoteBrowserOpener(std::function<void()> opener) {
  remoteBrowserOpener() = std::move(opener);
}

void TransportController::dispatch(const Command& command) {
  using K = Command::Kind;
  switch (command.kind()) {
    case K::Play:
      play();
      break;
    case K::NextPage:
      turnPage(true);
      break;
    case K::PrevPage:
      turnPage(false);
      break;
    case K::FirstPage:
      jumpTo(true);
      break;
    case K::LastPage:
      jumpTo(false);
      break;
    case K::PrevKoma:
      if (!stripStep(false)) _anime.stepBackMove();
      break;
    case K::NextKoma:
      if (!stripStep(true)) _anime.stepForMove();
      break;
    case K::PickFile:
      pick(false);
      break;
    case K::PickFolder:
      pick(true);
      break;
    case K::Credits:
      showCredits();
      break;
    case K::CloseCredits:
      closeCredits();
      break;
    case K::GoToPage:
      goToPage(command.page());
      break;
    case K::SetSpeed:
      setSpeed(command.timerPeriod());
      break;
    case K::OpenPath:
      open(command.path(), command.page());
      break;
    case K::OpenRemote:
      openRemote(command.path(), command.page());
      break;
    case K::ConnectRemote:
      RemoteLibrary::getInstance().connect();
      break;
    case K::ListRemote:
      RemoteLibrary::getInstance().list(command.folder());
      break;
    case K::SetServer:
      setServer(command.address());
      break;
    case K::ShowCatalogBrowser:
      if (catalogBrowserOpener()) catalogBrowserOpener()(command.path());
      break;
    case K::BrowseCatalog:
      if (command.page() == 1)
        OpdsLibrary::getInstance().browse(command.path());
      else
        OpdsLibrary::getInstance().start(command.path());
      break;
    case K::OpenCatalogEntry:
      openCatalogEntry(command.path(), command.entry(), command.page());
      break;
    case K::MoreCatalog:
      OpdsLibrary::getInstance().more();
      break;
    case K::BackCatalog:
      OpdsLibrary::getInstance().back();
      break;
    case K::SearchCatalog:
      OpdsLibrary::getInstance().search(command.path());
      break;
    case K::ToggleFullScreen:
      setFullScreen(!Settings::isFullscreen);
      break;
    case K::SetFullScreen:
      setFullScreen(command.fullScreen());
      break;
    case K::ToggleControlPanel:
      toggleControlPanel();
      break;
    case K::ShowLibrary:
      showLibrary(command.folder());
      break;
    case K::LibraryAction:
      libraryAction(command.label());
      break;
    case K::ToggleHistory: {
      auto history = _panels.historyPanel();
      showHistory(!(history && history->visible()));
      break;
    }
    case K::HideHistory:
      showHistory(false);
      break;
    case K::ToggleOverview: {
      auto overview = _panels.pageOverviewPanel();
      showOverview(!(overview && overview->visible()));
      break;
    }
    case K::SetOverview:
      showOverview(command.shown());
      break;
    case K::FullScreen:
      // The desktop's window switches like F11; the phone is always full screen.
      if (Settings::isDesktopBuild()) setFullScreen(!Settings::isFullscreen);
      break;
    case K::Escape:
      escape();
      break;
    case K::SwitchDirection:
      switchDirection();
      break;
    case K::ToggleDetector:
      toggleDetector();
      break;
    case K::SwitchEndOfComic:
      switchEndOfComic();
      break;
    case K::SwitchPageView:
      switchPageView();
      break;
    case K::ShiftSpreads:
      _files.shiftSpreads();
      break;
    case K::TurnPages:
      _files.turnShownPages(command.page());
      break;
    case K::TurnComic:
      _files.turnComic(command.page());
      break;
    case K::AddBookmark:
      addBookmark(command.label(), command.page());
      break;
    case K::SetContinuous:
      setContinuous(command.amount() != 0);
      break;
    case K::ToggleContinuous:
      setContinuous(!_files.isContinuous());
      break;
    case K::ScrollBy:
      StripView::getInstance().scrollBy(command.amount());
      break;
    case K::ScrollScreens:
      StripView::getInstance().scrollScreens(command.amount());
      break;
    case K::ShowRemoteBrowser:
      if (remoteBrowserOpener()) remoteBrowserOpener()();
      break;
    case K::SetFitMode:
    case K::Zoom:
    case K::PanView:
    case K::ScrollView:
    case K::ZoomToPanel:
    case K::ToggleKeepZoom:
    case K::ToggleCropMargins:
      viewCommand(command);
      break;
    case K::Ignored:
      break;
  }
}

void TransportController::stopAnime() { stop(); }

// How the page lies in the view. Zooms, pans and steps act on the page of page mode; anime
// mode has its own camera, and there they change nothing (a step still turns the page).
void TransportController::viewCommand(const Command& c) {
  using K = Command::Kind;
  PageViewTransform& view = PageViewTransform::getInstance();
  const bool onPage = ReadingMode::isPageMode() && _files.hasPages();
  switch (c.kind()) {
    case K::SetFitMode:
      if (c.fitMode() >= int(FitMode::Whole) && c.fitMode() <= int(FitMode::Original))
        view.setFitMode(FitMode(c.fitMode()), true);
      break;
    case K::Zoom:
      if (onPage) view.zoomBy(c.steps(), c.x(), c.y());
      break;
    case K::PanView:
      if (onPage) view.panBy(c.x(), c.y());
      break;
    case K::ScrollView:
      scrollView(c.way(), c.x());
      break;
    case K::ZoomToPanel:
      if (!onPage) break;
      if (c.way() == 0)
        view.zoomToPanelAt(c.x(), c.y());
      else
        view.stepPanel(c.way() > 0);
      break;
    case K::ToggleKeepZoom:
      view.setKeepZoom(!view.keepZoom(), true);
      break;
    case K::ToggleCropMargins:
      view.setCropMargins(!view.cropMargins(), true);
      break;
    default:
      break;
  }
}

// Down or up through a page larger than the view, or across it; at its end the page turns, as
// the arrow or the wheel would have turned it. A page reached by going back opens at its end.
void TransportController::scrollView(int way, double fraction) {
  PageViewTransform& view = PageViewTransform::getInstance();
  const bool onPage = ReadingMode::isPageMode() && _files.hasPages();
  if (way == 1 || way == -1) {
    if (onPage && view.scroll(way > 0, fraction)) return;
    if (onPage && way < 0 && view.transformed()) view.enterNextPageAtEnd();
    turnPage(way > 0);
    return;
  }
  const bool towardsLeft = way > 0;
  if (onPage && view.scrollAcross(towardsLeft, fraction)) return;
  // Left turns forward when reading right to left.
  turnPage(towardsLeft != Settings::isLeftToRight);
}

void TransportController::play() {
  if (!_files.hasPages()) return;
  // Anime mode moves over one page at a time: the strip gives way to it for this comic.
  if (_files.isContinuous()) _files.setContinuous(false);
  if (ReadingMode::isPageMode()) {
    _anime.stepForMove();
    _mode.setPageMode(false);
    start();
  } else if (_anime.isPlaying()) {
    pause();
  } else if (!_anime.isSetMangaData()) {
    pause();
    _mode.setPageMode(true);
  } else {
    start();
    _mode.setPageMode(false);
  }
}

void TransportController::turnPage(bool forward) {
  if (stripTurn(forward)) return;
  stop();
  if (!ReadingMode::isPageMode()) {
    // The first turn in anime mode shows the page whole; the next one turns it.
    backToWholePage();
    return;
  }
  try {
    forward ? _files.loadNextPage() : _files.loadPrevPage();
  } catch (...) {
    Diagnostics::caught(forward ? "next page" : "previous page");
  }
}

void TransportController::jumpTo(bool first) {
  if (stripJump(first)) return;
  if (!ReadingMode::isPageMode()) stop();
  first ? _files.loadFirstPage() : _files.loadLastPage();
}

void TransportController::pick(bool folder) {
  stop();
  _mode.setPageMode(true);
  try {
    folder ? _files.showFolderBrowser() : _files.showFileBrowser();
  } catch (...) {
    Diagnostics::caught(folder ? "folder picker" : "file picker");
  }
  try {
    reloadFromFirstKoma();
  } catch (...) {
    Diagnostics::caught("page reload under the picker");
  }
}

void TransportController::showCredits() {
  stop();
  _mode.setPageMode(true);
  if (auto credit = _panels.creditPanel()) _panels.showPanel(credit.get());
  reloadFromFirstKoma();
}

// In anime mode the view stays where it is under the credits; a page shown whole is shown
// again, so whatever the credits covered is drawn afresh.
void TransportController::closeCredits() {
  if (ReadingMode::isPageMode()) _files.loadCurrentPage();
  if (auto credit = _panels.creditPanel()) _panels.hidePanel(credit.get());
}

// The page slider reads the chosen page whole, even while the animation plays.
void TransportController::goToPage(int page) {
  if (page < 0 || page >= _files.totalPage()) return;
  if (_files.isContinuous()) {
    StripView::getInstance().showPage(page);
    return;
  }
  stop();
  _mode.setPageMode(true);
  _files.setPage(page);
  _files.loadPage(page);
}

// A new speed neither starts nor stops the animation; a running timer takes it at once.
void TransportController::setSpeed(int timerPeriod) {
  _engine.resetDelay(timerPeriod);
  // The engine has the new period; a store that fails only makes the next start miss it.
  DataManager::getInstance().use("speed not stored", [timerPeriod](DataManager& store) {
    store.updateTimerPeriod(timerPeriod);
  });
}

// The other detector takes over at once: in anime mode the page is detected again and played
// from its first panel; the choice is stored for the next start.
void TransportController::toggleDetector() {
  Settings::panelDetector =
      Settings::panelDetector == KomaRefined::REFINED ? KomaRefined::EXACT : KomaRefined::REFINED;
  DataManager::getInstance().use("detector not stored", [](DataManager& store) {
    store.updateDetector(Settings::panelDetector);
  });
  replayPanels("page reload for the detector");
}

// The next choice takes over from the next turn on, and is stored for the next start.
void TransportController::switchEndOfComic() {
  const EndOfComic::Choice next = EndOfComic::after(_files.endOfComic());
  _files.setEndOfComic(next);
  DataManager::getInstance().use("end-of-comic choice not stored", [next](DataManager& store) {
    store.updateEndOfComic(EndOfComic::name(next));
  });
}

// One page or two side by side, from the page shown on; stored for the next start.
void TransportController::switchPageView() {
  const ViewMode next =
      Settings::viewMode == ViewMode::Spread ? ViewMode::Single : ViewMode::Spread;
  // From the strip, the page at its top is shown so.
  if (_files.isContinuous()) _files.setContinuous(false);
  _files.setViewMode(next);
  DataManager::getInstance().use("page view not stored",
                                 [next](DataManager& store) { store.updateViewMode(next); });
}

// The strip replaces the page shown whole, at the page shown, and is the page view from now on
// (off: the page view before it).
void TransportController::setContinuous(bool on) {
  static ViewMode pageView = ViewMode::Single;
  stop();
  _mode.setPageMode(true);
  if (on && Settings::viewMode != ViewMode::Continuous) pageView = Settings::viewMode;
  Settings::viewMode = on ? ViewMode::Continuous : pageView;
  _files.setContinuous(on);
  DataManager::getInstance().use(
      "view not stored", [](DataManager& store) { store.updateViewMode(Settings::viewMode); });
}

std::optional<std::vector<Bookmark>> TransportController::bookmarks() {
  std::vector<Bookmark> list;
  if (!DataManager::getInstance().use("bookmarks not read",
                                      [&](DataManager& store) { list = store.getBookmarks(); }))
    return std::nullopt;
  return list;
}

void TransportController::removeBookmark(int index) {
  DataManager::getInstance().use("bookmark not removed",
                                 [index](DataManager& store) { store.removeBookmark(index); });
}

void TransportController::addBookmark(const std::string& note, int page) {
  if (page < 0 || page >= _files.totalPage() || _files.historyPath().empty()) return;
  Bookmark b;
  b.filePath = _files.historyPath();
  b.server = _files.server();
  const auto slash = b.filePath.find_last_of('/');
  b.filename = !_files.shownName().empty()  ? _files.shownName()
               : slash == std::string::npos ? b.filePath
                                            : b.filePath.substr(slash + 1);
  b.page = page;
  b.note = Bookmark::shortNote(note);
  DataManager::getInstance().use("bookmark not stored",
                                 [&b](DataManager& store) { store.addBookmark(b); });
}

// A turn shows the top of the next (previous) page at the top of the view; past either end the
// end-of-comic choice decides, as for a page turn.
bool TransportController::stripTurn(bool forward) {
  if (!_files.isContinuous()) return false;
  StripView& strip = StripView::getInstance();
  const int top = strip.topPage();
  // Back from within a page goes to its top first.
  const int target = forward ? top + 1 : (strip.topShare() > 0 ? top : top - 1);
  if (target >= 0 && target < _files.totalPage()) {
    strip.showPage(target);
    return true;
  }
  _files.setPage(top);
  forward ? _files.loadNextPage() : _files.loadPrevPage();
  // A wrap shows the other end; a comic opening takes the strip over once its page is there.
  if (_files.isContinuous()) strip.showPage(_files.page(), forward ? 0 : 1);
  return true;
}

bool TransportController::stripJump(bool first) {
  if (!_files.isContinuous()) return false;
  StripView::getInstance().showPage(first ? 0 : _files.totalPage() - 1, first ? 0 : 1);
  return true;
}

// The arrows up and down move the strip a tenth of the view.
bool TransportController::stripStep(bool forward) {
  if (!_files.isContinuous()) return false;
  StripView& strip = StripView::getInstance();
  strip.scrollBy((forward ? 1 : -1) * std::max(1.0, strip.layout().viewHeight() / 10));
  return true;
}

// In anime mode the page on screen is detected and ordered again and played from its first
// panel, playing on if it played.
void TransportController::replayPanels(const char* what) {
  if (ReadingMode::isPageMode() || !_files.hasPages()) return;
  const bool playing = _anime.isPlaying();
  stop();
  try {
    _files.loadCurrentPage();
  } catch (...) {
    Diagnostics::caught(what);
  }
  if (playing) start();
}

void TransportController::open(const std::string& path, int page) {
  stop();
  _mode.setPageMode(true);
  if (page < 0)
    _files.loadSelectedFile(path);
  else
    _files.openAt(path, page);
}

// The stream opens on the server the remote library lists.
void TransportController::openRemote(const std::string& path, int page) {
  stop();
  _mode.setPageMode(true);
  // A catalog's comic kept in the history reopens through its catalog.
  if (OpdsLibrary::isCatalogAddress(path)) {
    int pages = 0;
    std::string name;
    for (const History& h : *_files.history().read("net"))
      if (h.filePath() == path) {
        pages = h.pages();
        name = h.filename();
        break;
      }
    OpdsLibrary::getInstance().openStream(path, pages, name, page);
    return;
  }
  RemoteLibrary& library = RemoteLibrary::getInstance();
  _files.openRemote(library.host(), library.port(), path, page);
}

void TransportController::openCatalogEntry(const std::string& url, int entry, int page) {
  stop();
  _mode.setPageMode(true);
  OpdsLibrary::getInstance().openEntry(url, entry, page);
}

void TransportController::setServer(const std::string& address) {
  bool stored = true;
  DataManager::getInstance().use("server address not stored", [&](DataManager& store) {
    stored = store.setServerAddress(address);
  });
  if (!stored) Diagnostics::failure("not a server address: " + address);
}

std::optional<std::vector<History>> TransportController::historyList(const std::string& location) {
  ReadingHistory& history = _files.history();
  auto list = history.read(location);
  if (history.lastReadFailed()) return std::nullopt;
  return *list;
}

std::string TransportController::serverAddress() const { return RemoteLibrary::storedAddress(); }

void TransportController::setFullScreen(bool on) {
  if (on)
    _panels.setFullscreenMode();
  else
    _panels.setNormalMode();
}

void TransportController::toggleControlPanel() {
  Settings::isControllPanelVisible = !Settings::isControllPanelVisible;
  if (Settings::isControllPanelVisible)
    _panels.showControlPanel();
  else
    _panels.hideControlPanel();
}

// The library covers the page, which stays as it is, whole, under it.
void TransportController::showLibrary(const std::string& folder) {
  auto panel = _panels.fileBrowserPanel();
  auto* library = dynamic_cast<LibraryView*>(panel.get());
  if (!library) return;
  stop();
  _mode.setPageMode(true);
  // The library takes the whole window; the controls come back when it goes (CANCEL, open).
  _panels.hideControlPanel();
  _panels.showPanel(panel.get());
  _panels.bringToTop(panel.get());
  library->showLibrary(folder);
}

// The browsers' keys act only on one that is shown, the remote one first: it stands over the
// local library.
void TransportController::libraryAction(const std::string& label) {
  for (const auto& panel : {_panels.catalogBrowserPanel(), _panels.fileBrowserRemotePanel(),
                            _panels.fileBrowserPanel()})
    if (auto* browser = dynamic_cast<BrowserView*>(panel.get()); browser && panel->visible())
      return browser->libraryAction(label);
}

// Shown, the history panel reads the history again, so what was opened last is at the top.
// The page overview opens over the page view, on the page shown, once a comic has pages; the
// animation stops, as for any jump.
void TransportController::showOverview(bool show) {
  auto panel = _panels.pageOverviewPanel();
  if (!panel) return;
  if (!show || !_files.hasPages()) {
    if (panel->visible()) {
      _panels.hidePanel(panel.get());
      if (auto* p = dynamic_cast<PanelInterface*>(panel.get())) p->closeOverlay();
    }
    return;
  }
  stop();
  _panels.showPanel(panel.get());
  _panels.bringToTop(panel.get());
  if (auto* p = dynamic_cast<PanelInterface*>(panel.get())) p->resize();
}

void TransportController::showHistory(bool show) {
  auto panel = _panels.historyPanel();
  if (!panel) return;
  if (!show) {
    _panels.hidePanel(panel.get());
    return;
  }
  _panels.showPanel(panel.get());
  _panels.bringToTop(panel.get());
  if (auto* p = dynamic_cast<PanelInterface*>(panel.get())) p->resize();
}

// After a wait for the server, the browsers are the panels Escape closes first (each as its CANCEL,
// which brings the controls back), then the page slider; with none open it leaves full screen.
void TransportController::escape() {
  // A remote exchange the reader waits for, its overlay over everything, is ended first.
  bool closed = SocketController::cancelAllWaiting();
  if (auto catalogs = _panels.catalogBrowserPanel(); catalogs && catalogs->visible()) {
    libraryAction("CANCEL");
    closed = true;
  }
  if (auto remote = _panels.fileBrowserRemotePanel(); remote && remote->visible()) {
    libraryAction("CANCEL");  // the controls come back as they do with its button
    if (remote->visible()) _panels.hidePanel(remote.get());
    closed = true;
  }
  if (auto library = _panels.fileBrowserPanel(); library && library->visible()) {
    libraryAction("CANCEL");
    if (library->visible()) _panels.hidePanel(library.get());
    closed = true;
  }
  if (auto history = _panels.historyPanel(); history && history->visible()) {
    showHistory(false);
    closed = true;
  }
  if (auto overview = _panels.pageOverviewPanel(); !closed && overview && overview->visible()) {
    showOverview(false);
    closed = true;
  }
  // Then the page slider, which lets the other keys through while it is open.
  for (const auto& controls : {_panels.controlPanel(), _panels.controlPanelV()})
    if (auto* p = dynamic_cast<PanelInterface*>(controls.get()); !closed && p)
      closed = p->closeOverlay();
  if (!closed && Settings::isFullscreen) setFullScreen(false);
}

// In anime mode the page's panels are ordered again for the new direction and played from
// the first, as after a change of detector.
void TransportController::switchDirection() {
  Settings::isLeftToRight = ReadingDirection::current().toggle(Settings::isLeftToRight);
  DataManager::getInstance().use("reading direction not stored", [](DataManager& store) {
    store.updateLeftToRight(Settings::isLeftToRight);
  });
  replayPanels("page reload for the reading direction");
}

void TransportController::backToWholePage() {
  _mode.setPageMode(true);
  try {
    _files.loadCurrentPage();
  } catch (...) {
    Diagnostics::caught("page reload");
  }
}

// The page is shown whole while a picker or the credits are up, and anime mode later starts
// from the first panel: a stop of the stopped engine only resets its panel index to 0.
void TransportController::reloadFromFirstKoma() {
  _files.loadCurrentPage();
  _anime.Stop();
}

void TransportController::stop() {
  _anime.Stop();
  showPlayback(false);
}

void TransportController::start() {
  _anime.Start();
  showPlayback(true);
}

void TransportController::pause() {
  _anime.Pause();
  showPlayback(false);
}

// Both control panels follow the animation, the hidden one included, so a rotation shows the
// right state at once.
void TransportController::showPlayback(bool active) {
  for (const auto& panel : {_panels.controlPanel(), _panels.controlPanelV()}) {
    auto* display = dynamic_cast<PlaybackDisplay*>(panel.get());
    if (!display || !display->showsPlayback()) continue;
    if (active)
      display->showPlaybackActive();
    else
      display->showPlaybackInactive();
  }
}

}  // namespace paxu
