/*
 * Lets the reader browse folders, recent files and bookmarks and pick one to open. Callers set the
 * mode, the location and the current folder, then call makeList, which picks the source and hands
 * its entries to _list. Taps, wheel, swipes, slider and paging buttons also go through _list, and
 * show turns the change it reports into repainted rows and a new selection. Folders are listed on
 * a worker, with _listGeneration marking the latest request. Opening a file hides the panel and
 * runs a short timer before the open command is sent.
 */
#include "panel/FileBrowserPanel.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "config/Settings.h"
#include "managers/LoadingProgress.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "myUI/CompoEvent.h"
#include "panel/AlertPanel.h"
#include "platform/Diagnostics.h"
#include "platform/FileDialog.h"
#include "platform/FolderListing.h"
#include "platform/Stage.h"

namespace paxu {

namespace {

constexpr char SEPARATOR = '/';
// Ten ticks of 33 ms hold a file back for about a third of a second before it opens.
constexpr int OPEN_TICKS = 10;
constexpr double OPEN_TICK_MS = 33;

// One hook serves every panel, and the local static makes it ready on first use. While its make
// function is empty, the layouts leave out the NET button and act ignores that label.
FileBrowserPanel::RemoteLibrary& remoteLibrary() {
  static FileBrowserPanel::RemoteLibrary hook;
  return hook;
}

struct ButtonFace {
  const char* label;
  const char* icon;
};

// These are base icon names; addButton derives the second face by putting an underscore in front.
const ButtonFace FACES[] = {
    {FileBrowserPanel::UP, "FileUpDir"},
    {FileBrowserPanel::LISTUP, "ListUp2"},
    {FileBrowserPanel::LISTDOWN, "ListDown2"},
    {FileBrowserPanel::PREV, "FileUpList"},
    {FileBrowserPanel::NEXT, "FileDownList"},
    {FileBrowserPanel::OPEN, "FileOpen"},
    {FileBrowserPanel::CANCEL, "FileClose"},
    {FileBrowserPanel::LOCAL, "LocalIcon"},
    {FileBrowserPanel::SD, "SDcardIcon"},
    {FileBrowserPanel::PREVDIR, "FolderHistory"},
    {FileBrowserPanel::LOG, "FileHistory"},
    {FileBrowserPanel::NET, "LanIcon"},
    {FileBrowserPanel::DIRECTORY, "DirectoryIcon"},
};

std::string iconOf(const std::string& label) {
  for (const auto& f : FACES)
    if (label == f.label) return f.icon;
  return {};
}

// Whether the name's extension (after the last dot of the last component) is ext, any case.
bool hasExtension(const std::string& path, std::string_view ext) {
  // Searching for dot and slash together keeps a dot in a folder name from counting: in
  // "a.b/readme" the last match is the slash, so there is no extension.
  const std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.' || path.size() - dot - 1 != ext.size())
    return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    char c = path[dot + 1 + i];
    // Only the path's letters are raised to upper case, so ext has to be given in capitals.
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != ext[i]) return false;
  }
  return true;
}

// The path up to and including its last separator.
std::string folderPart(const std::string& path) {
  // "/home/a/b" gives "/home/a/", and a bare name without a slash gives an empty string.
  std::size_t slash = path.find_last_of(SEPARATOR);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A folder path without a trailing separator, the root excepted.
std::string normalFolder(std::string path) {
  while (path.size() > 1 && path.back() == SEPARATOR) path.pop_back();
  // goUp relies on this trimming: the folder part of "/home/a/" is "/home/a/" itself, so an
  // untrimmed path would never climb.
  return path;
}

}  // namespace

void FileBrowserPanel::setRemoteLibrary(RemoteLibrary hook) { remoteLibrary() = std::move(hook); }

// The folder test comes first, so a folder named "x.zip" is entered and not opened as an archive.
// Files of kind Other are still listed, but openFile refuses them.
FileBrowserPanel::EntryKind FileBrowserPanel::kindOf(const std::string& path, bool isFolder) {
  if (isFolder) return EntryKind::Folder;
  for (std::string_view ext : {"ZIP", "CBZ", "CBR", "RAR", "CB7", "7Z", "CBT", "TAR", "PDF"})
    if (hasExtension(path, ext)) return EntryKind::Archive;
  for (std::string_view ext : {"PNG", "GIF", "JPG", "JPEG"})
    if (hasExtension(path, ext)) return EntryKind::Image;
  return EntryKind::Other;
}

