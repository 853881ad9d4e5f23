/*
 * These tests run a real server on a loopback port, with its clients in the same process, over a
 * small tree of archives made afresh for each test. Some cases put paths straight to the path
 * splitter and the folder backend. The others go through sockets: a client asks, the server
 * answers and logs, and the result shows up in the managers, the page image or the history tables.
 * Nothing arrives synchronously, so a step waits for its visible effect before the next one builds
 * on it. The managers are singletons shared by the whole process, so a test hands them its own
 * view and compares against what they held before.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <filesystem>

#include "FolderBackend.h"
#include "Server.h"
#include "comic/ZipImage.h"
#include "formats/RemoteProtocol.h"
#include "formats/RemoteServerSession.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/History.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "managers/RemoteStream.h"
#include "managers/SocketController.h"
#include "platform/Diagnostics.h"
#include "platform/DisplayObject.h"
#include "remote/ScriptedServer.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

namespace fs = std::filesystem;
using remotetest::Bytes;
using testsupport::waitUntil;

// A served tree: /b/ with a 5-page archive (page k is 10 + k pixels wide), /top.cbz, a hidden
// file and folder with visible symlinks to them, a text file, and beside the root a secret
// archive that a symlink points to.
struct Tree {
  QTemporaryDir tmp;
  fs::path root;
  Tree() {
    // The root lies one level below the temporary folder, so there is room for an archive outside
    // the root that is still removed with it.
    root = fs::path(tmp.path().toStdString()) / "root";
    fs::create_directories(root / "b");
    fs::create_directories(root / ".hidden");
    std::vector<Bytes> pages;
    // The widths differ so that a test can tell from the shown bitmap which page it is: 13 pixels
    // means page 3, counted from 0.
    for (int k = 0; k < 5; ++k) pages.push_back(testsupport::plainPage(10 + k, 4, 0x204080));
    testsupport::writeArchive((root / "b" / "five.zip").string(), pages);
    testsupport::writeArchive((root / "top.cbz").string(), {pages[0], pages[1]});
    testsupport::writeArchive((root / ".hidden.cbz").string(), {pages[0]});
    testsupport::writeArchive((fs::path(tmp.path().toStdString()) / "secret.cbz").string(),
                              {pages[0]});
    QFile notes(QString::fromStdString((root / "notes.txt").string()));
    notes.open(QIODevice::WriteOnly);
    notes.write("x");
    // A relative target is resolved from the folder that holds the link, so this one leads to
    // secret.cbz beside the root.
    fs::create_symlink(fs::path("..") / "secret.cbz", root / "link.cbz");
    fs::create_directory_symlink(fs::path(".."), root / "up");
    // Visible names inside the root for hidden ones.
    fs::create_symlink(".hidden.cbz", root / "shown.cbz");
    fs::create_directory_symlink(".hidden", root / "shown");
    testsupport::writeArchive((root / ".hidden" / "inner.cbz").string(), {pages[0]});
  }
};

// Member order matters here: the server is built from tree.root and its log callback writes to
// log, so both must be declared before it. Destruction runs the other way, and the server is gone
// before either of them.
struct ServerTest : ::testing::Test {
  Tree tree;
  std::vector<std::string> log;
  server::Server srv{tree.root, [this](const std::string& l) { log.push_back(l); }};
  Sprite pageView;
  void SetUp() override {
    Diagnostics::setEchoFailures(false);
    // Port 0 lets the system pick a free port, so runs side by side do not collide; port() gives
    // the one picked. A fatal failure here keeps the test body from running.
    ASSERT_TRUE(srv.listen(QHostAddress::LocalHost, 0));
    FileManager::getInstance().setPageViewPanel(&pageView);
  }
  int port() const { return srv.port(); }
};

// A path has to pass two gates, the split into parts and the backend's lookup of those parts. No
// socket is needed, so both are called directly.
TEST_F(ServerTest, PathsOutsideTheRootOrHiddenAreRefused) {
  server::FolderBackend backend(tree.root);
  struct Case {
    const char* path;
    bool served;
  };
  // The refusals do not depend on where a path would end up: /b/../top.cbz would resolve to a
  // served archive and is still expected to fail because of its dot-dot.
  const std::vector<Case> cases{
      {"/", true},
      {"/b/", true},
      {"/b/five.zip", true},
      {"/top.cbz", true},
      {"/../secret.cbz", false},
      {"/b/../top.cbz", false},
      {"/%2e%2e/secret.cbz", false},
      {"/..%2fsecret.cbz", false},
      {"../secret.cbz", false},
      {"top.cbz", false},
      {"//top.cbz", false},
      {"/b\\..\\top.cbz", false},
      {"/link.cbz", false},       // a symlink that leads out
      {"/up/secret.cbz", false},  // a folder symlink that leads out
      {"/shown.cbz", false},      // a symlink to a hidden archive
      {"/shown/", false},         // and to a hidden folder
      {"/shown/inner.cbz", false},
      {"/.hidden.cbz", false},
      {"/.hidden/", false},
      {"/notes.txt", false},
      {"/missing.cbz", false},
      {"/top.cbz/", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> parts;
    bool folder = false;
    const bool split = remote::splitClientPath(c.path, "/", parts, folder, nullptr);
    // The backend is asked only when the split succeeded, as the parts mean nothing otherwise. A
    // path split as a folder must also be a folder in the tree, so an archive's name does not pass
    // in a folder's place.
    const bool served =
        split && backend.kind(parts) != remote::RemoteServerBackend::Kind::Missing &&
        (!folder || backend.kind(parts) == remote::RemoteServerBackend::Kind::Folder);
    EXPECT_EQ(served, c.served) << c.path;
  }
  // An absolute path of the server's own file system is taken below the root.
  std::vector<std::string> parts;
  bool folder = false;
  // The split must accept this path, since its form is fine. The refusal comes from the backend,
  // which finds no etc in the tree.
  ASSERT_TRUE(remote::splitClientPath("/etc/passwd", "/", parts, folder, nullptr));
  EXPECT_EQ(backend.kind(parts), remote::RemoteServerBackend::Kind::Missing);
}

TEST_F(ServerTest, ListShowsFoldersThenArchivesAndNothingElse) {
  server::FolderBackend backend(tree.root);
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(backend.list({}, "\\", names, error)) << error;
  // The comparison is exact and ordered, so it also fails if notes.txt, a dot name or one of the
  // four symlinks slips into the list.
  EXPECT_EQ(names, (std::vector<std::string>{"b\\", "top.cbz"}));
}

// The separator matters only to the split. The parts come out without it, so the backend works the
// same for both kinds of client.
TEST_F(ServerTest, BackslashSeparatorIsServedToo) {
  server::FolderBackend backend(tree.root);
  std::vector<std::string> parts;
  bool folder = false;
  ASSERT_TRUE(remote::splitClientPath("\\b\\five.zip", "\\", parts, folder, nullptr));
  EXPECT_EQ(parts, (std::vector<std::string>{"b", "five.zip"}));
  EXPECT_EQ(backend.kind(parts), remote::RemoteServerBackend::Kind::Archive);
}

TEST_F(ServerTest, JunkOrSilentClientsAreDroppedAndOthersGoOn) {
  // The server's own loop keeps its time: a short handshake time stands for the long one.
  constexpr int handshakeMs = 1500;
  // This second server shares the tree and the log with the fixture's one, which gets no
  // connections in this test, so the lines logged here come from this server.
  server::Server quick{tree.root,
                       [this](const std::string& l) { log.push_back(l); },
                       {.handshakeTimeoutMs = handshakeMs}};
  ASSERT_TRUE(quick.listen(QHostAddress::LocalHost, 0));
  const int port = quick.port();
  // The clock starts before either socket connects, so the time measured for the silent client
  // cannot be shorter than the server's own wait.
  QElapsedTimer since;
  since.start();
  QTcpSocket junk, silent;
  junk.connectToHost(QHostAddress::LocalHost, quint16(port));
  silent.connectToHost(QHostAddress::LocalHost, quint16(port));
  // The server speaks first. Waiting for its bytes makes sure the connection is up and being
  // served before the junk goes out.
  ASSERT_TRUE(waitUntil([&] { return junk.bytesAvailable() >= 4; }));
  junk.write("GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return junk.state() == QAbstractSocket::UnconnectedState; }));
  // Meanwhile a real client gets its list.
  SocketController c("127.0.0.1", port);
  bool listed = false;
  // Creating the controller is enough to make it connect and fetch the root's list; CONNECT tells
  // that the list is in.
  c.addEventListener(SocketController::CONNECT, [&](Event&) { listed = true; });
  ASSERT_TRUE(waitUntil([&] { return listed; }));
  EXPECT_EQ(c.fileListArray(), (std::vector<std::string>{"b/", "top.cbz"}));
  if (since.elapsed() < handshakeMs) {  // a loaded machine may have taken longer than that
    EXPECT_EQ(silent.state(), QAbstractSocket::ConnectedState);
  }
  const bool droppedLine = std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("dropped") != std::string::npos;
  });
  EXPECT_TRUE(droppedLine);
  // The wait allows 3 seconds beyond the handshake time, 4500 ms in all. The check after it sets
  // the lower bound, 1500 * 9 / 10 = 1350 ms.
  EXPECT_TRUE(waitUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; },
                        handshakeMs + 3000));
  // A coarse timer may fire up to 5% early.
  EXPECT_GE(since.elapsed(), handshakeMs * 9 / 10) << "the silent client was dropped early";
}

TEST_F(ServerTest, ListWalkUpStreamAndDownload) {
  FileManager& fm = FileManager::getInstance();
  auto c = std::make_unique<SocketController>("127.0.0.1", port());
  int lists = 0;
  // Each list that arrives raises CONNECT once more, on the same connection object, so the count
  // tells the answer to a new request from the one before.
  c->addEventListener(SocketController::CONNECT, [&](Event&) { ++lists; });
  ASSERT_TRUE(waitUntil([&] { return lists == 1; }));
  EXPECT_EQ(c->directoryPath(), "/");

  // Into a folder: streaming a folder path answers with its list.
  c->streaming(c->directoryPath() + "b/");
  ASSERT_TRUE(waitUntil([&] { return lists == 2; }));
  EXPECT_EQ(c->directoryPath(), "/b/");
  EXPECT_EQ(c->fileListArray(), std::vector<std::string>{"five.zip"});
  EXPECT_FALSE(c->waitingOverlayShown());

  // UP: a whole-download request for the parent folder answers with its list.
  c->download("/");
  ASSERT_TRUE(waitUntil([&] { return lists == 3; }));
  EXPECT_EQ(c->directoryPath(), "/");

  // A stream from page 1; then moves through it.
  fm.openRemote("127.0.0.1", port(), "/b/five.zip", 1);
  // The stream counts as open before its first picture has to be there, so the page count is
  // checked now and the picture gets a wait of its own.
  ASSERT_TRUE(waitUntil([&] { return fm.isNetwork(); }));
  EXPECT_EQ(fm.totalPage(), 5);
  // Gives 0 while no picture is shown, which matches no page; otherwise the width minus 10 is the
  // page index.
  auto shownWidth = [] {
    auto& bm = ZipImage::getInstance().bmCurrent();
    return bm ? bm->bitmapData()->width() : 0;
  };
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 11; }));
  fm.loadNextPage();
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 12; }));
  // Two steps back with no wait between them: the page number moves with the call and not with the
  // picture, so page 2 becomes 0 and the width 10.
  fm.loadPrevPage();
  fm.loadPrevPage();
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 10; }));
  fm.loadLastPage();
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 14; }));
  // Pending history has to be written out before the tables are read, or the last page turn could
  // be missing from them.
  fm.history().flush();
  DataManager& dm = DataManager::getInstance();
  dm.connect();
  auto net = dm.getFileDataList("net");
  const auto local = dm.getFileDataList("local");
  dm.close();
  EXPECT_EQ(net.at(0).filePath(), "/b/five.zip");
  EXPECT_EQ(net.at(0).page(), 4);
  // The list may be empty or hold blank records; what counts is that no path got into it.
  for (const auto& h : local) EXPECT_EQ(h.filePath(), "");  // the local history is untouched

  // A whole archive, opened from memory under "net".
  bool opened = false;
  // The listener is in place before the download is asked for, so the event cannot be missed.
  fm.addEventListener(FileManager::FILE_LOADED, [&](Event&) { opened = true; });
  c->download("/top.cbz");
  ASSERT_TRUE(waitUntil([&] { return opened; }));
  EXPECT_EQ(fm.totalPage(), 2);
  // The two values answer different questions: the pages now come from memory and not from a
  // stream, yet the comic is still filed under "net".
  EXPECT_FALSE(fm.isNetwork());
  EXPECT_EQ(fm.server(), "net");
  // The size held for a download is one byte more than the file on the server's disk.
  EXPECT_EQ(fm.fileSize(), fs::file_size(tree.root / "top.cbz") + 1);
  const bool logged = std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.find("request 51 /top.cbz") != std::string::npos;
  });
  EXPECT_TRUE(logged);
}

// A downloaded archive that cannot be opened (cut short, or no page of it decodes) is said on
// screen and leaves what was open, a local comic or a stream of the same server, as it was.
TEST_F(ServerTest, ADownloadThatCannotBeOpenedKeepsTheOpenComicAndTheHistory) {
  FileManager& fm = FileManager::getInstance();
  std::vector<std::string> alerts;
  PanelManager::getInstance().setAlertShower([&](const std::string& l) { alerts.push_back(l); });
  std::vector<Bytes> pages;
  for (int k = 0; k < 5; ++k) pages.push_back(testsupport::plainPage(10 + k, 4, 0x204080));
  const std::string local = (fs::path(tree.tmp.path().toStdString()) / "local.zip").string();
  testsupport::writeArchive(local, pages);
  ziptest::ZipBuilder damaged;  // its directory lies beyond its end
  damaged.addStored("1.jpg", "x");
  damaged.centralDirOffset = 1'000'000;
  {
    const Bytes b = damaged.build().bytes;
    // The inner block closes the file at its end, which flushes it; the server could otherwise
    // read it before all bytes are on disk.
    QFile f(QString::fromStdString((tree.root / "damaged.cbz").string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
  }
  // Only the picture loses its last 20 bytes. The archive around it is written whole, so it opens
  // and the failure comes later, in decoding the page.
  Bytes cutPage = pages[0];
  cutPage.resize(cutPage.size() - 20);
  testsupport::writeArchive((tree.root / "cutpage.cbz").string(), {cutPage});
  auto shownWidth = [] {
    auto& bm = ZipImage::getInstance().bmCurrent();
    return bm ? bm->bitmapData()->width() : 0;
  };
  // Flushes, then turns both tables into lines such as "local:<path>@3". Comparing two such lists
  // reveals a record that was added, dropped, reordered or moved to another page.
  auto history = [&fm] {
    fm.history().flush();
    DataManager& dm = DataManager::getInstance();
    dm.connect();
    std::vector<std::string> out;
    for (const char* server : {"local", "net"})
      for (const History& h : dm.getFileDataList(server))
        out.push_back(std::string(server) + ":" + h.filePath() + "@" + std::to_string(h.page()));
    dm.close();
    return out;
  };

  fm.loadSelectedFile(local);
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 10; }));
  fm.setPage(3);
  fm.loadCurrentPage();
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 13; }));
  // Taken only after page 3 is on screen, so the snapshot already holds the page that the failed
  // downloads must leave alone.
  const std::vector<std::string> before = history();
  auto c = std::make_unique<SocketController>("127.0.0.1", port());
  int lists = 0;
  c->addEventListener(SocketController::CONNECT, [&](Event&) { ++lists; });
  ASSERT_TRUE(waitUntil([&] { return lists == 1; }));
  struct Case {
    const char* path;
    const char* alert;
  };
  const Case cases[] = {{"/damaged.cbz", "damaged.cbz: damaged or incomplete archive"},
                        {"/cutpage.cbz", "cutpage.cbz: PNG"}};
  for (const Case& k : cases) {
    // Waiting for more alerts than before keeps the second case from being satisfied by the alert
    // of the first.
    const std::size_t n = alerts.size();
    c->download(k.path);
    ASSERT_TRUE(waitUntil([&] { return alerts.size() > n; })) << k.path;
    // rfind with position 0 tests for a prefix, so the decoder's wording after "PNG" is left open.
    EXPECT_EQ(alerts.back().rfind(k.alert, 0), 0u) << alerts.back();
    EXPECT_EQ(fm.getFilePath(), local);
    EXPECT_EQ(fm.server(), "local");
    EXPECT_EQ(fm.page(), 3);
    EXPECT_EQ(fm.totalPage(), 5);
    EXPECT_EQ(shownWidth(), 13);
  }
  EXPECT_EQ(history(), before);
  // Page 4 must still load, which shows that the local comic's source works and not merely that
  // its last picture stayed up.
  fm.loadNextPage();
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 14; }));

  // A stream of this server stays the one read, and goes on from the server.
  fm.openRemote("127.0.0.1", port(), "/b/five.zip", 1);
  ASSERT_TRUE(waitUntil([&] { return fm.isNetwork() && shownWidth() == 11; }));
  // A new snapshot is needed, as opening the stream may itself have changed the history.
  const std::vector<std::string> streaming = history();
  const std::size_t n = alerts.size();
  c->download("/damaged.cbz");
  ASSERT_TRUE(waitUntil([&] { return alerts.size() > n; }));
  EXPECT_EQ(alerts.back(), "damaged.cbz: damaged or incomplete archive");
  EXPECT_TRUE(fm.isNetwork());
  EXPECT_EQ(fm.getFilePath(), "/b/five.zip");
  EXPECT_EQ(history(), streaming);
  fm.loadNextPage();
  ASSERT_TRUE(waitUntil([&] { return shownWidth() == 12; }));
  // The callback refers to the local alerts vector, which ends with this test, while the panel
  // manager lives on.
  PanelManager::getInstance().setAlertShower(nullptr);
}

TEST_F(ServerTest, NewerPageRequestReplacesTheOneArrivingAndOldConnectionsClose) {
  FileManager& fm = FileManager::getInstance();
  fm.openRemote("127.0.0.1", port(), "/b/five.zip", 0);
  ASSERT_TRUE(waitUntil([&] { return fm.isNetwork(); }));
  // The cast gives access to controller(), through which the test later starts a new exchange on
  // the stream's own controller.
  auto* stream = dynamic_cast<RemoteStream*>(fm.currentSource());
  ASSERT_NE(stream, nullptr);
  int decoded = 0;
  stream->addEventListener(PageSource::PAGE_LOADED, [&](Event&) { ++decoded; });
  // Page 0 may have been decoded before the listener was added, so a picture already present
  // counts as well.
  ASSERT_TRUE(waitUntil([&] { return decoded == 1 || ZipImage::getInstance().bmCurrent(); }));
  // The condition is never true, so this simply lets events run for 100 ms and any late ones from
  // page 0 land before the counters are reset.
  waitUntil([] { return false; }, 100);
  decoded = 0;
  // Both the page list and the wait for request 52 below read this log, so lines from opening the
  // stream must not remain in it.
  log.clear();
  // No events run between these calls. Page 1 is asked for at once, page 2 waits behind it, and
  // page 3 takes the place of page 2, so the server sees pages 1 and 3.
  fm.setPage(1);
  fm.loadPage(1);
  fm.setPage(2);
  fm.loadPage(2);
  fm.setPage(3);
  fm.loadPage(3);  // replaces 2, which never went out
  ASSERT_TRUE(waitUntil([&] {
    auto& bm = ZipImage::getInstance().bmCurrent();
    return bm && bm->bitmapData()->width() == 13;
  }));
  // Leaves time for a surplus PAGE_LOADED to arrive, so that the count of one means something.
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(decoded, 1);  // page 1 arrived but only the newest was shown
  std::vector<std::string> pages;
  // Skips the space before "page" and keeps six characters, such as "page 3", which fits one-digit
  // page numbers only.
  for (const auto& l : log)
    if (l.find(" page ") != std::string::npos) pages.push_back(l.substr(l.find(" page ") + 1, 6));
  EXPECT_EQ(pages, (std::vector<std::string>{"page 1", "page 3"}));
  // A new exchange replaces the stream's connection and closes it.
  stream->controller().streaming("/b/five.zip");
  ASSERT_TRUE(waitUntil([&] {
    return std::any_of(log.begin(), log.end(), [](const std::string& l) {
      return l.find("request 52") != std::string::npos;
    });
  }));
  // The old connection may still be counted when the new request is logged, so the count is given
  // time to fall to 1.
  EXPECT_TRUE(waitUntil([&] { return srv.clientCount() == 1; }));
}

TEST_F(ServerTest, NetHistoryReopensAtItsStoredPage) {
  FileManager& fm = FileManager::getInstance();
  fm.openRemote("127.0.0.1", port(), "/b/five.zip", 3);
  ASSERT_TRUE(waitUntil([&] { return fm.isNetwork(); }));
  fm.history().flush();
  DataManager& dm = DataManager::getInstance();
  dm.connect();
  const History record = dm.getFileDataList("net").at(0);
  dm.close();
  EXPECT_EQ(record.page(), 3);
  // Read locally meanwhile; then opened again with no page given: the stored one.
  std::vector<Bytes> pages;
  // Widths 20 and 21 occur nowhere in five.zip, so a local page cannot pass for a streamed one.
  for (int k = 0; k < 2; ++k) pages.push_back(testsupport::plainPage(20 + k, 4, 0x204080));
  const std::string local = (fs::path(tree.tmp.path().toStdString()) / "local.zip").string();
  testsupport::writeArchive(local, pages);
  fm.loadSelectedFile(local);
  ASSERT_TRUE(waitUntil([&] { return !fm.isNetwork() && fm.getFilePath() == local; }));
  fm.openRemote("127.0.0.1", port(), record.filePath());
  // Width 13 is 10 + 3, the stored page; starting from the first page would show 10 instead.
  ASSERT_TRUE(waitUntil([&] {
    auto& bm = ZipImage::getInstance().bmCurrent();
    return fm.isNetwork() && bm && bm->bitmapData()->width() == 13;
  }));
  EXPECT_EQ(fm.page(), 3);
  // The first stream went with what it showed.
  EXPECT_TRUE(waitUntil([&] { return srv.clientCount() == 1; }));
}

}  // namespace
}  // namespace paxu
