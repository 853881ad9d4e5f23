/*
 * Shows the folders and archives of a remote server, or the history of those read from it, as
 * pages of rows, and asks the transport to enter or stream the selected one. Input moves _list,
 * which answers whether the page, the selection or both changed; show() then refills the rows and
 * takes the selection. Requests leave as commands, and showList() takes a listing and the folder
 * it belongs to. _historyMode decides how a row is read: as a name inside _directoryText, or as
 * the record at the same index in _records.
 */
#include "panel/FileBrowserRemotePanel.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "config/Settings.h"
#include "managers/Command.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "managers/SocketController.h"
#include "managers/TransportController.h"
#include "myUI/BasicIconButton.h"
#include "myUI/BasicLabel.h"
#include "myUI/BasicNameLabel.h"
#include "myUI/CompoEvent.h"
#include "myUI/SliderV2.h"
#include "panel/ControlPanelBase.h"
#include "panel/FileBrowserPanel.h"
#include "panel/RemoteAlertPanel.h"
#include "panel/RemoteIcons.h"
#include "panel/ServerAddressPrompt.h"
#include "panel/WaitingPanel.h"
#include "platform/Diagnostics.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
double nowMs() {
  using namespace std::chrono;
  // A steady clock, so a change of the system time cannot lengthen or shorten a measured press.
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
// button() returns a reference, so a label without a button needs an object that outlives the
// call.
const std::shared_ptr<BasicIconButton> NO_BUTTON;
}  // namespace

FileBrowserRemotePanel::FileBrowserRemotePanel() {
  RemoteIcons::load();
  // The layout needs a stage, so the setup waits for it. The listener removes itself first: being
  // added to the stage again must not register the handlers a second time.
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    onAdded();
  });
}

FileBrowserRemotePanel::~FileBrowserRemotePanel() {
  // The file manager's listener captures a bare this and would be called on a dead panel if it
  // stayed registered. The id is zero when the panel never reached a stage.
  if (_pageLoaded)
    FileManager::getInstance().removeEventListener(FileManager::PAGE_LOADED, _pageLoaded);
}

void FileBrowserRemotePanel::install() {
  WaitingPanel::install();
  SocketController::setAlertHandler([](const std::string& text) { RemoteAlertPanel::show(text); });
  TransportController::setRemoteBrowserOpener([] { showRemoteBrowser(); });
  // The local library's NET button opens this browser, connected anew when it is shown again.
  FileBrowserPanel::setRemoteLibrary(
      {[]() -> std::shared_ptr<DisplayObject> {
         // The panel registers itself with the panel manager in onAdded(), so the manager can be
         // asked for it only after the command has been dispatched.
         TransportController::getInstance().dispatch(Command::showRemoteBrowser());
         return PanelManager::getInstance().fileBrowserRemotePanel();
       },
       [](DisplayObject& browser) {
         if (auto* remote = dynamic_cast<FileBrowserRemotePanel*>(&browser)) remote->press("NET");
       }});
}

void FileBrowserRemotePanel::showRemoteBrowser() {
  auto existing = std::dynamic_pointer_cast<FileBrowserRemotePanel>(
      PanelManager::getInstance().fileBrowserRemotePanel());
  if (!existing) {
    // Without a stage nothing is built: the panel would never be added, and so never connect or
    // register.
    if (!Settings::stage) return;
    auto p = std::make_shared<FileBrowserRemotePanel>();
    Settings::stage->addChild(p);  // connects when added
    // onAdded() ends up hiding the panel, so it is made visible only after addChild().
    p->setVisible(true);
    return;
  }
  if (!existing->parent() && Settings::stage) Settings::stage->addChild(existing);
  PanelManager::getInstance().bringToTop(existing.get());
  // The same path as the button: it connects again, leaves the history and makes the panel
  // visible.
  existing->press("NET");
}

// Gone, it gives the page back its controls, which the library hid while it was in front.
void FileBrowserRemotePanel::close() {
  // PAGE_LOADED calls this for pages loaded while the browser is already hidden too; those must
  // not bring the page controls up.
  if (!visible()) return;
  setVisible(false);
  auto& panels = PanelManager::getInstance();
  auto library = panels.fileBrowserPanel();
  // With the local library still showing behind, the controls stay hidden.
  if (library && library->visible()) return;
  panels.showControlPanel();
  for (const auto& panel : {panels.controlPanel(), panels.controlPanelV()})
    if (auto* controls = dynamic_cast<ControlPanelBase*>(panel.get())) controls->onFileEvent();
}