std::string FileBrowserPanel::removableMediaFolder() {
  const char* user = std::getenv("USER");
  std::vector<std::string> candidates;
  // The user's own mount folders are tried before the shared /media, and the home folder is the
  // answer when none of them exists.
  if (user && *user) {
    candidates.push_back(std::string("/media/") + user);
    candidates.push_back(std::string("/run/media/") + user);
  }
  candidates.push_back("/media");
  for (const auto& c : candidates)
    if (FolderListing::isFolder(c)) return c;
  return FolderListing::homeFolder();
}

FileBrowserPanel::FileBrowserPanel() {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

// The callbacks in listFolder and chooseDirectory hold _alive weakly and give up once it has
// expired, so a late answer does not touch a destroyed panel.
FileBrowserPanel::~FileBrowserPanel() { *_alive = false; }

// --- start -----------------------------------------------------------------------------------

void FileBrowserPanel::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setFileBrowserPanel(self());
  _recentMode = false;
  _list.select(0);
  _storageLocation = PREVDIR;
  _backStack.clear();
  // Made here and not in build, because takeSelection writes to both without a null check.
  _nameLabel = make<BasicNameLabel>();
  _pageNote = make<BasicNameLabel>();
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onClick(e); });
  on<MouseEvent>(MouseEvent::DOUBLE_CLICK, [this](MouseEvent& e) { onDoubleClick(e); });
  on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [this](MouseEvent& e) { wheel(e.delta); });
  on<TransformGestureEvent>(TransformGestureEvent::GESTURE_SWIPE, [this](TransformGestureEvent& e) {
    // A drag on the slider already moves the list; taken as a swipe as well, it would move it
    // twice.
    if (!inSlider(e.target())) swipe(e.offsetY);
  });
  chooseStartFolder();
}

void FileBrowserPanel::chooseStartFolder() {
  // Home stands unless the front history record names a folder on this machine. Whichever server a
  // record with a folder names, the location ends up as "local".
  _currentFolder = FolderListing::homeFolder();
  const auto list = TransportController::getInstance().historyList("");
  if (!list) return;
  const History record = list->empty() ? History(0) : list->front();
  if (record.directory().empty()) {
    Diagnostics::trace("履歴データがありません\n" + record.toString());
    return;
  }
  Settings::location = record.server();
  if (record.server() == "local")
    _currentFolder = normalFolder(record.directory());
  else
    Settings::location = "local";
}

// --- the view --------------------------------------------------------------------------------

void FileBrowserPanel::resize() {
  Stage* st = stage() ? stage() : Settings::stage;
  // Before init the name label does not exist, and building the list could reach takeSelection,
  // which writes to it.
  if (!st || !_initialised) return;
  setPosition(0, 0);
  // Hidden, it has nothing to lay out: it is shown only through showLibrary, which builds it
  // (and lists its folder) for the stage as it is then. So a start does neither.
  if (!visible()) return;
  build();
}

// Asked for, the library shows this machine's folders, even after a visit to the remote one.
void FileBrowserPanel::showLibrary(const std::string& folder) {
  Settings::location = "local";
  if (!folder.empty()) {
    _currentFolder = normalFolder(folder);
    _recentMode = false;
    Settings::location = "local";
    lightLocation(PREVDIR);
    _storageLocation = PREVDIR;
    _list.select(0);
  }
  // Has an effect only on a visible panel, since resize returns early for a hidden one. Without a
  // folder argument the list mode and current folder stay as they were.
  resize();
}

void FileBrowserPanel::build() {
  Stage* st = stage() ? stage() : Settings::stage;
  const double w = st->stageWidth();
  const double h = st->stageHeight() - Settings::AdHeight();
  const double u = 48 * Settings::scale;
  removeChildren();
  graphics().clear();
  graphics().beginFill(0x000000);
  graphics().drawRect(0, 0, w, h);
  graphics().endFill();
  // removeChildren takes the old widgets off the panel, but these vectors hold them too, and
  // rowOf, button and lightLocation would go on finding them.
  _rows.clear();
  _buttons.clear();
  _locationButtons.clear();
  if (Settings::isLandscape)
    buildLandscape(w, h, u);
  else
    buildPortrait(w, h, u);
  // The buttons are new, so the lit location has to be set again from the remembered label.
  lightLocation(_storageLocation);
  // The rows were made for the new page length, which keeps the selected row if it has it.
  const int keep = _list.selectedRow();
  // Lit at once, because a folder's entries arrive later from the worker. The bounds check covers
  // a layout with fewer rows than before.
  if (keep < int(_rows.size())) _rows[std::size_t(keep)]->selected();
  makeList(keep);
}

