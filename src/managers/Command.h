#pragma once
// One thing the reader asked for, from whatever route it came: a button, a gesture, a key, the
// page slider, the speed dots, the credits, the command line. Label commands are the transport
// labels; the others carry what they need (a page, a period, a path, a full-screen state).
#include <ostream>
#include <string>

namespace paxu {

class Command {
 public:
  enum class Kind {
    Ignored,  // a label the transport does not know
    // The transport labels.
    Play,
    NextPage,
    PrevPage,
    FirstPage,
    LastPage,
    PrevKoma,
    NextKoma,
    PickFile,
    PickFolder,
    FullScreen,  // the label: full screen and back on the desktop, nothing on the phone
    Credits,
    // Commands with a payload, or without a label.
    GoToPage,
    SetSpeed,
    OpenPath,
    ToggleFullScreen,  // the window and the full-screen layout
    SetFullScreen,
    ToggleControlPanel,  // the tap on the page in full screen
    CloseCredits,
    // The library and the history panel.
    ShowLibrary,    // on a folder, or where the library stands
    LibraryAction,  // a button label of the library: its keys
    ToggleHistory,
    HideHistory,
    Escape,             // closes the browser on top, else leaves full screen
    SwitchDirection,    // the arrow keys' reading direction
    ToggleDetector,     // the panel detector: exact, refined
    ShowRemoteBrowser,  // the NET action: the remote library, connected anew
    // The remote library.
    OpenRemote,     // an archive on the server, streamed page by page
    ConnectRemote,  // a new list of the server's starting folder
    ListRemote,     // the list of one of the server's folders
    SetServer,      // the server's address, stored
    // What a turn past the last page does: wrap, stop, next comic.
    SwitchEndOfComic,
    // The catalogs.
    ShowCatalogBrowser,  // the catalogs (NET), or the feed at an address
    BrowseCatalog,       // a catalog's feed, shown in the catalog browser
    OpenCatalogEntry,    // an entry of a catalog's feed: read, downloaded or browsed
    MoreCatalog,         // the next page of the feed shown
    BackCatalog,         // the feed shown before
    SearchCatalog,       // the catalog's search
    // The page view: one page or two-page spreads, stored; the pairing shifted by one page.
    SwitchPageView,
    ShiftSpreads,
    // Quarter turns (page(): +1 clockwise, -1 anticlockwise) of the pages shown or the comic.
    TurnPages,
    TurnComic,
    // The page overview over the page view.
    ToggleOverview,
    SetOverview,
    // How the page lies in the view.
    SetFitMode,         // a FitMode, stored
    Zoom,               // steps in (positive) or out about a view point; 0 back to the fit
    PanView,            // the zoomed page moved by view pixels
    ScrollView,         // a step through a page larger than the view, else the turn
    ZoomToPanel,        // the panel under a view point, or the next or previous one
    ToggleKeepZoom,     // a zoom kept from page to page or not, stored
    ToggleCropMargins,  // plain margins cropped or not, stored
    // Continuous reading: on or off, and the strip scrolled by pixels or by screens.
    SetContinuous,
    ToggleContinuous,
    ScrollBy,
    ScrollScreens,
    // A bookmark at page() of the comic shown, with the note given (label()).
    AddBookmark,
  };

  static Command fromLabel(const std::string& label);
  static Command goToPage(int page) { return {Kind::GoToPage, page}; }
  static Command setSpeed(int timerPeriod) { return {Kind::SetSpeed, timerPeriod}; }
  // At `page`, or (negative) where the history remembers it.
  static Command openPath(std::string path, int page = -1) {
    return {Kind::OpenPath, page, std::move(path)};
  }
  static Command toggleFullScreen() { return {Kind::ToggleFullScreen}; }
  static Command setFullScreen(bool on) { return {Kind::SetFullScreen, on ? 1 : 0}; }
  static Command toggleControlPanel() { return {Kind::ToggleControlPanel}; }
  static Command closeCredits() { return {Kind::CloseCredits}; }
  static Command showLibrary(std::string folder = {}) {
    return {Kind::ShowLibrary, 0, std::move(folder)};
  }
  static Command libraryAction(std::string label) {
    return {Kind::LibraryAction, 0, std::move(label)};
  }
  static Command toggleHistory() { return {Kind::ToggleHistory}; }
  static Command hideHistory() { return {Kind::HideHistory}; }
  static Command escape() { return {Kind::Escape}; }
  static Command switchDirection() { return {Kind::SwitchDirection}; }
  static Command toggleDetector() { return {Kind::ToggleDetector}; }
  static Command switchEndOfComic() { return {Kind::SwitchEndOfComic}; }
  static Command switchPageView() { return {Kind::SwitchPageView}; }
  static Command shiftSpreads() { return {Kind::ShiftSpreads}; }
  static Command turnPages(int quarters) { return {Kind::TurnPages, quarters}; }
  static Command turnComic(int quarters) { return {Kind::TurnComic, quarters}; }
  static Command setContinuous(bool on) { return {Kind::SetContinuous, on ? 1 : 0}; }
  static Command toggleContinuous() { return {Kind::ToggleContinuous}; }
  // Pixels of the view, positive down the strip; whole screens, positive down.
  static Command scrollBy(int pixels) { return {Kind::ScrollBy, pixels}; }
  static Command scrollScreens(int screens) { return {Kind::ScrollScreens, screens}; }
  static Command addBookmark(std::string note, int page) {
    return {Kind::AddBookmark, page, std::move(note)};
  }
  static Command showRemoteBrowser() { return {Kind::ShowRemoteBrowser}; }
  // A path of the server; at `page`, or (negative) where the "net" history remembers it.
  static Command openRemote(std::string path, int page = -1) {
    return {Kind::OpenRemote, page, std::move(path)};
  }
  static Command toggleOverview() { return {Kind::ToggleOverview}; }
  static Command setOverview(bool shown) { return {Kind::SetOverview, shown ? 1 : 0}; }
  // SetOverview: shown or not.
  bool shown() const { return _value != 0; }
  static Command connectRemote() { return {Kind::ConnectRemote}; }
  static Command listRemote(std::string folder) { return {Kind::ListRemote, 0, std::move(folder)}; }
  // "HOST:PORT"; a text that is no address stores nothing.
  static Command setServer(std::string address) { return {Kind::SetServer, 0, std::move(address)}; }