void FileBrowserRemotePanel::onAdded() {
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onClick(e); });
  on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) {
    auto* b = dynamic_cast<const BasicIconButton*>(e.target());
    // Remembers when NET went down, for onClick() to measure the press. A press that starts
    // elsewhere stores -1, so an old time cannot count as a long press.
    _netDownAt = b && b->label() == "NET" ? nowMs() : -1;
  });
  on<MouseEvent>(MouseEvent::DOUBLE_CLICK, [this](MouseEvent& e) {
    const int row = rowOf(dynamic_cast<const DisplayObject*>(e.target()));
    if (row >= 0) doubleTapRow(row);
  });
  on<MouseEvent>(MouseEvent::RIGHT_CLICK, [this](MouseEvent& e) {
    // The target may be a part inside the button, so its parents are tried as well. Once an
    // address has been given, NET is pressed to connect with it.
    for (auto* t = dynamic_cast<const DisplayObject*>(e.target()); t; t = t->parent())
      if (auto* b = dynamic_cast<const BasicIconButton*>(t); b && b->label() == "NET")
        return ServerAddressPrompt::ask([this](const std::string&) { press("NET"); });
  });
  on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [this](MouseEvent& e) { wheel(e.delta); });
  on<TransformGestureEvent>(TransformGestureEvent::GESTURE_SWIPE, [this](TransformGestureEvent& e) {
    // A purely horizontal swipe has offsetY 0 and does not move the list.
    if (e.offsetY != 0) swipe(e.offsetY);
  });
  doubleClickEnabled = true;
  _list.select(0);
  _pageLoaded = FileManager::getInstance().addEventListener(FileManager::PAGE_LOADED,
                                                            [this](Event&) { close(); });
  PanelManager::getInstance().setFileBrowserRemotePanel(self());
  // Set before init() asks for a list, since fillRows() and folderOf() read its first character to
  // tell folders and cut paths.
  _separator = SocketController::SEPARATOR;
  // Hidden before resize(), which keeps the visibility it finds; whoever opens the panel shows it
  // afterwards.
  setVisible(false);
  resize();
  init();
}

namespace {
std::pair<std::string, int> storedServer() {
  std::string host;
  std::uint16_t port = remote::DEFAULT_PORT;
  // An address that does not parse gives an empty host and port 0, not the default port that the
  // variable starts with.
  if (!remote::parseServerAddress(ServerAddressPrompt::current(), host, port)) return {{}, 0};
  return {host, port};
}
}  // namespace

std::string FileBrowserRemotePanel::serverHost() const { return storedServer().first; }
int FileBrowserRemotePanel::serverPort() const { return storedServer().second; }

void FileBrowserRemotePanel::init() {
  TransportController::getInstance().dispatch(Command::connectRemote());
  // The rows of a server's listing are names in a folder, so the history reading of them has to be
  // off.
  _historyMode = false;
}

void FileBrowserRemotePanel::showList(const std::string& directory,
                                      std::vector<std::string> names) {
  // Set before show(), because fillRows() builds the row paths as directory plus name. The
  // directory therefore has to end with the separator.
  _directoryText = directory;
  if (_directory) _directory->setText(_directoryText);
  show(_list.setEntries(std::move(names)));
}

const std::string& FileBrowserRemotePanel::directoryText() const { return _directoryText; }

const std::shared_ptr<BasicIconButton>& FileBrowserRemotePanel::button(
    const std::string& label) const {
  for (const auto& b : _buttons)
    if (b->label() == label) return b;
  return NO_BUTTON;
}

// --- layout ----------------------------------------------------------------------------------

void FileBrowserRemotePanel::resize() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  // The children are thrown away and built anew for the new size, so row, button and slider
  // pointers taken before this call are no longer the ones on screen.
  const bool shown = visible();
  setPosition(0, 0);
  removeChildren();
  build();
  setVisible(shown);
}

