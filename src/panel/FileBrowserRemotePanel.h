#pragma once
// The remote library: the companion server's folders and archives a page of rows at a time,
// walked folder by folder and opened as page streams; a second view lists the archives opened
// from the server before, from the "net" history.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "managers/History.h"
#include "managers/LibraryView.h"
#include "managers/PagedList.h"
#include "managers/PanelInterface.h"
#include "managers/RemoteLibrary.h"
#include "myUI/Icons.h"
#include "platform/DisplayObject.h"

namespace paxu {

class BasicIconButton;
class BasicLabel;
class BasicNameLabel;
class SliderV2;

class FileBrowserRemotePanel : public Sprite,
                               public PanelInterface,
                               public BrowserView,
                               public RemoteLibraryView {
 public:
  static constexpr const char* NET_HISTORY_TITLE = "----- NET HISTORY -------";
  static constexpr std::uint32_t ARCHIVE_COLOR = 0x00FF00;
  static constexpr std::uint32_t HISTORY_COLOR = 0x00FFFF;
  // Holding NET this long asks for the server address instead.
  static constexpr double LONG_PRESS_MS = 600;

  FileBrowserRemotePanel();
  ~FileBrowserRemotePanel() override;
  std::string className() const override { return "FileBrowserRemotePanel"; }
  std::string ToString() const { return "My name is FileBrowserRemotePanel !"; }

  void init();
  void resize() override;

  // The button actions, by their labels: UP, PREVDIR, LOG, LOCAL, NET, OPEN, CANCEL, LISTUP,
  // LISTDOWN, PREV, NEXT.
  void press(const std::string& label);
  // The keys reach the buttons by their labels, as the local library's do.
  void libraryAction(const std::string& label) override { press(label); }
  void selectRow(int row);
  void wheel(int delta);
  void swipe(int offsetY);
  void sliderChanged(int value);
  void doubleTapRow(int row);

  // The server the next connect contacts, from the stored setting.
  std::string serverHost() const;
  int serverPort() const;

  const std::string& directoryText() const;
  const std::string& selectedName() const { return _selectedName; }
  const PagedList<std::string>& list() const { return _list; }
  const std::vector<std::string>& entries() const { return _list.entries(); }
  int page() const { return _list.page(); }
  int rowsPerPage() const { return _list.rowsPerPage(); }
  int selectedRow() const { return _list.selectedRow(); }
  int pageCount() const { return _list.pageCount(); }
  bool historyMode() const { return _historyMode; }
  int selectedRecordPage() const { return _recordPage; }
  const std::string& pageNote() const { return _pageNote; }
  const std::vector<std::shared_ptr<BasicLabel>>& rows() const { return _rowLabels; }
  const std::shared_ptr<BasicIconButton>& button(const std::string& label) const;
  const std::shared_ptr<SliderV2>& slider() const { return _slider; }

  // Registers the panel maker for the ShowRemoteBrowser command, the waiting overlay and the
  // alerts of the protocol client.
  static void install();
  // Makes the panel once, adds it to the stage and shows it connected (the NET action).
  static void showRemoteBrowser();

 private:
  void close();
  void onAdded();
  void build();
  void showList(const std::string& directory, std::vector<std::string> names) override;
  void show(ListPaging::Change change);
  void fillRows();
  void takeSelection();
  void onClick(MouseEvent& e);
  void showHistory();
  void open();
  void up();
  int rowOf(const DisplayObject* target) const;
  std::string folderOf(const std::string& path) const;

  std::string _separator = "/";
  PagedList<std::string> _list;
  std::vector<History> _records;
  std::shared_ptr<BasicNameLabel> _directory;
  std::string _directoryText;
  std::string _selectedName;
  std::string _pageNote;
  bool _historyMode = false;
  int _recordPage = 0;
  double _listTop = 0, _listHeight = 0;
  std::vector<std::shared_ptr<BasicLabel>> _rowLabels;
  std::vector<std::shared_ptr<BasicIconButton>> _buttons;
  std::shared_ptr<SliderV2> _slider;
  double _netDownAt = -1;
  ListenerId _added = 0, _pageLoaded = 0;
};

}  // namespace paxu