void FileBrowserPanel::buildPortrait(double w, double h, double u) {
  // Four strips of height u surround the list: the folder name, the locations, the navigation and
  // the bottom pair. With h = 800 and u = 48 the list gets 608. The lower bound of u keeps room
  // for one row on a very short stage.
  const double listH = std::max(u, h - 4 * u);
  _directoryLabel = make<BasicNameLabel>("", w, u);
  addChild(_directoryLabel);
  std::vector<std::string> location = {LOCAL, SD, PREVDIR, LOG, DIRECTORY};
  if (remoteLibrary().make) location.push_back(NET);
  const double lw = w / double(location.size());
  for (std::size_t i = 0; i < location.size(); ++i) {
    // DIRECTORY opens a dialog and NET leaves for another panel, so neither stays lit as the
    // current location.
    const bool isLocation = location[i] != DIRECTORY && location[i] != NET;
    addButton(location[i], lw * double(i), u, lw, u, true, isLocation);
  }
  addRows(0, 2 * u, w, listH, u);
  const char* nav[] = {UP, LISTUP, PREV, NEXT, LISTDOWN};
  for (int i = 0; i < 5; ++i) addButton(nav[i], w / 5 * i, 2 * u + listH, w / 5, u, true, false);
  addButton(CANCEL, 0, 3 * u + listH, w / 2, u, true, false);
  addButton(OPEN, w / 2, 3 * u + listH, w / 2, u, true, false);
}

void FileBrowserPanel::buildLandscape(double w, double h, double u) {
  // Only the folder name takes height from the list here; the buttons stand in side columns of 2 *
  // u each. With h = 480 and u = 48 the list gets 432, which is nine rows.
  const double listH = std::max(u, h - u);
  const double column = 2 * u;
  std::vector<std::string> left = {LOCAL, SD, PREVDIR, LOG, DIRECTORY};
  if (remoteLibrary().make) left.push_back(NET);
  left.push_back(CANCEL);
  // The buttons share the full height: six of them without NET, seven with it.
  const double lh = h / double(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    const bool isLocation = left[i] != DIRECTORY && left[i] != NET;
    addButton(left[i], 0, lh * double(i), column, lh, false, isLocation)->setIconScale(1);
  }
  const double listW = w - 2 * column;
  _directoryLabel = make<BasicNameLabel>("", listW, u);
  _directoryLabel->setPosition(column, 0);
  addChild(_directoryLabel);
  addRows(column, u, listW, listH, u);
  const char* right[] = {UP, LISTUP, LISTDOWN, OPEN, NEXT, PREV};
  const double rh = h / 6;
  for (int i = 0; i < 6; ++i)
    addButton(right[i], w - column, rh * i, column, rh, false, false)->setIconScale(1);
}

void FileBrowserPanel::addRows(double x, double y, double w, double listH, double u) {
  _listHeight = listH;
  // A list height of 608 with u = 48 gives 12 rows, each then stretched to 50. Both layouts pass
  // at least u, so the count is at least 1 and the division below is not by zero.
  _list.setRowsPerPage(int(std::floor(listH / u)));
  _list.rowsCleared();
  const int rows = _list.rowsPerPage();
  const double rowH = std::floor(listH / rows);
  // The strip of width u on the right is left free for the slider.
  const double rowW = std::max(u, w - u);
  for (int i = 0; i < rows; ++i) {
    auto row = make<BasicLabel>("", rowW, rowH);
    row->setPosition(x, y + rowH * i);
    row->index = std::uint32_t(i);
    addChild(row);
    _rows.push_back(row);
  }
  _slider = make<SliderV2>();
  // The slider works in percent, matching the thumb position that fillRows writes to it.
  _slider->init({.width = u, .height = listH, .min = 0, .max = 100, .init = 0});
  _slider->setPosition(x + w - u, y);
  _slider->on<CompoEvent>(CompoEvent::CHANGE, [this](CompoEvent& e) { slide(e.intValue()); });
  addChild(_slider);
}