void FileBrowserRemotePanel::build() {
  Stage* st = stage() ? stage() : Settings::stage;
  const double w = st->stageWidth(), h = st->stageHeight();
  const double u = 48 * Settings::scale;
  _buttons.clear();
  _rowLabels.clear();
  graphics().clear();
  graphics().beginFill(0x000000);
  graphics().drawRect(0, 0, w, h);
  graphics().endFill();

  const bool landscape = Settings::isLandscape;
  // Portrait gives four units to the directory line, the location buttons and the two button rows
  // at the bottom; landscape gives up only the directory line, its buttons standing in side
  // columns two units wide.
  _listHeight = landscape ? h - u : h - 4 * u;
  // The selected row stays if the new page has it; the rows stay empty until a new list
  // arrives or the reader pages.
  _list.setRowsPerPage(int(std::floor(_listHeight / u)));
  _list.rowsCleared();
  // Read back from the list, so that the labels match the count it pages by. In portrait at scale
  // 1 and height 800 the list is 800 - 192 = 608 high: 12 rows of floor(608 / 12) = 50, with 8
  // left over below.
  const int rows = _list.rowsPerPage();
  const double rowH = std::floor(_listHeight / rows);
  const double colW = landscape ? 2 * u : 0;
  const double listX = colW;
  const double listW = w - 2 * colW;
  _listTop = landscape ? u : 2 * u;

  _directory = make<BasicNameLabel>(_directoryText, listW, u);
  _directory->setPosition(listX, 0);
  addChild(_directory);

  using namespace RemoteIcons;
  if (!landscape) {
    const double bw4 = w / 4, bw5 = w / 5, bw2 = w / 2;
    // NET has its two icons in the opposite order to the other three; putting them in line would
    // exchange its pictures. The landscape table does the same.
    const std::pair<IconAsset, IconAsset> loc[] = {{LocalIcon, _LocalIcon},
                                                   {FolderHistory, _FolderHistory},
                                                   {FileHistory, _FileHistory},
                                                   {_LanIcon, LanIcon}};
    const char* locLabels[] = {"LOCAL", "PREVDIR", "LOG", "NET"};
    for (int i = 0; i < 4; ++i) {
      auto b = make<BasicIconButton>(loc[i].first, loc[i].second, locLabels[i], bw4, u, true);
      b->setPosition(i * bw4, u);
      addChild(b);
      _buttons.push_back(b);
    }
    const std::pair<IconAsset, IconAsset> nav[] = {{FileUpDir, _FileUpDir},
                                                   {ListUp2, _ListUp2},
                                                   {FileUpList, _FileUpList},
                                                   {FileDownList, _FileDownList},
                                                   {ListDown2, _ListDown2}};
    const char* navLabels[] = {"UP", "LISTUP", "PREV", "NEXT", "LISTDOWN"};
    for (int i = 0; i < 5; ++i) {
      auto b = make<BasicIconButton>(nav[i].first, nav[i].second, navLabels[i], bw5, u, true);
      b->setPosition(i * bw5, h - 2 * u);
      addChild(b);
      _buttons.push_back(b);
    }
    const std::pair<IconAsset, IconAsset> bottom[] = {{FileClose, _FileClose},
                                                      {FileOpen, _FileOpen}};
    const char* bottomLabels[] = {"CANCEL", "OPEN"};
    for (int i = 0; i < 2; ++i) {
      auto b =
          make<BasicIconButton>(bottom[i].first, bottom[i].second, bottomLabels[i], bw2, u, true);
      b->setPosition(i * bw2, h - u);
      addChild(b);
      _buttons.push_back(b);
    }
  } else {
    const std::pair<IconAsset, IconAsset> left[] = {{LocalIcon, _LocalIcon},
                                                    {FolderHistory, _FolderHistory},
                                                    {FileHistory, _FileHistory},
                                                    {_LanIcon, LanIcon},
                                                    {FileClose, _FileClose}};
    const char* leftLabels[] = {"LOCAL", "PREVDIR", "LOG", "NET", "CANCEL"};
    const double lh = h / 5;
    for (int i = 0; i < 5; ++i) {
      auto b = make<BasicIconButton>(left[i].first, left[i].second, leftLabels[i], colW, lh, false);
      b->setIconScale(1);
      b->setPosition(0, i * lh);
      addChild(b);
      _buttons.push_back(b);
    }
    const std::pair<IconAsset, IconAsset> right[] = {
        {FileUpDir, _FileUpDir}, {ListUp2, _ListUp2},           {ListDown2, _ListDown2},
        {FileOpen, _FileOpen},   {FileDownList, _FileDownList}, {FileUpList, _FileUpList}};
    const char* rightLabels[] = {"UP", "LISTUP", "LISTDOWN", "OPEN", "NEXT", "PREV"};
    const double rh = h / 6;
    for (int i = 0; i < 6; ++i) {
      auto b =
          make<BasicIconButton>(right[i].first, right[i].second, rightLabels[i], colW, rh, false);
      b->setIconScale(1);
      b->setPosition(w - colW, i * rh);
      addChild(b);
      _buttons.push_back(b);
    }
  }

  for (int i = 0; i < rows; ++i) {
    // One unit narrower than the list, which leaves the strip on its right for the slider.
    auto row = make<BasicLabel>("", listW - u, rowH);
    row->setPosition(listX, _listTop + i * rowH);
    row->index = std::uint32_t(i);
    row->doubleClickEnabled = true;
    addChild(row);
    _rowLabels.push_back(row);
  }
  _slider = make<SliderV2>();
  // The range is 0 to 100 because the list gives the thumb's place as a percentage.
  _slider->init({.width = u, .height = _listHeight, .min = 0, .max = 100, .init = 0});
  _slider->setPosition(listX + listW - u, _listTop);
  _slider->on<CompoEvent>(CompoEvent::CHANGE,
                          [this](CompoEvent& e) { sliderChanged(e.intValue()); });
  addChild(_slider);
}

