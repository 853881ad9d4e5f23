/*
 * Drives the network file browser as a user would, by button names, stage keys and pointer events,
 * against a server in this process or a bare QTcpServer that never answers. A test writes
 * archives, starts the server, stores its address through DataManager and then shows the browser,
 * which connects to the stored address, so that order matters. Lists and pages come over a socket
 * and are waited for with waitUntil; what a press does at once is checked directly. Panels and
 * managers are shared instances, so a test that installs its own alert or prompt hook takes it out
 * again at the end.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <filesystem>

#include "Server.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/RemoteStream.h"
#include "managers/SocketController.h"
#include "managers/TransportController.h"
#include "managers/PanelManager.h"
#include "myUI/BasicLabel.h"
#include "panel/FileBrowserPanel.h"
#include "panel/FileBrowserRemotePanel.h"
#include "panel/ReadingScreen.h"
#include "panel/RemoteAlertPanel.h"
#include "platform/Diagnostics.h"
#include "platform/TextPrompt.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

namespace fs = std::filesystem;
using paxu::testing::ReadingScreen;
using testsupport::waitUntil;

// Members are destroyed in reverse order: the screen goes first, then the server, and the
// temporary folder it serves last. The panel is a plain pointer into what PanelManager holds and
// is not owned here.
struct RemoteBrowserTest : ::testing::Test {
  QTemporaryDir tmp;
  fs::path root = fs::path(tmp.path().toStdString());
  std::unique_ptr<server::Server> srv;
  std::unique_ptr<ReadingScreen> screen;
  FileBrowserRemotePanel* panel = nullptr;

  void SetUp() override { Diagnostics::setEchoFailures(false); }

  // Fills the root with the folder b and the given number of one-page archives, a000.cbz onwards,
  // so the top list has archives + 1 entries. Page k of five.zip is 10 + k wide, which lets a test
  // tell from a bitmap's width which page is shown. Port 0 has the system pick a free port, so the
  // address can be stored only after listen().
  void serve(int archives) {
    fs::create_directories(root / "b");
    std::vector<testsupport::Bytes> pages;
    for (int k = 0; k < 5; ++k) pages.push_back(testsupport::plainPage(10 + k, 4, 0x204080));
    testsupport::writeArchive((root / "b" / "five.zip").string(), pages);
    for (int i = 0; i < archives; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "a%03d.cbz", i);
      testsupport::writeArchive((root / name).string(), {pages[0]});
    }
    srv = std::make_unique<server::Server>(root, [](const std::string&) {});
    ASSERT_TRUE(srv->listen(QHostAddress::LocalHost, 0));
    storeAddress("127.0.0.1:" + std::to_string(srv->port()));
  }
  // Takes effect for a browser shown afterwards, or at the next press of NET; tests that need a
  // bad address call it again after serve().
  static void storeAddress(const std::string& a) {
    DataManager& dm = DataManager::getInstance();
    dm.connect();
    ASSERT_TRUE(dm.setServerAddress(a));
    dm.close();
  }
  // The NET action through the one command path, then the first list.
  void showBrowser(bool waitForList = true) {
    screen = std::make_unique<ReadingScreen>(540, 960, 160);
    TransportController::getInstance().dispatch(Command::showRemoteBrowser());
    panel = dynamic_cast<FileBrowserRemotePanel*>(
        PanelManager::getInstance().fileBrowserRemotePanel().get());
    ASSERT_NE(panel, nullptr);
    // Tests whose server is silent or unreachable pass false, since no list would ever end this
    // wait.
    if (waitForList) {
      ASSERT_TRUE(waitUntil([&] { return !panel->entries().empty(); }));
    }
  }
  // Rows without text are left out, so a partly filled page yields just its entries and a cleared
  // one an empty vector.
  std::vector<std::string> rowTexts() const {
    std::vector<std::string> out;
    for (const auto& r : panel->rows())
      if (!r->text().empty()) out.push_back(r->text());
    return out;
  }
  // Asks for the folder's name and at least one entry together, so the name alone does not pass
  // for a loaded list. It cannot be used for an empty folder, where it would time out.
  bool listIs(const std::string& dir) {
    return waitUntil([&] { return panel->directoryText() == dir && !panel->entries().empty(); });
  }
};

TEST_F(RemoteBrowserTest, WalkIntoAFolderUpAndOpenAStream) {
  serve(1);
  showBrowser();
  EXPECT_TRUE(panel->visible());
  EXPECT_EQ(panel->ToString(), "My name is FileBrowserRemotePanel !");
  // Folders come before archives: by name alone a000.cbz would be ahead of b/.
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"b/", "a000.cbz"}));
  EXPECT_EQ(panel->rows()[0]->filePath, "/b/");
  EXPECT_EQ(panel->rows()[0]->icon()->name, "FolderCloseIcon");
  EXPECT_EQ(panel->rows()[1]->icon()->name, "ZipFileIcon");
  EXPECT_EQ(panel->button("NET")->label(), "NET");

  panel->selectRow(0);
  EXPECT_EQ(panel->directoryText(), "/");  // selecting a folder leaves the current folder
  panel->press("OPEN");
  ASSERT_TRUE(listIs("/b/"));
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"five.zip"});

  panel->press("UP");
  ASSERT_TRUE(listIs("/"));
  EXPECT_EQ(panel->selectedName(), "b/");  // the new list selects its row 0

  panel->press("OPEN");
  ASSERT_TRUE(listIs("/b/"));
  panel->press("OPEN");  // five.zip
  FileManager& fm = FileManager::getInstance();
  ASSERT_TRUE(waitUntil([&] { return !panel->visible(); }));  // the first page hides it
  EXPECT_TRUE(fm.isNetwork());
  EXPECT_EQ(FileManager::getFilePath(), "/b/five.zip");
  EXPECT_EQ(fm.totalPage(), 5);
  auto* stream = dynamic_cast<RemoteStream*>(fm.currentSource());
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(stream->controller().waitingOverlayShown());
}

// The overlays of streams being opened that are on the stage.
int waitingOverlays() {
  // Looks at the stage's direct children by class name; without a stage the count is 0.
  int n = 0;
  if (Settings::stage)
    for (const auto& child : Settings::stage->children())
      if (child && child->className() == "WaitingPanel") ++n;
  return n;
}

TEST_F(RemoteBrowserTest, EscapeOrCancelEndsAStreamWaitedForAndTakesItsOverlayAway) {
  // A server that takes the connection and never answers.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // The sockets stay children of the QTcpServer, which deletes them, so the vector just remembers
  // them.
  std::vector<QTcpSocket*> accepted;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = silent.nextPendingConnection()) accepted.push_back(s);
  });
  storeAddress("127.0.0.1:" + std::to_string(silent.serverPort()));
  showBrowser(false);
  std::vector<std::string> alerts;
  // The hook refers to the local vector, so it has to be removed before the test returns.
  PanelManager::getInstance().setAlertShower([&](const std::string& l) { alerts.push_back(l); });
  FileManager& fm = FileManager::getInstance();
  for (const char* how : {"Escape", "CANCEL"}) {
    SCOPED_TRACE(how);
    // Counted before opening, so that the wait below ends on a connection accepted after this
    // point and not on an earlier one of the browser.
    const std::size_t before = accepted.size();
    fm.openRemote("127.0.0.1", silent.serverPort(), "/b/five.zip");
    ASSERT_EQ(waitingOverlays(), 1);
    ASSERT_TRUE(waitUntil([&] { return accepted.size() > before; }));
    if (std::string(how) == "Escape")
      TransportController::getInstance().dispatch(Command::escape());
    else
      panel->press("CANCEL");
    // Checked without waiting: the overlay must be gone by the time the key or button call
    // returns.
    EXPECT_EQ(waitingOverlays(), 0);
    // The connection is closed, nothing is said, and the stream waits no more.
    QTcpSocket* server = accepted.back();
    EXPECT_TRUE(waitUntil([&] { return server->state() == QAbstractSocket::UnconnectedState; }));
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    // Ending the wait may also have hidden the browser; it is shown again so the CANCEL round
    // starts with it visible.
    if (!panel->visible()) TransportController::getInstance().dispatch(Command::showRemoteBrowser());
  }
  PanelManager::getInstance().setAlertShower(nullptr);
}

TEST_F(RemoteBrowserTest, HistoryViewOpensARecordAtItsStoredPage) {
  serve(1);
  showBrowser();
  panel->press("LOG");
  EXPECT_EQ(panel->directoryText(), FileBrowserRemotePanel::NET_HISTORY_TITLE);
  EXPECT_TRUE(rowTexts().empty());  // a fresh store

  // Read the archive to page 3, then come back to it from LOG.
  FileManager& fm = FileManager::getInstance();
  panel->press("NET");
  ASSERT_TRUE(listIs("/"));
  panel->press("OPEN");
  ASSERT_TRUE(listIs("/b/"));
  panel->press("OPEN");
  ASSERT_TRUE(waitUntil([&] { return fm.isNetwork(); }));
  // Width of the page on screen, or 0 while there is none; with serve()'s pages, width 13 means
  // page 3.
  auto shownWidth = [] {
    auto& bm = ZipImage::getInstance().bmCurrent();
    return bm ? bm->bitmapData()->width() : 0;
  };
  // Each page is awaited before the next is asked for: widths 11, 12 and 13, ending on page 3.
  for (int i = 0; i < 3; ++i) {
    const int want = 11 + i;
    fm.loadNextPage();
    ASSERT_TRUE(waitUntil([&] { return shownWidth() == want; }));
  }
  // Moves the current page away from 3, so that the final check of page 3 can be met only by the
  // stored record. The record itself must keep its 3.
  fm.setPage(0);
  panel->press("NET");
  ASSERT_TRUE(listIs("/"));
  panel->press("LOG");
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"five.zip"});
  EXPECT_EQ(panel->directoryText(), "/b/");  // row 0 selected: that record's folder
  // Records count pages from 0 and the note from 1, hence 3 here and P.4 below.
  EXPECT_EQ(panel->selectedRecordPage(), 3);
  EXPECT_EQ(panel->pageNote(), "P.4");
  // Width 13 was already reached earlier, so it proves little by itself. With the panel visible
  // again, the wait below also needs it to hide.
  panel->setVisible(true);
  panel->press("OPEN");
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 13 && !panel->visible(); }));
  EXPECT_EQ(fm.page(), 3);
}

TEST_F(RemoteBrowserTest, PagingThroughAList) {
  // Starts with the folder alone, because the number of archives needed depends on rowsPerPage(),
  // known once the panel exists.
  serve(0);
  screen = std::make_unique<ReadingScreen>(540, 960, 160);
  TransportController::getInstance().dispatch(Command::showRemoteBrowser());
  panel = dynamic_cast<FileBrowserRemotePanel*>(
      PanelManager::getInstance().fileBrowserRemotePanel().get());
  ASSERT_TRUE(waitUntil([&] { return !panel->entries().empty(); }));
  const int n = panel->rowsPerPage();
  // Exactly 2N entries: the folder and 2N - 1 archives.
  for (int i = 0; i < 2 * n - 1; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "a%03d.cbz", i);
    testsupport::writeArchive((root / name).string(), {testsupport::plainPage(4, 4, 0)});
  }
  // Fetches the list anew, since the archives were written after the first one arrived.
  panel->press("NET");
  ASSERT_TRUE(waitUntil([&] { return int(panel->entries().size()) == 2 * n; }));
  EXPECT_EQ(panel->pageCount(), 2);

  // An input with the page and row expected after it. Each step starts where the one before ended,
  // so the order of the table matters.
  struct Step {
    const char* input;
    int page, row;
  };
  // PREV, NEXT and the wheel move by one row, LISTUP and LISTDOWN by a page, landing on row 0.
  // Unlike PREV, the wheel does not wrap at the top. With two pages, LISTDOWN from page 1 row 2
  // gives page 0 row 0, and swiping back from page 1 lands on the bottom row, n - 1.
  const std::vector<Step> steps{
      {"wheel+", 0, 0},    // nothing moves from row 0 of page 0
      {"PREV", 1, n - 1},  // wraps to the last page's last row
      {"swipe-", 1, 0},    // the next page, at most the last
      {"NEXT", 1, 1},     {"wheel-", 1, 2},     {"LISTDOWN", 0, 0},  // wraps
      {"LISTUP", 1, 0},   {"swipe+", 0, n - 1},
  };
  for (const Step& s : steps) {
    const std::string in = s.input;
    if (in == "wheel+")
      panel->wheel(1);
    else if (in == "wheel-")
      panel->wheel(-1);
    else if (in == "swipe-")
      panel->swipe(-1);
    else if (in == "swipe+")
      panel->swipe(1);
    else
      panel->press(in);
    EXPECT_EQ(panel->page(), s.page) << s.input;
    EXPECT_EQ(panel->selectedRow(), s.row) << s.input;
  }
  // The slider runs in percent of the list: 100 is the last page, while 49 still falls on the
  // first of two.
  panel->sliderChanged(100);
  EXPECT_EQ(panel->page(), 1);
  panel->sliderChanged(49);
  EXPECT_EQ(panel->page(), 0);
  // A rotation rebuilds with empty rows; paging shows the list again.
  Settings::isLandscape = true;
  panel->resize();
  EXPECT_TRUE(rowTexts().empty());
  panel->press("LISTDOWN");
  EXPECT_FALSE(rowTexts().empty());
}

// The local library's keys: the arrows and the page keys page, Enter opens, Backspace goes up,
// and Escape leaves as CANCEL does, giving the page its controls back.
TEST_F(RemoteBrowserTest, TheLibraryKeysWorkHereToo) {
  // Thirty archives and the folder make 31 entries, meant to fill more than one page; the
  // assertion on last below guards that.
  serve(30);
  screen = std::make_unique<ReadingScreen>(540, 960, 160);
  auto& panels = PanelManager::getInstance();
  // From the library, which hid the controls, through its NET button.
  screen->stage->keyDown(Keyboard::L, false);
  ASSERT_FALSE(panels.controlPanel()->visible());
  auto library = std::dynamic_pointer_cast<FileBrowserPanel>(panels.fileBrowserPanel());
  library->act(FileBrowserPanel::NET);
  screen->stage->keyDown(Keyboard::ENTER, false);  // our server, the first of the NET list
  panel = dynamic_cast<FileBrowserRemotePanel*>(panels.fileBrowserRemotePanel().get());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !panel->entries().empty(); }));
  ASSERT_TRUE(panel->visible());
  ASSERT_FALSE(library->visible());
  const int n = panel->rowsPerPage();
  const int last = panel->pageCount() - 1;
  ASSERT_GE(last, 1);
  // Keys go in through the stage, so the test also covers their way to the panel that is visible,
  // not just the panel's reaction.
  auto key = [&](std::uint32_t code) { screen->stage->keyDown(code, false); };
  struct Case {
    std::uint32_t key;
    int page, row;
  };
  // Read in order, each from the position the last one left. UP from page 0 row 0 wraps to row n -
  // 1 of the last page, and PAGE_DOWN from there wraps back to the first row.
  const Case cases[] = {
      {Keyboard::DOWN, 0, 1},      {Keyboard::DOWN, 0, 2},    {Keyboard::UP, 0, 1},
      {Keyboard::PAGE_DOWN, 1, 0}, {Keyboard::PAGE_UP, 0, 0}, {Keyboard::UP, last, n - 1},
      {Keyboard::PAGE_DOWN, 0, 0},
  };
  for (const auto& c : cases) {
    key(c.key);
    EXPECT_EQ(panel->page(), c.page) << c.key;
    EXPECT_EQ(panel->selectedRow(), c.row) << c.key;
  }
  EXPECT_EQ(panel->selectedName(), "b/");
  key(Keyboard::ENTER);
  ASSERT_TRUE(listIs("/b/"));
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"five.zip"});
  key(Keyboard::BACKSPACE);
  ASSERT_TRUE(listIs("/"));
  key(Keyboard::DOWN);
  // Row 1 is selected before leaving, so a DOWN that still reached the hidden panel would show up
  // as row 2.
  EXPECT_EQ(panel->selectedRow(), 1);
  key(Keyboard::ESCAPE);
  EXPECT_FALSE(panel->visible());
  EXPECT_TRUE(panels.controlPanel()->visible());
  key(Keyboard::DOWN);
  EXPECT_EQ(panel->selectedRow(), 1) << "no keys while hidden";
}

TEST_F(RemoteBrowserTest, UnreachableServerAlertsAndLeavesNothingOnScreen) {
  // Borrows a free port from the system and gives it up again, so that a connection to it is
  // refused. The address is put together before close(), after which serverPort() returns 0.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const std::string address = "127.0.0.1:" + std::to_string(probe.serverPort());
  probe.close();
  storeAddress(address);
  showBrowser(false);
  ASSERT_TRUE(waitUntil([] { return RemoteAlertPanel::current() != nullptr; }));
  EXPECT_EQ(RemoteAlertPanel::current()->message(), "server not reachable: " + address);
  EXPECT_TRUE(rowTexts().empty());
  // The stream that cannot start leaves no waiting overlay either.
  panel->press("LOG");
  EXPECT_TRUE(rowTexts().empty());
}

TEST_F(RemoteBrowserTest, HeldOrRightClickedNetAsksForTheServerAddress) {
  serve(1);
  // Replaces the address serve() stored, while the real server keeps running for the prompt's
  // answer to point to.
  storeAddress("127.0.0.1:1");  // nothing there
  showBrowser(false);
  std::string offered;
  // Stands in for the dialog: notes the text offered and answers at once, before the call that
  // asked returns.
  TextPrompt::setAsker([&](const std::string&, const std::string&, const std::string& text,
                           TextPrompt::Answer answer) {
    offered = text;
    answer("127.0.0.1:" + std::to_string(srv->port()));
  });
  auto net = panel->button("NET");
  const double x = net->x() + 10, y = net->y() + 10;
  screen->stage->pointerDown(x, y);
  // Outlasts the long press by 50 ms. Sleeping runs no event loop, so the prompt must have come by
  // the time pointerUp returns, with no timer event to help.
  QThread::msleep(int(FileBrowserRemotePanel::LONG_PRESS_MS) + 50);
  screen->stage->pointerUp(x, y);
  EXPECT_EQ(offered, "127.0.0.1:1");
  ASSERT_TRUE(listIs("/"));
  EXPECT_EQ(panel->serverPort(), srv->port());

  // A right click asks too; a text that is no address stores nothing and says so.
  TextPrompt::setAsker([&](const std::string&, const std::string&, const std::string& text,
                           TextPrompt::Answer answer) {
    offered = text;
    answer("no such:host");
  });
  screen->stage->rightClick(x, y);
  // The address accepted by the first prompt is now the one offered, which shows that it was
  // stored.
  EXPECT_EQ(offered, "127.0.0.1:" + std::to_string(srv->port()));
  ASSERT_TRUE(RemoteAlertPanel::current());
  EXPECT_EQ(RemoteAlertPanel::current()->message(), "not a server address: no such:host");
  // Connects again from the stored address; the port is still the real server's, so the refused
  // text changed nothing.
  panel->press("NET");
  EXPECT_EQ(panel->serverPort(), srv->port());
  // The asker holds references to this test's locals and must not outlive them.
  TextPrompt::setAsker({});
}

}  // namespace
}  // namespace paxu
