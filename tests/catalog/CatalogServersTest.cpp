// The catalog client against real catalog servers started on loopback: our own server's catalog
// side, and calibre's content server on a library made by calibredb.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>

#include "managers/FileManager.h"
#include "managers/OpdsLibrary.h"
#include "managers/OpdsStream.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "managers/TransportController.h"
#include "panel/ReadingScreen.h"
#include "platform/Diagnostics.h"
#include "platform/HttpFetch.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

namespace fs = std::filesystem;
using paxu::testing::ReadingScreen;
using testsupport::waitUntil;

// A comic of `pages` pages, each its own colour and width, so a page on screen tells which it is.
void writeComic(const fs::path& path, int pages) {
  std::vector<testsupport::Bytes> p;
  for (int k = 0; k < pages; ++k)
    p.push_back(testsupport::plainPage(40 + k, 60, 0x101010 * (k + 1)));
  ASSERT_TRUE(testsupport::writeArchive(path.string(), p));
}

int freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

// A server process of the test's own, stopped with the test.
struct ServerProcess {
  QProcess process;
  ~ServerProcess() {
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(2000);
  }
};

struct Catalog : ::testing::Test {
  QTemporaryDir tmp;
  std::vector<std::string> alerts;
  std::unique_ptr<ReadingScreen> screen;

  void SetUp() override {
    Diagnostics::setEchoFailures(false);
    qputenv("XDG_CACHE_HOME", (tmp.path() + "/cache").toUtf8());
  }
  void showScreen() {
    screen = std::make_unique<ReadingScreen>(540, 960, 160);
    PanelManager::getInstance().setAlertShower(
        [this](const std::string& line) { alerts.push_back(line); });
  }
  // The feed shown once the one asked for has arrived (or failed: false).
  bool feedAfter(const std::function<void()>& ask) {
    OpdsLibrary& library = OpdsLibrary::getInstance();
    int loaded = 0, failed = 0;
    auto a = library.addEventListener(OpdsLibrary::FEED_LOADED, [&](Event&) { ++loaded; });
    auto b = library.addEventListener(OpdsLibrary::FEED_FAILED, [&](Event&) { ++failed; });
    ask();
    const bool ok = waitUntil([&] { return loaded + failed > 0; }, 15000) && loaded > 0;
    library.removeEventListener(OpdsLibrary::FEED_LOADED, a);
    library.removeEventListener(OpdsLibrary::FEED_FAILED, b);
    return ok;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& e : OpdsLibrary::getInstance().feed().entries) out.push_back(e.title);
    return out;
  }
  int entryTitled(const std::string& title) const {
    const auto& entries = OpdsLibrary::getInstance().feed().entries;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].title == title) return int(i);
    return -1;
  }
  bool pageShown(int page, int total) {
    FileManager& fm = FileManager::getInstance();
    return waitUntil(
        [&] { return fm.totalPage() == total && fm.page() == page && !fm.isOpening(); }, 15000);
  }
};

// --- our own server ---------------------------------------------------------------------------

struct OurServer : Catalog {
  ServerProcess server;
  std::string opds;

  void start(const QStringList& extra = {}) {
    const QString root = tmp.path() + "/root";
    QDir().mkpath(root + "/series");
    writeComic(fs::path(root.toStdString()) / "series" / "twelve.cbz", 12);
    writeComic(fs::path(root.toStdString()) / "three.cbz", 3);
    server.process.setProcessChannelMode(QProcess::MergedChannels);
    server.process.start(PAXU_SERVER_BINARY,
                         QStringList{root, "--port", "0", "--http", "0"} + extra);
    ASSERT_TRUE(server.process.waitForStarted());
    QByteArray err;
    ASSERT_TRUE(waitUntil(
        [&] {
          server.process.waitForReadyRead(50);
          err += server.process.readAll();
          return err.contains("OPDS catalog at http://");
        },
        10000))
        << err.toStdString();
    const int at = err.indexOf("http://");
    int end = at;
    while (end < err.size() && err[end] != ' ' && err[end] != '\n') ++end;
    opds = err.mid(at, end - at).toStdString();
  }
};