std::shared_ptr<BasicIconButton> FileBrowserPanel::addButton(const std::string& label, double x,
                                                             double y, double w, double h,
                                                             bool isHorizontal, bool isLocation) {
  const std::string icon = iconOf(label);
  auto b = make<BasicIconButton>(IconAsset{icon}, IconAsset{"_" + icon}, label, w, h, isHorizontal);
  b->setPosition(x, y);
  // In landscape CANCEL joins the toggle group as well. No lightLocation call in this class names
  // it, so each of them switches it off.
  if (isLocation || (!isHorizontal && label == CANCEL)) {
    b->setToggleMode(true);
    _locationButtons.push_back(b);
  }
  addChild(b);
  _buttons.push_back(b);
  return b;
}

// Null for a button the current layout leaves out, such as NET without a remote library.
std::shared_ptr<BasicIconButton> FileBrowserPanel::button(const std::string& label) const {
  for (const auto& b : _buttons)
    if (b->label() == label) return b;
  return nullptr;
}

// At most one location stays lit; a label outside the group switches them all off.
void FileBrowserPanel::lightLocation(const std::string& label) {
  for (const auto& b : _locationButtons) {
    if (b->label() == label)
      b->toggleOn();
    else
      b->toggleOff();
  }
}

// --- making the list -------------------------------------------------------------------------

std::string FileBrowserPanel::existingFolderOrHome(const std::string& folder) const {
  return FolderListing::isFolder(folder) ? folder : FolderListing::homeFolder();
}

// Reads the location, the modes and the current folder, so callers set those first. _bookmarksMode
// counts only while _recentMode is on, which is why leaving for a folder clears _recentMode alone.
// selectAfter is a row on the page, not an index into the whole list.
void FileBrowserPanel::makeList(int selectAfter) {
  if (Settings::location == "net" && remoteLibrary().make) {
    showRemote();
    return;
  }
  if (_directoryLabel) _directoryLabel->setText(FolderListing::displayName(_currentFolder));
  if (_recentMode && _bookmarksMode)
    listBookmarks(selectAfter);
  else if (_recentMode)
    listRecent(selectAfter);
  else
    listFolder(existingFolderOrHome(_currentFolder), selectAfter);
}

std::vector<History> FileBrowserPanel::readLocalHistory(bool& ok) {
  auto list = TransportController::getInstance().historyList("local");
  // Keeps a history that could not be read apart from one that is empty.
  ok = list.has_value();
  return ok ? std::move(*list) : std::vector<History>{};
}

void FileBrowserPanel::listRecent(int selectAfter) {
  // Makes any folder listing still running out of date; its answer would otherwise replace the
  // recent files when it arrives.
  ++_listGeneration;
  _listing = false;
  bool ok = false;
  std::vector<History> records = readLocalHistory(ok);
  if (!ok) return;
  _records = std::move(records);
  std::vector<Entry> entries;
  for (const History& r : _records)
    if (!r.filePath().empty())
      entries.push_back({r.filePath(),
                         FolderListing::displayName(FolderListing::lastComponent(r.filePath())),
                         EntryKind::Recent});
  if (_directoryLabel) _directoryLabel->setText(RECENT_CAPTION);
  show(_list.setEntries(std::move(entries), selectAfter));
}

void FileBrowserPanel::listBookmarks(int selectAfter) {
  ++_listGeneration;
  _listing = false;
  auto stored = TransportController::getInstance().bookmarks();
  // Bookmarks that cannot be read show as an empty list, whereas listRecent keeps its old entries
  // when its read fails.
  _bookmarks = stored ? std::move(*stored) : std::vector<Bookmark>{};
  _records.clear();
  std::vector<Entry> entries;
  for (const Bookmark& b : _bookmarks) {
    // A record built from the bookmark gives takeSelection its page and supplies the date text.
    // One record and one entry are added per bookmark, so the same index fits all three lists.
    History r(0, b.filePath, b.server, "", b.filename, 0, b.page, b.date);
    std::string text =
        (b.filename.empty() ? FolderListing::displayName(FolderListing::lastComponent(b.filePath))
                            : b.filename) +
        "  P." + std::to_string(b.page + 1);
    if (!b.note.empty()) text += "  " + b.note;
    text += "  " + r.dateText();
    _records.push_back(std::move(r));
    entries.push_back({b.filePath, text, EntryKind::Recent});
  }
  if (_directoryLabel) _directoryLabel->setText(BOOKMARKS_CAPTION);
  show(_list.setEntries(std::move(entries), selectAfter));
}

