/*
 * Shows a full-screen list that is either the start list (our server, the saved catalogs and a row
 * to add one) or the contents of a feed, as _feedMode tells. Clicks, the wheel and the buttons
 * change the paged list, and show() redraws what the returned change names. Feeds are requested as
 * commands through the transport controller, and the answer comes back as the library's
 * FEED_LOADED event, on which listFeed() builds the rows. Rows point to catalogs, facets and
 * entries by index, so they have to be rebuilt whenever those change.
 */
#include "panel/CatalogBrowserPanel.h"

#include <cmath>

#include "config/Settings.h"
#include "managers/Command.h"
#include "managers/FileManager.h"
#include "managers/OpdsCatalogs.h"
#include "managers/OpdsLibrary.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "myUI/BasicButton.h"
#include "myUI/BasicLabel.h"
#include "myUI/BasicNameLabel.h"
#include "panel/ControlPanelBase.h"
#include "panel/FileBrowserPanel.h"
#include "platform/Bitmap.h"
#include "platform/Stage.h"
#include "platform/TextPrompt.h"

namespace paxu {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind. Other leaves it for the shared return at the end.
std::uint32_t colorOf(OpdsEntry::Kind kind) {
  switch (kind) {
    case OpdsEntry::Kind::Navigation:
      return CatalogBrowserPanel::FOLDER_COLOR;
    case OpdsEntry::Kind::Stream:
      return CatalogBrowserPanel::STREAM_COLOR;
    case OpdsEntry::Kind::Acquisition:
      return CatalogBrowserPanel::FILE_COLOR;
    case OpdsEntry::Kind::Other:
      break;
  }
  return CatalogBrowserPanel::OTHER_COLOR;
}

// The buttons, two rows at the bottom: moving and opening, then the catalog's own actions.
const char* const NAV_ROW[] = {"UP", "LISTUP", "PREV", "NEXT", "LISTDOWN", "OPEN"};
// Both rows need six labels, because build() loops over a fixed six. The texts are also what
// press() acts on, so a label changed here must be changed there too.
const char* const ACTION_ROW[] = {"SEARCH", "ADD", "RENAME", "REMOVE", "TRUST", "CANCEL"};

}  // namespace

// The listener removes itself at the first addition. showBrowser() may add the panel again later,
// and a second onAdded() would register every handler twice.
CatalogBrowserPanel::CatalogBrowserPanel() {
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    onAdded();
  });
}

// The panel may go after the singletons it listens to (at exit): its listeners check that it
// is still there instead of being removed.
CatalogBrowserPanel::~CatalogBrowserPanel() { *_alive = false; }

void CatalogBrowserPanel::install() {
  TransportController::setCatalogBrowserOpener([](const std::string& url) { showBrowser(url); });
  // NET in the local library leads here: our server and the catalogs.
  FileBrowserPanel::setRemoteLibrary({[]() -> std::shared_ptr<DisplayObject> {
                                        // The panel is read back from the panel manager straight
                                        // after the dispatch, so the command must have put it
                                        // there by then.
                                        TransportController::getInstance().dispatch(
                                            Command::showCatalogBrowser());
                                        return PanelManager::getInstance().catalogBrowserPanel();
                                      },
                                      [](DisplayObject& browser) {
                                        // A browser that is already there may still show a feed,
                                        // so it is sent back to the start list.
                                        if (auto* p = dynamic_cast<CatalogBrowserPanel*>(&browser))
                                          p->showCatalogs();
                                      }});
}

// There is one browser, reused for as long as the panel manager knows it. Adding a new one to the
// stage runs onAdded(), which builds and registers it, so the calls below find it complete.
// Without a stage no panel is made.
void CatalogBrowserPanel::showBrowser(const std::string& url) {
  auto panel = std::dynamic_pointer_cast<CatalogBrowserPanel>(
      PanelManager::getInstance().catalogBrowserPanel());
  if (!panel) {
    if (!Settings::stage) return;
    panel = std::make_shared<CatalogBrowserPanel>();
    Settings::stage->addChild(panel);
  }
  if (!panel->parent() && Settings::stage) Settings::stage->addChild(panel);
  PanelManager::getInstance().bringToTop(panel.get());
  // close() is the counterpart that brings the controls back.
  PanelManager::getInstance().hideControlPanel();
  panel->setVisible(true);
  if (url.empty())
    panel->showCatalogs();
  else
    panel->showFeed(url);
}

