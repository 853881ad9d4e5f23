#pragma once
// The library: walks the folders of this machine a page of rows at a time, or lists the
// recently read local files, and opens an archive or an image through the file manager. It is
// also the way into the remote library (the NET button), when one is plugged in.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "managers/Bookmark.h"
#include "managers/History.h"
#include "managers/LibraryView.h"
#include "managers/PagedList.h"
#include "managers/PanelInterface.h"
#include "myUI/BasicIconButton.h"
#include "myUI/BasicLabel.h"
#include "myUI/BasicNameLabel.h"
#include "myUI/SliderV2.h"
#include "platform/DisplayObject.h"
#include "platform/Timer.h"

namespace paxu {

class FileBrowserPanel : public Sprite, public PanelInterface, public LibraryView {
 public:
  // The history write modes of the file manager.
  static constexpr const char* UPDATE = "update";
  static constexpr const char* INSERT = "insert";
  static constexpr const char* REPLACE = "replace";

  // Button labels.
  static constexpr const char* UP = "UP";
  static constexpr const char* LISTUP = "LISTUP";
  static constexpr const char* LISTDOWN = "LISTDOWN";
  static constexpr const char* PREV = "PREV";
  static constexpr const char* NEXT = "NEXT";
  static constexpr const char* OPEN = "OPEN";
  static constexpr const char* CANCEL = "CANCEL";
  static constexpr const char* LOCAL = "LOCAL";
  static constexpr const char* SD = "SD";
  static constexpr const char* PREVDIR = "PREVDIR";
  static constexpr const char* LOG = "LOG";
  static constexpr const char* NET = "NET";
  static constexpr const char* DIRECTORY = "DIRECTORY";
  // The bookmarks list (its key K), and the removal of the bookmark selected there (Delete).
  static constexpr const char* BOOKMARKS = "BOOKMARKS";
  static constexpr const char* REMOVE = "REMOVE";
  static constexpr const char* BOOKMARKS_CAPTION = "------ Bookmarks ------";

  static constexpr const char* RECENT_CAPTION = "------ Recent Manga Files ------";
  static constexpr const char* FOLDER_TITLE = "対象ディレクトリの選択";
  static constexpr std::uint32_t SELECTED_BACKGROUND = 0xFF9933;

  // How the remote library plugs in: make builds the remote browser (hidden, connecting);
  // reconnect refreshes one that exists. Without make there is no NET button.
  struct RemoteLibrary {
    std::function<std::shared_ptr<DisplayObject>()> make;
    std::function<void(DisplayObject& browser)> reconnect;
  };
  static void setRemoteLibrary(RemoteLibrary hook);

  enum class EntryKind { Folder, Archive, Image, Other, Recent };
  struct Entry {
    std::string path;  // native path, the file system's own bytes
    std::string name;  // readable text of the last component
    EntryKind kind = EntryKind::Other;
  };
  // How a file shows and whether it opens, by existence and extension.
  static EntryKind kindOf(const std::string& path, bool isFolder);

  FileBrowserPanel();
  ~FileBrowserPanel() override;
  std::string className() const override { return "FileBrowserPanel"; }
  std::string ToString() const { return "My name is FileBrowserPanel !"; }

  void resize() override;
  void showLibrary(const std::string& folder) override;
  void libraryAction(const std::string& label) override { act(label); }

  // The panel's one handler of button labels.
  void act(const std::string& label);
  // The inputs on the list, as the gestures deliver them.
  void tapRow(int row);
  void doubleTapRow(int row);
  void wheel(int delta);
  void swipe(int offsetY);
  void slide(int value);