void FileBrowserPanel::showBookmarks() {
  lightLocation(LOG);
  _storageLocation = LOG;
  // Needed along with _bookmarksMode, which makeList looks at only in recent mode.
  _recentMode = true;
  _bookmarksMode = true;
  Settings::location = "local";
  makeList(0);
}

void FileBrowserPanel::removeSelectedBookmark() {
  if (!bookmarksMode()) return;
  // The index in the list is also the index in _bookmarks and the one passed to removeBookmark,
  // since listBookmarks leaves none out.
  const int k = _list.selectedIndex();
  if (k < 0 || k >= int(_bookmarks.size())) return;
  TransportController::getInstance().removeBookmark(k);
  // _bookmarks still has its old size here, so size - 2 is the last index after the removal. With
  // three bookmarks and row 2 selected, row 1 is chosen next; with a single one the result is held
  // at 0.
  makeList(std::min(_list.selectedRow(), std::max(0, int(_bookmarks.size()) - 2)));
}

// The listing runs on a worker, so a folder of any size leaves the window responsive; only the
// answer to the last request is shown.
void FileBrowserPanel::listFolder(const std::string& folder, int selectAfter) {
  // Each request takes a new number. If requests 5 and 6 overlap, the answer to 5 finds the
  // counter at 6 and is dropped, whichever finishes first.
  const unsigned generation = ++_listGeneration;
  _listing = true;
  std::weak_ptr<bool> alive = _alive;
  // The entries are made on the worker too; the event thread only takes them over.
  auto made = std::make_shared<std::optional<std::vector<Entry>>>();
  // The first function works only on its own copies and the shared result and does not capture
  // this. The second one touches the panel.
  FolderListing::runOnWorker(
      [folder, made] {
        auto listed = FolderListing::list(folder);
        // Leaves the result unset, which the answer below reports as a failure. An empty folder is
        // different: it yields an empty vector and shows a blank list.
        if (!listed) return;
        std::vector<Entry> entries;
        entries.reserve(listed->size());
        for (auto& f : *listed) {
          // Worked out before the next line moves the path away.
          const EntryKind kind = kindOf(f.path, f.isFolder);
          entries.push_back({std::move(f.path), std::move(f.name), kind});
        }
        *made = std::move(entries);
      },
      [this, alive, generation, selectAfter, folder, made] {
        // The alive test has to come first, because _listGeneration is itself a member of the
        // panel.
        if (alive.expired() || generation != _listGeneration) return;
        _listing = false;
        if (!*made) {
          Diagnostics::failure("folder not listed: " + FolderListing::displayName(folder));
          return;
        }
        show(_list.setEntries(std::move(**made), selectAfter));
      });
}

void FileBrowserPanel::showRemote() {
  auto& hook = remoteLibrary();
  // The remote panel is made once and kept. On later visits it reconnects only if it is still
  // visible.
  if (!_remote) {
    _remote = hook.make();
    if (_remote) {
      DisplayObjectContainer* top =
          stage() ? static_cast<DisplayObjectContainer*>(stage()) : nullptr;
      // The remote panel goes on the stage or this panel's parent, not on this panel, where hiding
      // the library below would hide it too.
      if (!top && parent()) top = parent();
      if (top) top->addChild(_remote);
    }
  } else if (_remote->visible() && hook.reconnect) {
    hook.reconnect(*_remote);
  }
  setVisible(false);
  _recentMode = false;
}

// --- pages and rows --------------------------------------------------------------------------

void FileBrowserPanel::show(ListPaging::Change change) {
  // The rows are filled before the selection is taken, because takeSelection reads the path and
  // text from the row itself.
  if (change.page) fillRows();
  if (change.selection) takeSelection();
}