void CatalogBrowserPanel::onAdded() {
  // The click's target may be a part inside a button or a row, so the search goes up through the
  // parents. Buttons are looked for first and end the handler, so pressing one doesn't also select
  // a row.
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) {
    const auto* target = dynamic_cast<const DisplayObject*>(e.target());
    for (const DisplayObject* t = target; t; t = t->parent())
      if (const auto* b = dynamic_cast<const BasicButton*>(t)) return press(b->label());
    if (const int row = rowOf(target); row >= 0) show(_list.tap(row));
  });
  // The row test keeps a double click on a button or the title from opening anything. open()
  // itself works on the selected row, not on the one under the pointer.
  on<MouseEvent>(MouseEvent::DOUBLE_CLICK, [this](MouseEvent& e) {
    if (rowOf(dynamic_cast<const DisplayObject*>(e.target())) >= 0) open();
  });
  on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [this](MouseEvent& e) { show(_list.wheel(e.delta)); });
  doubleClickEnabled = true;
  OpdsLibrary& library = OpdsLibrary::getInstance();
  // The listeners below stay registered after the panel is gone. The weak pointer expires with the
  // panel, and it is tested first so that no member is touched after that.
  std::weak_ptr<bool> alive = _alive;
  // A feed that arrives after the user has returned to the start list must not replace it, hence
  // the test of the mode.
  library.addEventListener(OpdsLibrary::FEED_LOADED, [this, alive](Event&) {
    if (!alive.expired() && _feedMode) listFeed();
  });
  // A comic opened from here takes the screen once its first page is shown.
  auto leave = [this, alive](Event&) {
    if (!alive.expired() && visible() && _feedMode) close();
  };
  FileManager::getInstance().addEventListener(FileManager::PAGE_LOADED, leave);
  FileManager::getInstance().addEventListener(FileManager::FILE_LOADED, leave);
  PanelManager::getInstance().setCatalogBrowserPanel(self());
  resize();
}

// build() only adds children, so the old ones go first. The rows and the mode live outside the
// display objects and outlast the rebuild.
void CatalogBrowserPanel::resize() {
  const bool shown = visible();
  removeChildren();
  build();
  setVisible(shown);
}

// The title takes one unit u at the top and the buttons two at the bottom; the list gets the rest.
// At scale 1 on a stage 800 high, u is 48 and the list 656, which holds 13 rows, each stretched to
// 50.
void CatalogBrowserPanel::build() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double w = st->stageWidth(), h = st->stageHeight();
  const double u = 48 * Settings::scale;
  _buttons.clear();
  _rowLabels.clear();
  graphics().clear();
  graphics().beginFill(0x000000);
  graphics().drawRect(0, 0, w, h);
  graphics().endFill();

  _title = make<BasicNameLabel>(_titleText, w, u);
  addChild(_title);
  _listTop = u;
  const double listH = h - 3 * u;
  // At least one row even on a very low stage, because the row height is divided by this number.
  _list.setRowsPerPage(std::max(1, int(std::floor(listH / u))));
  const int rows = _list.rowsPerPage();
  const double rowH = std::floor(listH / rows);
  for (int i = 0; i < rows; ++i) {
    auto r = make<BasicLabel>("", w, rowH);
    r->setPosition(0, _listTop + i * rowH);
    addChild(r);
    _rowLabels.push_back(r);
  }
  // The selected entry's thumbnail stands at the right of the list, over the rows' empty ends.
  _coverBox = 4 * u;
  _cover = make<Bitmap>(nullptr, true);
  // Clicks on the picture have to reach the rows beneath it.
  _cover->mouseEnabled = false;
  addChild(_cover);
  const double bw = w / 6;
  for (int line = 0; line < 2; ++line)
    for (int i = 0; i < 6; ++i) {
      // Each button is 2 smaller than its cell and set in by 1, which leaves a gap of 2 between
      // neighbours. On a stage 800 high with u at 48 the two rows start at 705 and 753.
      auto b = make<BasicButton>(line == 0 ? NAV_ROW[i] : ACTION_ROW[i], bw - 2, u - 2);
      b->setPosition(i * bw + 1, h - (2 - line) * u + 1);
      addChild(b);
      _buttons.push_back(b);
    }
  fillRows();
}