// --- the list --------------------------------------------------------------------------------

void FileBrowserRemotePanel::show(ListPaging::Change change) {
  // The page goes first: takeSelection() reads the text and path that fillRows() writes into the
  // labels.
  if (change.page) fillRows();
  if (change.selection) takeSelection();
}

void FileBrowserRemotePanel::fillRows() {
  for (std::size_t i = 0; i < _rowLabels.size(); ++i) {
    auto& r = _rowLabels[i];
    // Rows are emptied before the entry is looked up, so those past the end of a short last page
    // do not keep the previous page's text, icon or path.
    r->setText("");
    r->removeIcon();
    r->filePath.clear();
    r->setTextColor(0xFFFFFF);
    r->setColorSelected(0xFFFFFF);
    r->index = std::uint32_t(i);
    const std::string* name = _list.at(int(i));
    if (!name) continue;
    r->setText(*name);
    if (_historyMode) {
      // The row's place in the whole list, not on the page. It also finds the record, as
      // showHistory() fills names and _records in step.
      const std::size_t k = std::size_t(_list.indexAt(int(i)));
      r->filePath = k < _records.size() ? _records[k].filePath() : "";
      r->setIcon(RemoteIcons::ZipFileIcon);
      r->setTextColor(HISTORY_COLOR);
    } else {
      r->filePath = _directoryText + *name;
      // A folder is known only by the separator at the end of its name: with "/", "manga/" is a
      // folder and "a.zip" an archive.
      const bool folder = !name->empty() && name->back() == _separator[0];
      r->setIcon(folder ? RemoteIcons::FolderCloseIcon : RemoteIcons::ZipFileIcon);
      r->setTextColor(folder ? 0xFFFFFF : ARCHIVE_COLOR);
    }
  }
  if (!_slider) return;
  const ListPaging::Thumb thumb = _list.thumb(_listHeight, 48 * Settings::scale);
  _slider->setThumbHeight(thumb.length);
  _slider->setTumbPos(thumb.percent);
}

std::string FileBrowserRemotePanel::folderOf(const std::string& path) const {
  std::string s = path;
  // One closing separator is dropped so that a folder yields its parent, not itself. With "/",
  // "/a/b/" becomes "/a/b" and gives "/a/"; "/a/b.zip" also gives "/a/". "/" and a bare name give
  // an empty string.
  if (!s.empty() && s.back() == _separator[0]) s.pop_back();
  const std::size_t cut = s.rfind(_separator[0]);
  return cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
}

void FileBrowserRemotePanel::selectRow(int row) { show(_list.select(row)); }

// The selected row lit; its entry, if it shows one, becomes the selection.
void FileBrowserRemotePanel::takeSelection() {
  const int row = _list.selectedRow();
  // Before the first build there are no labels to light.
  if (row >= int(_rowLabels.size())) return;
  for (auto& r : _rowLabels) r->deselected();
  auto& r = _rowLabels[std::size_t(row)];
  r->selected();
  // An empty row can be lit, but clearing the name keeps open() from acting on the entry selected
  // before.
  if (!_list.at(row)) {
    _selectedName.clear();
    return;
  }
  _selectedName = r->text();
  // In the history this replaces the title with the record's own folder, so that open() can join
  // folder and name back into its path: "/a/" and "b.zip" for "/a/b.zip". In a folder listing it
  // gives the same directory again.
  _directoryText = folderOf(r->filePath);
  if (_directory) _directory->setText(_directoryText);
  if (_historyMode) {
    const std::size_t k = std::size_t(_list.selectedIndex());
    if (k < _records.size()) {
      _recordPage = _records[k].page();
      // Record pages count from 0 and the note from 1: page 11 reads "P.12".
      _pageNote = "P." + std::to_string(_recordPage + 1);
    }
  }
}