void FileBrowserPanel::fillRows() {
  for (int i = 0; i < int(_rows.size()); ++i) {
    BasicLabel& row = *_rows[std::size_t(i)];
    // Every row is reset first, so those past the last entry stay blank and keep nothing from the
    // previous page.
    row.setText("");
    row.removeIcon();
    row.setTextColor(0xFFFFFF);
    row.setColorSelected(0xFFFFFF);
    row.filePath.clear();
    row.index = std::uint32_t(i);
    if (const Entry* e = _list.at(i)) paintRow(row, *e);
  }
  if (!_slider) return;
  const ListPaging::Thumb thumb = _list.thumb(_listHeight, 48 * Settings::scale);
  _slider->setThumbHeight(thumb.length);
  _slider->setTumbPos(thumb.percent);
}

void FileBrowserPanel::paintRow(BasicLabel& row, const Entry& e) {
  row.filePath = e.path;
  struct Look {
    const char* icon;
    std::uint32_t color, selected;
  };
  // The starting look is the one for kind Other, which its case leaves unchanged.
  Look look{"FileIcon", 0x888888, 0x000000};
  std::string text = e.name;
  switch (e.kind) {
    case EntryKind::Recent:
      look = {"ZipFileIcon", 0x00FFFF, 0xFFFFFF};
      break;
    case EntryKind::Folder:
      look = {"FolderCloseIcon", 0xFFFFFF, 0xFFFFFF};
      // Folders show a trailing slash, so "Comics" reads "Comics/". The path kept in the row is
      // unaffected.
      text += SEPARATOR;
      break;
    case EntryKind::Archive:
      look = {"ZipFileIcon", 0x00FF00, 0xFFFFFF};
      break;
    case EntryKind::Image:
      look = {"JpegFileIcon", 0x008000, 0xFFFFFF};
      break;
    case EntryKind::Other:
      break;
  }
  row.setText(text);
  row.setIcon(IconAsset{look.icon});
  // A highlighted row keeps its highlight and shows the new colours.
  if (row.isSelected()) {
    row.deselected();
    row.setTextColor(look.color);
    row.setColorSelected(look.selected);
    row.selected();
  } else {
    row.setTextColor(look.color);
    row.setColorSelected(look.selected);
  }
}

void FileBrowserPanel::clearHighlights() {
  for (auto& r : _rows)
    if (r->isSelected()) r->deselected();
}

// The selected row lit; its entry, if it shows one, becomes the selection.
void FileBrowserPanel::takeSelection() {
  const int row = _list.selectedRow();
  // The selected row is remembered apart from the widgets, which may be fewer or not yet built.
  if (row >= int(_rows.size())) return;
  clearHighlights();
  _rows[std::size_t(row)]->selected();
  // A blank row can still be lit. Clearing the name matters, as openSelected in recent mode goes
  // by it to tell that there is nothing to open.
  if (!_list.at(row)) {
    _selectedName.clear();
    _nameLabel->setText("");
    return;
  }
  const BasicLabel& r = *_rows[std::size_t(row)];
  _selectedPath = r.filePath;
  _selectedName = r.text();
  _nameLabel->setText(_selectedName);
  if (_directoryLabel)
    _directoryLabel->setText(FolderListing::displayName(folderPart(_selectedPath)));
  if (_recentMode) {
    const int k = _list.selectedIndex();
    if (k < int(_records.size())) {
      _selectedRecordPage = _records[std::size_t(k)].page();
      // Records count pages from 0 and the note from 1.
      _pageNote->setText("P." + std::to_string(_selectedRecordPage + 1));
    }
  }
}

// --- input -----------------------------------------------------------------------------------

int FileBrowserPanel::rowOf(EventDispatcher* target) const {
  for (int i = 0; i < int(_rows.size()); ++i)
    if (target == static_cast<EventDispatcher*>(_rows[std::size_t(i)].get())) return i;
  return -1;
}

bool FileBrowserPanel::inSlider(EventDispatcher* target) const {
  // Climbs from the target through its parents, so a gesture that starts on a part inside the
  // slider counts as well.
  for (auto* n = dynamic_cast<DisplayObject*>(target); n; n = n->parent())
    if (n == _slider.get()) return true;
  return false;
}

void FileBrowserPanel::onClick(MouseEvent& e) {
  if (int row = rowOf(e.target()); row >= 0) {
    tapRow(row);
    return;
  }
  // The click may land on something inside a button, so this climbs to the nearest one and stops
  // at the panel itself.
  for (auto* n = dynamic_cast<DisplayObject*>(e.target()); n && n != this; n = n->parent())
    if (auto* b = dynamic_cast<BasicIconButton*>(n)) {
      act(b->label());
      return;
    }
}