void CatalogBrowserPanel::showCatalogs() {
  _feedMode = false;
  listCatalogs();
}

void CatalogBrowserPanel::showFeed(const std::string& url) {
  _feedMode = true;
  // Kept so that TRUST can ask for the same address again.
  _asked = url;
  _titleText = url;
  if (_title) _title->setText(_titleText);
  // The rows are emptied before the request goes out, so that a row of the former list can't be
  // opened while the new feed is on its way.
  show(_list.setEntries({}));
  TransportController::getInstance().dispatch(Command::browseCatalog(url));
}

void CatalogBrowserPanel::listCatalogs() {
  std::vector<Row> rows;
  rows.push_back({Row::Kind::OurServer,
                  "our server: " + TransportController::getInstance().serverAddress(), 0});
  const auto catalogs = OpdsCatalogs::list();
  // The index counts the saved catalogs, not the rows. Our server stands first, so catalog 1 is
  // found in row 2.
  for (std::size_t i = 0; i < catalogs.size(); ++i) {
    const auto& c = catalogs[i];
    rows.push_back({Row::Kind::Catalog, c.title + (c.user.empty() ? "" : "  (" + c.user + ")"),
                    int(i), STREAM_COLOR});
  }
  rows.push_back({Row::Kind::Add, ADD_ROW, 0, OTHER_COLOR});
  _titleText = CATALOGS_TITLE;
  if (_title) _title->setText(_titleText);
  show(_list.setEntries(std::move(rows)));
}

// Facets first, as folders of their own, then the entries, then a row for the next page.
void CatalogBrowserPanel::listFeed() {
  const OpdsFeed& feed = OpdsLibrary::getInstance().feed();
  std::vector<Row> rows;
  // Facets and entries are each numbered from 0 in their own list, and the row's kind says which
  // list is meant. With two facets, the first entry is in row 2 but has index 0.
  for (std::size_t i = 0; i < feed.facets.size(); ++i) {
    const OpdsLink& f = feed.facets[i];
    rows.push_back({Row::Kind::Facet,
                    "▸ " + (f.facetGroup.empty() ? "" : f.facetGroup + ": ") + f.title +
                        (f.activeFacet ? "  ✓" : ""),
                    int(i), FOLDER_COLOR});
  }
  for (std::size_t i = 0; i < feed.entries.size(); ++i) {
    const OpdsEntry& e = feed.entries[i];
    const OpdsEntry::Kind kind = e.kind();
    rows.push_back({Row::Kind::Entry, (kind == OpdsEntry::Kind::Navigation ? "▸ " : "") + e.title,
                    int(i), colorOf(kind)});
  }
  if (!feed.nextHref.empty()) rows.push_back({Row::Kind::More, MORE_ROW, 0, OTHER_COLOR});
  // A feed without a title is headed by its address.
  _titleText = feed.title.empty() ? OpdsLibrary::getInstance().url() : feed.title;
  if (_title) _title->setText(_titleText);
  // More of the same feed keeps the place in it.
  const int keep = _list.selectedIndex();
  // The page and the selection are read before setEntries() replaces the rows. From page 2, two
  // steps down lead back to it. What those steps return is dropped, so both flags are set by hand
  // to make show() redraw the rows and the highlight.
  const int page = _list.page();
  auto change = _list.setEntries(std::move(rows));
  if (keep > 0 && keep < int(_list.entries().size()) && page > 0) {
    for (int p = 0; p < page; ++p) _list.step(ListPaging::Step::PageDown);
    change.page = change.selection = true;
  }
  show(change);
}

// Changes to the list come through here to reach the screen. The rows are refilled only for a new
// page, but the highlight is cleared on every label, as the one that had it before is not
// remembered.
void CatalogBrowserPanel::show(ListPaging::Change change) {
  if (change.page) fillRows();
  if (change.selection) {
    for (auto& r : _rowLabels) r->deselected();
    const int row = _list.selectedRow();
    if (row < int(_rowLabels.size())) _rowLabels[std::size_t(row)]->selected();
  }
  if (change.page || change.selection) showCover();
}