int FileBrowserRemotePanel::rowOf(const DisplayObject* target) const {
  // A hit on something inside a row counts as that row; a null target, or one outside the rows,
  // gives -1.
  for (const DisplayObject* t = target; t; t = t->parent())
    for (std::size_t i = 0; i < _rowLabels.size(); ++i)
      if (_rowLabels[i].get() == t) return int(i);
  return -1;
}

void FileBrowserRemotePanel::wheel(int delta) { show(_list.wheel(delta)); }

void FileBrowserRemotePanel::swipe(int offsetY) { show(_list.swipe(offsetY)); }

void FileBrowserRemotePanel::sliderChanged(int value) { show(_list.slide(value)); }

void FileBrowserRemotePanel::doubleTapRow(int row) {
  // The row is only checked for an entry; what opens is the current selection. Its name is empty
  // after up(), so a double tap cannot open an old name while the parent's list is awaited.
  if (!_list.showsEntry(row) || _selectedName.empty()) return;
  open();
}

// --- buttons ---------------------------------------------------------------------------------

void FileBrowserRemotePanel::onClick(MouseEvent& e) {
  const auto* target = dynamic_cast<const DisplayObject*>(e.target());
  for (const DisplayObject* t = target; t; t = t->parent()) {
    if (const auto* b = dynamic_cast<const BasicIconButton*>(t)) {
      // A NET press held for LONG_PRESS_MS or more asks for the server address instead of
      // connecting at once. The start time is then cleared, so it serves one click only.
      const bool held =
          b->label() == "NET" && _netDownAt >= 0 && nowMs() - _netDownAt >= LONG_PRESS_MS;
      _netDownAt = -1;
      if (held) {
        ServerAddressPrompt::ask([this](const std::string&) { press("NET"); });
        return;
      }
      press(b->label());
      return;
    }
  }
  // Reached only when no button was found between the target and the root.
  if (const int row = rowOf(target); row >= 0) show(_list.tap(row));
}

void FileBrowserRemotePanel::press(const std::string& label) {
  if (const auto step = ListPaging::stepOf(label)) {
    show(_list.step(*step));
  } else if (label == "UP") {
    up();
  } else if (label == "PREVDIR") {
  } else if (label == "LOG") {
    showHistory();
  } else if (label == "LOCAL") {
    Settings::location = "local";
    TransportController::getInstance().transport(TransportController::FILE);
    // Hidden directly, not through close(), which could bring the page controls back.
    setVisible(false);
    _historyMode = false;
  } else if (label == "NET") {
    init();
    setVisible(true);
    _historyMode = false;
  } else if (label == "OPEN") {
    // Taken again from the selected row, because up() clears the name while leaving the rows as
    // they are.
    takeSelection();
    open();
  } else if (label == "CANCEL") {
    SocketController::cancelAllWaiting();  // a stream being opened is not waited for any more
    close();
  }
}

void FileBrowserRemotePanel::up() {
  // No folder is known yet, so there is no parent to ask for.
  if (_directoryText.empty()) return;
  TransportController::getInstance().dispatch(Command::listRemote(folderOf(_directoryText)));
  _selectedName.clear();
}

void FileBrowserRemotePanel::showHistory() {
  _historyMode = true;
  Settings::location = "net";
  // An unreadable history leaves the list as it was.
  const auto list = TransportController::getInstance().historyList("net");
  if (!list) return;
  _records.clear();
  std::vector<std::string> names;
  for (const History& h : *list) {
    // A record without a path is left out of both names and _records; dropping it from one alone
    // would shift the following rows onto the wrong records.
    if (h.filePath().empty()) continue;
    const std::size_t cut = h.filePath().rfind(_separator[0]);
    names.push_back(cut == std::string::npos ? h.filePath() : h.filePath().substr(cut + 1));
    _records.push_back(h);
  }
  // Set before show(), as takeSelection() may replace it at once with the folder of the selected
  // record.
  _directoryText = NET_HISTORY_TITLE;
  if (_directory) _directory->setText(_directoryText);
  show(_list.setEntries(std::move(names)));
}

void FileBrowserRemotePanel::open() {
  if (_selectedName.empty()) return;
  const std::string path = _directoryText + _selectedName;
  for (auto& r : _rowLabels) r->deselected();
  auto& transport = TransportController::getInstance();
  // A folder is entered: the server answers its path with its list.
  if (!_historyMode && _selectedName.back() == _separator[0])
    return transport.dispatch(Command::listRemote(path));
  // An archive is streamed from its remembered page, or the page of the record chosen.
  transport.dispatch(Command::openRemote(path, _historyMode ? _recordPage : -1));
}

}  // namespace paxu