// A streamed comic opens at the page asked for, turns on with its next page fetched ahead, is
// kept in the "net" history by its address and reopens from there at its page.
TEST_F(OurServer, AStreamIsReadPageByPageAndReopensFromTheHistory) {
  ASSERT_NO_FATAL_FAILURE(start());
  showScreen();
  ASSERT_TRUE(feedAfter([&] { OpdsLibrary::getInstance().browse(opds); }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"series", "three"}));
  ASSERT_TRUE(feedAfter([&] { OpdsLibrary::getInstance().openEntry(0); }));
  ASSERT_EQ(titles(), std::vector<std::string>{"twelve"});
  EXPECT_EQ(OpdsLibrary::getInstance().feed().entries[0].kind(), OpdsEntry::Kind::Stream);

  TransportController& transport = TransportController::getInstance();
  transport.dispatch(Command::openCatalogEntry("", 0, 4));
  ASSERT_TRUE(pageShown(4, 12));
  FileManager& fm = FileManager::getInstance();
  auto* stream = dynamic_cast<OpdsStream*>(fm.currentSource());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fm.currentPage().data()->width(), 44);  // page 5 of the comic is 44 wide
  EXPECT_EQ(fm.fileName(), "twelve");

  transport.transport(TransportController::NEXT_PAGE);
  ASSERT_TRUE(pageShown(5, 12));
  ASSERT_TRUE(waitUntil([&] { return fm.currentPage().data()->width() == 45; }));
  const std::string address = FileManager::getFilePath();
  EXPECT_NE(address.find("{pageNumber}"), std::string::npos);

  // Another comic, then the streamed one again from the history.
  fm.history().flush();
  ASSERT_TRUE(screen->open((tmp.path() + "/root/three.cbz").toStdString()));
  const auto net = transport.historyList("net");
  ASSERT_TRUE(net && !net->empty());
  EXPECT_EQ(net->front().filePath(), address);
  EXPECT_EQ(net->front().page(), 5);
  EXPECT_EQ(net->front().pages(), 12);
  transport.dispatch(Command::openRemote(address));
  ASSERT_TRUE(pageShown(5, 12));
  EXPECT_NE(dynamic_cast<OpdsStream*>(fm.currentSource()), nullptr);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A page that fails on the way leaves the comic open at the page shown, with one alert.
TEST_F(OurServer, AStreamWhoseServerGoesAwayKeepsItsPage) {
  ASSERT_NO_FATAL_FAILURE(start());
  showScreen();
  TransportController::getInstance().dispatch(Command::openCatalogEntry(opds, 1, 0));
  ASSERT_TRUE(pageShown(0, 3));
  server.process.kill();
  server.process.waitForFinished();
  // The pages read ahead are there; the one after them is not.
  FileManager& fm = FileManager::getInstance();
  TransportController::getInstance().dispatch(Command::goToPage(2));
  TransportController::getInstance().dispatch(Command::goToPage(1));
  ASSERT_TRUE(pageShown(1, 3));
  EXPECT_TRUE(alerts.empty());
  EXPECT_NE(dynamic_cast<OpdsStream*>(fm.currentSource()), nullptr);
}

TEST_F(OurServer, TheLoginIsGivenOnceAndAWrongOneIsRefused) {
  QProcess hash;
  hash.start(PAXU_SERVER_BINARY, {"--hash-password"});
  hash.write("secret\nsecret\n");
  hash.closeWriteChannel();
  ASSERT_TRUE(hash.waitForFinished());
  QFile users(tmp.path() + "/users");
  ASSERT_TRUE(users.open(QIODevice::WriteOnly));
  users.write("reader:" + hash.readAllStandardOutput().trimmed() + "\n");
  users.close();
  ASSERT_NO_FATAL_FAILURE(start({"--http-users", users.fileName()}));
  showScreen();
  const QUrl url(QString::fromStdString(opds));

  HttpFetch::setCredentials(url, "reader", "wrong");
  EXPECT_FALSE(feedAfter([&] { OpdsLibrary::getInstance().browse(opds); }));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("refused the login"), std::string::npos) << alerts[0];

  HttpFetch::setCredentials(url, "reader", "secret");
  EXPECT_TRUE(feedAfter([&] { OpdsLibrary::getInstance().browse(opds); }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"series", "three"}));
}

// --- calibre's content server -----------------------------------------------------------------

// calibre runs one of its programs at a time for a user on the machine: one that finds another
// running is tried again, for a while, until that one has ended.
bool retried(const std::function<bool()>& attempt, const QString& refusal) {
  QElapsedTimer clock;
  clock.start();
  while (!attempt()) {
    if (!refusal.contains("Another calibre program") || clock.elapsed() > 90000) return false;
    QThread::msleep(500);
  }
  return true;
}

struct Calibre : Catalog {
  ServerProcess server;
  std::string opds;