void CatalogBrowserPanel::showCover() {
  if (!_cover) return;
  // The old picture goes at once, so it doesn't stand beside another entry while the new one
  // loads, or when the new one has none.
  _cover->setBitmapData(nullptr);
  const Row* row = selected();
  if (!_feedMode || !row || row->kind != Row::Kind::Entry) return;
  const auto& entries = OpdsLibrary::getInstance().feed().entries;
  // The row may come from an earlier feed than the one now loaded, so its index is checked against
  // the current entries.
  if (row->index >= int(entries.size())) return;
  const OpdsLink* thumb = entries[std::size_t(row->index)].thumbnail();
  if (!thumb) return;
  std::weak_ptr<bool> alive = _alive;
  const int index = row->index;
  // The picture may come after the panel has gone or the selection has moved on. It is shown only
  // if the same entry index is still selected, and a picture without width or height is dropped
  // before the divisions below.
  OpdsLibrary::getInstance().thumbnail(thumb->href, [this, alive, index](BitmapDataPtr image) {
    if (alive.expired() || !_cover || !image || image->width() <= 0 || image->height() <= 0) return;
    const Row* now = selected();
    if (!now || now->kind != Row::Kind::Entry || now->index != index) return;
    // The smaller ratio fits the whole picture into the box. With a box of 192, a picture of 300 x
    // 400 is scaled by 0.48 to 144 x 192, and on a stage 1200 wide its left edge is at 1048.
    const double s = std::min(_coverBox / image->width(), _coverBox / image->height());
    _cover->setBitmapData(image);
    _cover->setScale(s);
    Stage* st = stage() ? stage() : Settings::stage;
    const double w = st ? st->stageWidth() : 0;
    _cover->setPosition(w - image->width() * s - 8, _listTop + 4);
  });
}

// Each label is blanked before its entry is looked up, so the labels after the last entry don't
// keep the text of the page before.
void CatalogBrowserPanel::fillRows() {
  for (std::size_t i = 0; i < _rowLabels.size(); ++i) {
    auto& r = _rowLabels[i];
    r->setText("");
    r->setTextColor(0xFFFFFF);
    r->setColorSelected(0xFFFFFF);
    const Row* row = _list.at(int(i));
    if (!row) continue;
    r->setText(row->text);
    r->setTextColor(row->color);
  }
}

void CatalogBrowserPanel::selectRow(int row) { show(_list.select(row)); }

const CatalogBrowserPanel::Row* CatalogBrowserPanel::selected() const { return _list.selected(); }

// Gives the label's place on the visible page, not in the whole list, or -1 for a target outside
// the rows.
int CatalogBrowserPanel::rowOf(const DisplayObject* target) const {
  for (const DisplayObject* t = target; t; t = t->parent())
    for (std::size_t i = 0; i < _rowLabels.size(); ++i)
      if (_rowLabels[i].get() == t) return int(i);
  return -1;
}

void CatalogBrowserPanel::press(const std::string& label) {
  TransportController& transport = TransportController::getInstance();
  // The moving buttons are recognised by ListPaging, and the names below are tried only when it
  // doesn't know the label. Moving onto the last row of an unfinished feed fetches more without
  // OPEN, but not while the library is busy, so repeated presses don't pile up requests.
  if (const auto step = ListPaging::stepOf(label)) {
    show(_list.step(*step));
    // At the end of what has arrived, the feed's next page is asked for.
    if (_feedMode && selected() && selected()->kind == Row::Kind::More &&
        !OpdsLibrary::getInstance().busy())
      transport.dispatch(Command::moreCatalog());
  } else if (label == "OPEN") {
    open();
  } else if (label == "UP") {
    back();
  } else if (label == "CANCEL") {
    close();
  } else if (label == "SEARCH") {
    // A search is sent only from a feed; the start list ignores the button.
    if (!_feedMode) return;
    TextPrompt::ask("Search", "Search the catalog for:", "", [](const std::string& terms) {
      if (!terms.empty())
        TransportController::getInstance().dispatch(Command::searchCatalog(terms));
    });
  } else if (label == "ADD") {
    add();
  } else if (label == "RENAME" || label == "REMOVE") {
    const Row* row = selected();
    if (_feedMode || !row || row->kind != Row::Kind::Catalog) return;
    // Copied out of the row, because listCatalogs() replaces the rows and the rename prompt
    // answers through a callback that needs the index by itself.
    const int index = row->index;
    if (label == "REMOVE") {
      OpdsCatalogs::remove(index);
      // The catalogs after the removed one move up by one, so the indexes held in the rows are
      // renewed at once.
      listCatalogs();
      return;
    }
    TextPrompt::ask("Rename", "The catalog's name:", OpdsCatalogs::list()[std::size_t(index)].title,
                    [this, index](const std::string& title) {
                      // An empty answer keeps the old name.
                      if (!title.empty() && OpdsCatalogs::rename(index, title)) listCatalogs();
                    });
  } else if (label == "TRUST") {
    // Only the certificate just refused, for its host alone.
    if (OpdsLibrary::getInstance().trustRefusedCertificate() && !_asked.empty()) showFeed(_asked);
  }
}