void FileBrowserPanel::onDoubleClick(MouseEvent& e) {
  if (int row = rowOf(e.target()); row >= 0) doubleTapRow(row);
}

void FileBrowserPanel::tapRow(int row) { show(_list.tap(row)); }

void FileBrowserPanel::doubleTapRow(int row) {
  // A double tap on a blank row does nothing.
  if (!_list.showsEntry(row)) return;
  // Selecting comes first because _selectedPath, used by both branches below, is set in
  // takeSelection.
  show(_list.select(row));
  if (_list.selected()->kind == EntryKind::Folder) {
    pushInto(_selectedPath);
  } else {
    clearHighlights();
    openFile(_selectedPath);
  }
}

void FileBrowserPanel::wheel(int delta) { show(_list.wheel(delta)); }

void FileBrowserPanel::swipe(int offsetY) { show(_list.swipe(offsetY)); }

void FileBrowserPanel::slide(int value) { show(_list.slide(value)); }

void FileBrowserPanel::act(const std::string& label) {
  // Paging labels are tried first, and a label that matches nothing is ignored. BOOKMARKS and
  // REMOVE are accepted although neither layout makes a button for them.
  if (const auto step = ListPaging::stepOf(label)) {
    show(_list.step(*step));
  } else if (label == UP) {
    goUp();
  } else if (label == PREVDIR) {
    goPrevDir();
  } else if (label == LOG) {
    showLog();
  } else if (label == LOCAL) {
    goHome(LOCAL, FolderListing::homeFolder());
  } else if (label == SD) {
    goHome(SD, removableMediaFolder());
  } else if (label == NET) {
    if (!remoteLibrary().make) return;
    _recentMode = false;
    // Set before makeList, which goes to showRemote only for this location.
    Settings::location = "net";
    makeList(0);
    // Shown after makeList, because showRemote looks at the earlier visibility to decide whether
    // to reconnect, and does not itself show a panel made before.
    if (_remote) _remote->setVisible(true);
  } else if (label == OPEN) {
    openSelected();
  } else if (label == CANCEL) {
    setVisible(false);
    PanelManager::getInstance().showControlPanel();
  } else if (label == DIRECTORY) {
    chooseDirectory();
  } else if (label == BOOKMARKS) {
    showBookmarks();
  } else if (label == REMOVE) {
    removeSelectedBookmark();
  }
}

// --- actions ---------------------------------------------------------------------------------

void FileBrowserPanel::goUp() {
  _recentMode = false;
  Settings::location = "local";
  const std::string parentPath = folderPart(_currentFolder);
  if (parentPath.empty() || !FolderListing::isFolder(parentPath)) return;
  // The folder being left is what goPrevDir returns to. From "/home/a/b" the stack gets that path
  // and the current folder becomes "/home/a".
  _backStack.push_back(_currentFolder);
  _currentFolder = normalFolder(parentPath);
  makeList(0);
}

void FileBrowserPanel::goPrevDir() {
  lightLocation(PREVDIR);
  _storageLocation = PREVDIR;
  _recentMode = false;
  Settings::location = "local";
  // The folder left last comes back first. With nothing on the stack, the folder of the latest
  // local file is used if that file still exists; failing that, the current folder stays.
  if (!_backStack.empty()) {
    _currentFolder = _backStack.back();
    _backStack.pop_back();
  } else {
    bool ok = false;
    std::vector<History> local = readLocalHistory(ok);
    if (ok && !local.empty() && !local.front().filePath().empty() &&
        FolderListing::exists(local.front().filePath()))
      _currentFolder = normalFolder(folderPart(local.front().filePath()));
  }
  // The folder may have been deleted or unmounted since it was remembered.
  if (!FolderListing::isFolder(_currentFolder)) _currentFolder = FolderListing::homeFolder();
  makeList(0);
}

void FileBrowserPanel::goHome(const std::string& location, const std::string& folder) {
  lightLocation(location);
  _storageLocation = location;
  _recentMode = false;
  Settings::location = "local";
  // The folder being left is not put on the back stack, so goPrevDir skips it and returns to an
  // earlier one.
  _currentFolder = folder;
  makeList(0);
}