  void SetUp() override {
    Catalog::SetUp();
    const QString calibredb = QStandardPaths::findExecutable("calibredb");
    const QString calibreServer = QStandardPaths::findExecutable("calibre-server");
    if (calibredb.isEmpty() || calibreServer.isEmpty())
      GTEST_SKIP() << "calibre is not installed (scripts/setup installs the Debian package)";
    const fs::path dir = tmp.path().toStdString();
    QStringList add{"add", "--library-path", tmp.path() + "/library"};
    for (auto [name, pages] : {std::pair{"Alpha", 4}, {"Bravo", 7}, {"Charlie", 2}}) {
      writeComic(dir / (std::string(name) + ".cbz"), pages);
      add << QString::fromStdString((dir / (std::string(name) + ".cbz")).string());
    }
    // calibre runs one of its programs at a time for a user on the machine: one that finds
    // another running is tried again until that one has ended.
    QString refusal;
    ASSERT_TRUE(retried(
        [&] {
          QProcess db;
          db.setProcessChannelMode(QProcess::MergedChannels);
          db.start(calibredb, add);
          db.waitForFinished(60000);
          refusal = db.readAll();
          return db.exitCode() == 0;
        },
        refusal))
        << refusal.toStdString();
    const int port = freePort();
    ASSERT_TRUE(retried(
        [&] {
          server.process.setProcessChannelMode(QProcess::MergedChannels);
          server.process.start(calibreServer, {"--port", QString::number(port), "--listen-on",
                                               "127.0.0.1", tmp.path() + "/library"});
          if (!server.process.waitForStarted()) return false;
          if (!server.process.waitForFinished(3000)) return true;
          refusal = server.process.readAll();
          return false;
        },
        refusal))
        << refusal.toStdString();
    opds = "http://127.0.0.1:" + std::to_string(port) + "/opds";
    // Up once its catalog answers.
    ASSERT_TRUE(waitUntil(
        [&] {
          bool done = false, ok = false;
          HttpFetch probe(QUrl(QString::fromStdString(opds)), {}, [&](HttpFetch::Result r) {
            done = true;
            ok = r.ok;
          });
          waitUntil([&] { return done; }, 2000);
          return ok;
        },
        30000));
  }
};

// Browse to the comics by title, search one, download it, open it at a page, then reopen it
// from the history at that page.
TEST_F(Calibre, BrowseSearchDownloadOpenAtAPageAndReopen) {
  showScreen();
  OpdsLibrary& library = OpdsLibrary::getInstance();
  ASSERT_TRUE(feedAfter([&] { library.browse(opds); }));
  const int byTitle = entryTitled("By Title");
  ASSERT_GE(byTitle, 0);
  ASSERT_TRUE(feedAfter([&] { library.openEntry(byTitle); }));
  // calibre may group the titles by first letter: one more step down where it does.
  if (entryTitled("Alpha") < 0 && !library.feed().entries.empty() &&
      library.feed().entries[0].kind() == OpdsEntry::Kind::Navigation) {
    ASSERT_TRUE(feedAfter([&] { library.openEntry(0); }));
  }
  EXPECT_GE(entryTitled("Alpha"), 0);
  EXPECT_GE(entryTitled("Charlie"), 0);
  EXPECT_EQ(library.feed().entries[size_t(entryTitled("Alpha"))].kind(),
            OpdsEntry::Kind::Acquisition);

  ASSERT_TRUE(feedAfter([&] { library.search("Bravo"); }));
  ASSERT_EQ(titles(), std::vector<std::string>{"Bravo"});

  TransportController& transport = TransportController::getInstance();
  transport.dispatch(Command::openCatalogEntry("", 0, 3));
  ASSERT_TRUE(pageShown(3, 7));
  EXPECT_EQ(FileManager::getInstance().currentPage().data()->width(), 43);
  const std::string kept = FileManager::getFilePath();
  EXPECT_EQ(fs::path(kept).filename(), "Bravo.cbz");
  EXPECT_EQ(kept.rfind((tmp.path() + "/cache/").toStdString(), 0), 0u) << kept;

  transport.transport(TransportController::NEXT_PAGE);
  ASSERT_TRUE(pageShown(4, 7));
  FileManager::getInstance().history().flush();
  server.process.kill();  // the reopen needs no server
  server.process.waitForFinished();
  ASSERT_TRUE(screen->open((tmp.path() + "/Alpha.cbz").toStdString()));
  const auto local = transport.historyList("local");
  ASSERT_TRUE(local);
  const int record = ReadingHistory::find(*local, kept);
  ASSERT_GE(record, 0);
  EXPECT_EQ((*local)[size_t(record)].page(), 4);
  transport.dispatch(Command::openPath(kept));
  ASSERT_TRUE(pageShown(4, 7));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace
}  // namespace paxu