// What opening means depends on the row's kind. Only a catalog row goes through showFeed(), which
// clears the list first; the facet, entry and next-page rows send their command and leave the rows
// standing until a new feed is listed.
void CatalogBrowserPanel::open() {
  const Row* row = selected();
  if (!row) return;
  TransportController& transport = TransportController::getInstance();
  switch (row->kind) {
    case Row::Kind::OurServer:
      // The remote library takes its place, the controls still hidden behind both.
      setVisible(false);
      transport.dispatch(Command::showRemoteBrowser());
      return;
    case Row::Kind::Catalog: {
      // The list is read afresh, so the index is checked before use.
      const auto catalogs = OpdsCatalogs::list();
      if (row->index < int(catalogs.size())) showFeed(catalogs[std::size_t(row->index)].url);
      return;
    }
    case Row::Kind::Add:
      add();
      return;
    case Row::Kind::Facet: {
      const auto& facets = OpdsLibrary::getInstance().feed().facets;
      if (row->index < int(facets.size()))
        transport.dispatch(Command::browseCatalog(facets[std::size_t(row->index)].href, true));
      return;
    }
    case Row::Kind::Entry:
      transport.dispatch(Command::openCatalogEntry("", row->index));
      return;
    case Row::Kind::More:
      transport.dispatch(Command::moreCatalog());
      return;
  }
}

// Goes up one level: first within the library's own history, and when that has nowhere to go, to
// the start list. There UP does nothing.
void CatalogBrowserPanel::back() {
  if (!_feedMode) return;
  if (OpdsLibrary::getInstance().back()) return;
  showCatalogs();
}

// The address, then a user name (none for a catalog without login), then its password.
void CatalogBrowserPanel::add() {
  if (_feedMode) return;
  TextPrompt::ask("Add a catalog", "The catalog's address (http:// or https://):", "https://",
                  [this](const std::string& url) {
                    // Each prompt is opened from the answer to the one before, so the earlier
                    // answers are captured by value to outlast their callbacks.
                    TextPrompt::ask("Add a catalog", "User name (empty: none):", "",
                                    [this, url](const std::string& user) {
                                      // The shared last step for catalogs with and without a
                                      // login. A refusal shows its error, and the list is rebuilt
                                      // in either case.
                                      auto keep = [this, url, user](const std::string& password) {
                                        std::string error;
                                        if (!OpdsCatalogs::add({"", url, user}, password, error))
                                          PanelManager::getInstance().showAlert(error);
                                        listCatalogs();
                                      };
                                      if (user.empty())
                                        keep("");
                                      else
                                        TextPrompt::askSecret("Add a catalog", "Password:", keep);
                                    });
                  });
}

// A page event and a file event can both ask to close. The first hides the panel, and the test
// makes the second do nothing, so the controls are not brought up again.
void CatalogBrowserPanel::close() {
  if (!visible()) return;
  setVisible(false);
  auto& panels = PanelManager::getInstance();
  panels.showControlPanel();
  // Either control panel may be missing or of another type; the cast then gives null and it is
  // skipped.
  for (const auto& panel : {panels.controlPanel(), panels.controlPanelV()})
    if (auto* controls = dynamic_cast<ControlPanelBase*>(panel.get())) controls->onFileEvent();
}

}  // namespace paxu