void FileBrowserPanel::showLog() {
  lightLocation(LOG);
  _storageLocation = LOG;
  _recentMode = true;
  // Has to be cleared here, or makeList would show the bookmarks again after a visit to them.
  _bookmarksMode = false;
  Settings::location = "local";
  makeList(0);
}

void FileBrowserPanel::pushInto(const std::string& folder) {
  // The old folder is saved before it is overwritten, so goPrevDir can come back to it.
  _backStack.push_back(_currentFolder);
  _currentFolder = normalFolder(folder);
  _recentMode = false;
  makeList(0);
}

void FileBrowserPanel::openSelected() {
  // Brings _selectedPath and _selectedName into line with the selected row before they are used.
  takeSelection();
  clearHighlights();
  if (_recentMode) {
    if (_selectedName.empty()) return;
    // A bookmark opens at its page; a recent file where it was left.
    if (_bookmarksMode) _openPage = _selectedRecordPage;
    openFile(_selectedPath);
    // openFile has already copied the page into _openAt, so this reset does not affect the file
    // being opened. It keeps the bookmark's page from applying to the next file.
    _openPage = -1;
    return;
  }
  const Entry* selected = _list.selected();
  // The selected row can be blank, as in an empty folder.
  if (!selected) return;
  if (selected->kind == EntryKind::Folder)
    pushInto(_selectedPath);
  else
    openFile(_selectedPath);
}

// A short pause with the indicator cycling before the file manager opens the file, so the
// reader sees the library go and the load begin.
void FileBrowserPanel::openFile(const std::string& path) {
  const bool isFolder = FolderListing::isFolder(path);
  const EntryKind kind = kindOf(path, isFolder);
  const bool opens =
      FolderListing::exists(path) && (kind == EntryKind::Archive || kind == EntryKind::Image);
  // Tested before anything changes, so a recent file since deleted, a folder or an unsupported
  // type brings up the alert and leaves the library open.
  if (!opens) {
    auto alert = make<AlertPanel>();
    addChild(alert);
    return;
  }
  auto& panels = PanelManager::getInstance();
  auto indicator = panels.loadingIndicator();
  if (auto* progress = dynamic_cast<LoadingProgress*>(indicator.get())) progress->progress(10);
  if (indicator) {
    panels.showPanel(indicator.get());
    panels.bringToTop(indicator.get());
  }
  // Opening "/home/a/x.zip" pushes "/home/a", so goPrevDir later returns to the folder of the file
  // just read.
  _backStack.push_back(normalFolder(folderPart(path)));
  ReadingMode::getInstance().setPageMode(true);
  setVisible(false);
  // The controls went away with the library's arrival; the page they serve is coming.
  if (!Settings::isFullscreen || Settings::isControllPanelVisible) panels.showControlPanel();
  // Path and page are copied into members because the timer uses them after this call has returned
  // and the caller's values may have changed.
  _openPath = path;
  _openAt = _openPage;
  _openTimer = std::make_unique<Timer>(OPEN_TICK_MS, OPEN_TICKS);
  _openTimer->addEventListener(TimerEvent::TIMER, [this](Event&) { onOpenTick(); });
  _openTimer->start();
}

void FileBrowserPanel::onOpenTick() {
  const int k = _openTimer->currentCount();
  auto indicator = PanelManager::getInstance().loadingIndicator();
  // Ticks 1 to 9 show 10 to 90, and tick 10 wraps round to 0.
  if (auto* progress = dynamic_cast<LoadingProgress*>(indicator.get()))
    progress->progress(10.0 * (k % 10));
  // Only the last tick goes on to send the open command, so it is sent once per opening.
  if (k < OPEN_TICKS) return;
  _openTimer->stop();
  TransportController::getInstance().dispatch(Command::openPath(_openPath, _openAt));
}

void FileBrowserPanel::chooseDirectory() {
  std::weak_ptr<bool> alive = _alive;
  FileDialog::browse(FileDialog::Kind::Directory, FOLDER_TITLE,
                     [this, alive](const std::string& path) {
                       // An empty path means no folder was chosen, and the list stays as it is.
                       if (alive.expired() || path.empty()) return;
                       _currentFolder = normalFolder(path);
                       _recentMode = false;
                       Settings::location = "local";
                       makeList(0);
                     });
}

}  // namespace paxu