  // What the panel shows and holds.
  const PagedList<Entry>& list() const { return _list; }
  int rowsPerPage() const { return _list.rowsPerPage(); }
  int page() const { return _list.page(); }
  int pageCount() const { return _list.pageCount(); }
  int selectedRow() const { return _list.selectedRow(); }
  const std::string& selectedPath() const { return _selectedPath; }
  const std::string& selectedName() const { return _selectedName; }
  int selectedRecordPage() const { return _selectedRecordPage; }
  bool recentMode() const { return _recentMode; }
  // The recent-files view shows the bookmarks instead: one row each, "name  P.12  note  date".
  bool bookmarksMode() const { return _recentMode && _bookmarksMode; }
  const std::vector<Bookmark>& bookmarks() const { return _bookmarks; }
  const std::string& storageLocation() const { return _storageLocation; }
  const std::string& currentFolder() const { return _currentFolder; }
  const std::vector<std::string>& backStack() const { return _backStack; }
  const std::vector<Entry>& entries() const { return _list.entries(); }
  // Whether a listing has been asked for and not answered yet.
  bool listing() const { return _listing; }
  bool hasList() const { return _list.hasList(); }
  bool opening() const { return _openTimer && _openTimer->running(); }
  const std::vector<std::shared_ptr<BasicLabel>>& rows() const { return _rows; }
  const std::vector<std::shared_ptr<BasicIconButton>>& buttons() const { return _buttons; }
  std::shared_ptr<BasicIconButton> button(const std::string& label) const;
  const std::shared_ptr<SliderV2>& slider() const { return _slider; }
  const std::shared_ptr<BasicNameLabel>& directoryLabel() const { return _directoryLabel; }
  const std::shared_ptr<BasicNameLabel>& pageNote() const { return _pageNote; }
  double listHeight() const { return _listHeight; }
  const std::shared_ptr<DisplayObject>& remoteBrowser() const { return _remote; }

  // Where SD lists: the first removable-media folder there is, else the home folder.
  static std::string removableMediaFolder();

 private:
  void init();
  void chooseStartFolder();
  void build();
  void buildPortrait(double w, double h, double u);
  void buildLandscape(double w, double h, double u);
  void addRows(double x, double y, double w, double listH, double u);
  std::shared_ptr<BasicIconButton> addButton(const std::string& label, double x, double y, double w,
                                             double h, bool isHorizontal, bool isLocation);
  void lightLocation(const std::string& label);

  void makeList(int selectAfter);
  void listFolder(const std::string& folder, int selectAfter);
  void listRecent(int selectAfter);
  void listBookmarks(int selectAfter);
  void showBookmarks();
  void removeSelectedBookmark();
  void showRemote();
  void show(ListPaging::Change change);
  void fillRows();
  void paintRow(BasicLabel& row, const Entry& e);
  void takeSelection();
  void clearHighlights();

  void onClick(MouseEvent& e);
  void onDoubleClick(MouseEvent& e);
  int rowOf(EventDispatcher* target) const;
  bool inSlider(EventDispatcher* target) const;

  void goUp();
  void goPrevDir();
  void goHome(const std::string& location, const std::string& folder);
  void showLog();
  void pushInto(const std::string& folder);
  void openSelected();
  void openFile(const std::string& path);
  void onOpenTick();
  void chooseDirectory();

  std::vector<History> readLocalHistory(bool& ok);
  std::string existingFolderOrHome(const std::string& folder) const;

  std::string _currentFolder;
  std::vector<std::string> _backStack;
  PagedList<Entry> _list;
  std::vector<History> _records;
  std::string _selectedPath, _selectedName;
  int _selectedRecordPage = 0;
  bool _recentMode = false;
  bool _bookmarksMode = false;
  std::vector<Bookmark> _bookmarks;
  int _openPage = -1;  // where the next file opened opens: its remembered page when negative
  int _openAt = -1;    // where the file being opened opens
  std::string _storageLocation = PREVDIR;
  bool _listing = false;
  unsigned _listGeneration = 0;
  double _listHeight = 0;

  std::vector<std::shared_ptr<BasicLabel>> _rows;
  std::vector<std::shared_ptr<BasicIconButton>> _buttons;
  std::vector<std::shared_ptr<BasicIconButton>> _locationButtons;
  std::shared_ptr<SliderV2> _slider;
  std::shared_ptr<BasicNameLabel> _directoryLabel;
  // Kept for the selection, not shown: the selected name and the record's page note.
  std::shared_ptr<BasicNameLabel> _nameLabel, _pageNote;
  std::shared_ptr<DisplayObject> _remote;
  std::unique_ptr<Timer> _openTimer;
  std::string _openPath;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  ListenerId _addedListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