  static Command showCatalogBrowser(std::string url = {}) {
    return {Kind::ShowCatalogBrowser, 0, std::move(url)};
  }
  // A catalog's first feed; `within`: a feed reached from the one shown, which back() returns to.
  static Command browseCatalog(std::string url, bool within = false) {
    return {Kind::BrowseCatalog, within ? 1 : 0, std::move(url)};
  }
  // Entry `entry` (from 0) of the feed at `url`, its next pages counted in, or of the feed shown
  // when `url` is ""; at `page`, or (negative) where the server or the history says.
  static Command openCatalogEntry(std::string url, int entry, int page = -1) {
    Command c{Kind::OpenCatalogEntry, page, std::move(url)};
    c._entry = entry;
    return c;
  }
  static Command moreCatalog() { return {Kind::MoreCatalog}; }
  static Command backCatalog() { return {Kind::BackCatalog}; }
  static Command searchCatalog(std::string terms) {
    return {Kind::SearchCatalog, 0, std::move(terms)};
  }
  static Command setFitMode(int mode) { return {Kind::SetFitMode, mode}; }
  // About the view point (x, y) of the page view; without one, about the pointer if it is over
  // the page, else the view's centre.
  static Command zoom(int steps) { return {Kind::Zoom, steps, {}, -1, -1}; }
  static Command zoom(int steps, double x, double y) { return {Kind::Zoom, steps, {}, x, y}; }
  static Command panView(double dx, double dy) { return {Kind::PanView, 0, {}, dx, dy}; }
  // Down (1) or up (-1) through the page, or towards its left (2) or right (-2) side; a page
  // end already shown turns the page instead. `fraction` of the view a step.
  static Command scrollView(int way, double fraction) {
    return {Kind::ScrollView, way, {}, fraction, 0};
  }
  static Command zoomToPanelAt(double x, double y) { return {Kind::ZoomToPanel, 0, {}, x, y}; }
  static Command zoomToNextPanel(bool forward) {
    return {Kind::ZoomToPanel, forward ? 1 : -1, {}, -1, -1};
  }
  static Command toggleKeepZoom() { return {Kind::ToggleKeepZoom}; }
  static Command toggleCropMargins() { return {Kind::ToggleCropMargins}; }

  Kind kind() const { return _kind; }
  int entry() const { return _entry; }
  int page() const { return _value; }
  int timerPeriod() const { return _value; }
  // ScrollBy's pixels, ScrollScreens' screens, SetContinuous's state (1 on).
  int amount() const { return _value; }
  bool fullScreen() const { return _value != 0; }
  const std::string& path() const { return _path; }
  // The folder of ShowLibrary and ListRemote, the button label of LibraryAction, the address of
  // SetServer.
  const std::string& folder() const { return _path; }
  const std::string& label() const { return _path; }
  const std::string& address() const { return _path; }
  int fitMode() const { return _value; }
  int steps() const { return _value; }
  int way() const { return _value; }
  // The view point of Zoom and ZoomToPanel (negative: none), the move of PanView, the
  // fraction of ScrollView in x.
  double x() const { return _x; }
  double y() const { return _y; }

  // The transport label of a label command; otherwise a name for diagnostics.
  std::string name() const;

  bool operator==(const Command&) const = default;

 private:
  Command(Kind kind, int value = 0, std::string path = {}, double x = 0, double y = 0)
      : _kind(kind), _value(value), _path(std::move(path)), _x(x), _y(y) {}

  Kind _kind;
  int _value;
  std::string _path;
  int _entry = 0;
  double _x, _y;
};

inline std::ostream& operator<<(std::ostream& out, const Command& c) { return out << c.name(); }

}  // namespace paxu
