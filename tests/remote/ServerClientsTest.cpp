// Our server against clients that are not the reader's controller, and against files that change
// under it: requests sent ahead, a closed sending side, floods of silent streams in a process
// short of descriptors, archives cut or rewritten while they are streamed, huge folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <random>

#include "Server.h"
#include "formats/RemoteProtocol.h"
#include "formats/RemoteServerSession.h"
#include "managers/SocketController.h"
#include "platform/Diagnostics.h"
#include "remote/RawClient.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

namespace fs = std::filesystem;
using remotetest::RawClient;
using Bytes = std::vector<std::uint8_t>;
using testsupport::waitUntil;

Bytes noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = std::uint8_t(gen());
  return b;
}

Bytes withEot(Bytes b) {
  b.push_back(remote::EOT);
  return b;
}

Bytes readFile(const fs::path& path) {
  QFile f(QString::fromStdString(path.string()));
  f.open(QIODevice::ReadOnly);
  const QByteArray all = f.readAll();
  return Bytes(all.begin(), all.end());
}

// Pages that are just bytes: the server hands them out as they are, never decodes them.
std::vector<Bytes> pagesOf(int count, std::size_t size, std::uint32_t seed) {
  std::vector<Bytes> pages;
  for (int i = 0; i < count; ++i) pages.push_back(noise(size, seed + std::uint32_t(i)));
  return pages;
}

// paxu-server in a process of its own, optionally under a descriptor limit; its log is kept.
class ServerProcess {
 public:
  explicit ServerProcess(const fs::path& root, int nofile = 0) {
    QStringList args{QString::fromStdString(root.string()), "--port", "0"};
    if (nofile > 0) {
      args.prepend(PAXU_SERVER_BINARY);
      args.prepend("--");
      args.prepend(QString("--nofile=%1:%1").arg(nofile));
      _p.start("prlimit", args);
    } else {
      _p.start(PAXU_SERVER_BINARY, args);
    }
    if (!_p.waitForReadyRead(10000)) return;
    _port = quint16(QString::fromUtf8(_p.readLine()).trimmed().section(':', -1).toUInt());
  }
  ~ServerProcess() {
    _p.kill();
    _p.waitForFinished();
  }
  quint16 port() const { return _port; }
  bool running() const { return _p.state() == QProcess::Running; }
  qint64 pid() const { return _p.processId(); }
  std::string log() {
    _log += _p.readAllStandardError().toStdString();
    return _log;
  }
  // Whether the log comes to hold part.
  bool logs(const std::string& part) {
    return waitUntil([&] { return log().find(part) != std::string::npos; }, 3000);
  }
  // CPU seconds the process has used so far.
  double cpuSeconds() const {
    QFile f(QString("/proc/%1/stat").arg(_p.processId()));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = f.readAll().split(')').last().trimmed().split(' ');
    // After the name: state is field 3, utime 14 and stime 15.
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
  }

 private:
  QProcess _p;
  quint16 _port = 0;
  std::string _log;
};

void settle(int ms) {
  waitUntil([] { return false; }, ms);
}

// --- archives changed under a running server ---------------------------------------------------

TEST(ServerClientsTest, AnArchiveCutOrRewrittenWhileStreamedGetsFailedPagesAndOthersGoOn) {
  QTemporaryDir tmp;
  const fs::path root = fs::path(tmp.path().toStdString()) / "root";
  fs::create_directories(root);
  const std::vector<Bytes> pages = pagesOf(5, 200 * 1024, 1);
  const std::vector<Bytes> others = pagesOf(2, 50 * 1024, 100);
  const std::vector<Bytes> replacement = pagesOf(3, 120 * 1024, 200);
  ASSERT_TRUE(testsupport::writeArchive((root / "other.cbz").string(), others));
  const fs::path newer = fs::path(tmp.path().toStdString()) / "newer.cbz";
  ASSERT_TRUE(testsupport::writeArchive(newer.string(), replacement));
  ServerProcess server(root);
  ASSERT_NE(server.port(), 0);

  enum class Change { CopiedOver, CutInHalf };
  for (Change change : {Change::CopiedOver, Change::CutInHalf}) {
    SCOPED_TRACE(change == Change::CopiedOver ? "copied over" : "cut in half");
    const fs::path served = root / "a.cbz";
    ASSERT_TRUE(testsupport::writeArchive(served.string(), pages));
    RawClient reader(server.port()), other(server.port());
    ASSERT_EQ(reader.openStream("/a.cbz"), 5);
    ASSERT_EQ(reader.page(0), withEot(pages[0]));
    ASSERT_EQ(other.openStream("/other.cbz"), 2);
    ASSERT_EQ(other.page(0), withEot(others[0]));

    if (change == Change::CopiedOver) {
      // cp truncates the file it writes over, then fills it.
      ASSERT_EQ(QProcess::execute("cp", {QString::fromStdString(newer.string()),
                                         QString::fromStdString(served.string())}),
                0);
    } else {
      ASSERT_EQ(::truncate(served.c_str(), off_t(fs::file_size(served) / 2)), 0);
    }

    // Pages past the cut, and pages still there alike: the payload without its EOT.
    for (int index : {4, 1}) EXPECT_EQ(reader.page(index), Bytes{0}) << "page " << index;
    EXPECT_TRUE(server.running());
    EXPECT_EQ(other.page(1), withEot(others[1]));
    EXPECT_TRUE(server.logs("page 4 of /a.cbz failed: the archive changed")) << server.log();

    // The reader's retry opens the archive as it is now.
    RawClient again(server.port());
    if (change == Change::CopiedOver) {
      ASSERT_EQ(again.openStream("/a.cbz"), 3);
      EXPECT_EQ(again.page(2), withEot(replacement[2]));
    } else {
      EXPECT_EQ(again.openStream("/a.cbz"), -1);
      EXPECT_TRUE(server.logs("dropped: archive not opened: ")) << server.log();
    }
  }
  EXPECT_TRUE(server.running());
}

// --- a flood in a process short of descriptors ---------------------------------------------------

TEST(ServerClientsTest, AFloodOfSilentStreamsUnderADescriptorLimitLeavesRoomForAReader) {
  QTemporaryDir tmp;
  const fs::path root = tmp.path().toStdString();
  const std::vector<Bytes> pages = pagesOf(3, 1000, 7);
  // Streams of distinct archives each hold a descriptor of their own.
  for (int i = 0; i < 24; ++i)
    ASSERT_TRUE(
        testsupport::writeArchive((root / ("f" + std::to_string(i) + ".cbz")).string(), pages));
  ServerProcess server(root, 64);
  ASSERT_NE(server.port(), 0);

  // Connections that say nothing at all, and streams that took a page and rest, from many
  // addresses; far more than the process has descriptors for.
  std::vector<std::unique_ptr<RawClient>> flood;
  for (int i = 0; i < 60; ++i) flood.push_back(std::make_unique<RawClient>(server.port()));
  int streams = 0;
  for (int i = 0; i < 48; ++i) {
    const std::string from = "127.0.1." + std::to_string(1 + i % 12);
    auto c = std::make_unique<RawClient>(server.port(), from.c_str());
    if (c->openStream("/f" + std::to_string(i % 24) + ".cbz") == 3 &&
        c->page(0, 1000) == withEot(pages[0]))
      ++streams;
    flood.push_back(std::move(c));
  }
  EXPECT_GT(streams, 0);
  for (int i = 0; i < 60; ++i) flood.push_back(std::make_unique<RawClient>(server.port()));

  // Held off, the flood costs the server nothing while it waits.
  const double cpu0 = server.cpuSeconds();
  settle(1500);
  EXPECT_LT(server.cpuSeconds() - cpu0, 0.3);

  RawClient reader(server.port(), "127.0.0.2");
  ASSERT_EQ(reader.openStream("/f0.cbz"), 3);
  EXPECT_EQ(reader.page(2), withEot(pages[2]));
  EXPECT_TRUE(server.running());
  EXPECT_TRUE(server.logs("refused: 4 clients from this address, the limit")) << server.log();
  EXPECT_EQ(server.log().find("not readable"), std::string::npos);
}

// Out of descriptors, the server stops accepting for a while instead of trying again at once,
// and takes the waiting connections once descriptors are back.
TEST(ServerClientsTest, OutOfDescriptorsAcceptingPausesAndResumes) {
  QTemporaryDir tmp;
  std::vector<std::string> log;
  server::Server srv(tmp.path().toStdString(), [&](const std::string& l) { log.push_back(l); });
  ASSERT_TRUE(srv.listen(QHostAddress::LocalHost, 0));
  // Connected in the system's backlog, not accepted yet.
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(std::make_unique<RawClient>(srv.port()));
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  int highest = 0;
  for (int fd = 0; fd < 4096; ++fd)
    if (fcntl(fd, F_GETFD) != -1) highest = fd;
  // Every number below the limit taken, so that accepting finds none free.
  std::vector<int> fillers;
  for (int fd = 0; fd <= highest && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
    fillers.push_back(fd);
  ASSERT_GT(fillers.back(), highest);
  rlimit low = before;
  low.rlim_cur = rlim_t(fillers.back() + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

  rusage u0{}, u1{};
  getrusage(RUSAGE_SELF, &u0);
  settle(800);
  getrusage(RUSAGE_SELF, &u1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  for (int fd : fillers) ::close(fd);
  auto cpu = [](const rusage& u) {
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  EXPECT_LT(cpu(u1) - cpu(u0), 0.3);
  EXPECT_EQ(srv.clientCount(), 0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().rfind("accepting paused (Too many open files", 0), 0u) << log.front();

  for (auto& c : waiting) EXPECT_EQ(c->readInt(), remote::VERSION);
  EXPECT_EQ(srv.clientCount(), 3);
}

// --- the in-process server: requests ahead, half-close, timers, huge folders
// ----------------------

struct InProcess : ::testing::Test {
  QTemporaryDir tmp;
  fs::path root = tmp.path().toStdString();
  std::vector<Bytes> pages = pagesOf(5, 40 * 1024, 11);
  std::vector<Bytes> bigPages = pagesOf(2, 3 * 1024 * 1024, 21);
  std::vector<std::string> log;
  std::unique_ptr<server::Server> srv;
  void SetUp() override {
    Diagnostics::setEchoFailures(false);
    ASSERT_TRUE(testsupport::writeArchive((root / "a.cbz").string(), pages));
    ASSERT_TRUE(testsupport::writeArchive((root / "big.cbz").string(), bigPages));
    start({});
  }
  void start(server::Server::Limits limits) {
    srv.reset();
    srv = std::make_unique<server::Server>(
        root, [this](const std::string& l) { log.push_back(l); }, limits);
    ASSERT_TRUE(srv->listen(QHostAddress::LocalHost, 0));
  }
  quint16 port() const { return srv->port(); }
  bool logged(const std::string& part) const {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

TEST_F(InProcess, PageRequestsSentAheadAreAnsweredEachInOrder) {
  RawClient c(port());
  ASSERT_EQ(c.openStream("/a.cbz"), 5);
  Bytes ahead;
  for (std::int32_t index : {3, 1, 4, 1}) {
    remote::putInt32(ahead, index);
    remote::putInt32(ahead, remote::OK);
  }
  ASSERT_TRUE(c.send(ahead));
  for (int index : {3, 1, 4, 1}) {
    const std::int64_t n = c.readInt();
    ASSERT_EQ(n, std::int64_t(pages[std::size_t(index)].size() + 1)) << "page " << index;
    EXPECT_EQ(c.read(std::size_t(n)), withEot(pages[std::size_t(index)])) << "page " << index;
  }
  EXPECT_EQ(c.page(0), withEot(pages[0]));
}

TEST_F(InProcess, AClientThatClosesItsSendingSideStillGetsItsWholeAnswer) {
  const Bytes archive = readFile(root / "big.cbz");
  struct Case {
    const char* what;
    std::function<Bytes(RawClient&)> ask;  // up to the last message, then the expected answer
  };
  const std::vector<Case> cases{
      {"a large page",
       [&](RawClient& c) {
         EXPECT_EQ(c.openStream("/big.cbz"), 2);
         Bytes last;
         remote::putInt32(last, 1);
         remote::putInt32(last, remote::OK);
         c.send(last);
         c.closeSending();
         Bytes expect;
         remote::putUint32(expect, std::uint32_t(bigPages[1].size() + 1));
         const Bytes page = withEot(bigPages[1]);
         expect.insert(expect.end(), page.begin(), page.end());
         return expect;
       }},
      {"a whole archive",
       [&](RawClient& c) {
         EXPECT_TRUE(c.handshake());
         c.send(remote::encodeRequest(remote::REQ_ZIPFILE, "/", "/big.cbz"));
         EXPECT_EQ(c.readInt(), remote::ZIPFILE);
         c.send(RawClient::separator());
         EXPECT_EQ(c.readInt(), std::int64_t(archive.size() + 1));
         c.sendInt(remote::OK);
         c.closeSending();
         return withEot(archive);
       }},
      {"a folder list",
       [&](RawClient& c) {
         EXPECT_TRUE(c.handshake());
         c.sendInt(remote::REQ_FILELIST);
         EXPECT_EQ(c.readInt(), remote::FILELIST);
         c.send(RawClient::separator());
         const std::int64_t n = c.readInt();
         c.sendInt(remote::OK);
         c.closeSending();
         const Bytes list = remote::encodeList("/", {"a.cbz", "big.cbz"});
         EXPECT_EQ(n, std::int64_t(list.size()));
         return list;
       }},
  };
  for (const Case& k : cases) {
    RawClient c(port());
    c.setReceiveBuffer(32 * 1024);
    const Bytes expect = k.ask(c);
    ASSERT_FALSE(expect.empty()) << k.what;
    const Bytes got = c.read(expect.size() + 1, 10000);
    EXPECT_EQ(got.size(), expect.size()) << k.what;
    EXPECT_TRUE(got == expect) << k.what;
    EXPECT_TRUE(c.closed()) << k.what;
  }
  EXPECT_TRUE(waitUntil([&] { return srv->clientCount() == 0; }));
}

TEST_F(InProcess, ADownloadIsTimedByItsProgressAndAStreamThatAsksNothingIsNot) {
  start({.handshakeTimeoutMs = 300});
  const Bytes archive = readFile(root / "big.cbz");
  RawClient slow(port());
  slow.setReceiveBuffer(16 * 1024);
  ASSERT_TRUE(slow.handshake());
  slow.send(remote::encodeRequest(remote::REQ_ZIPFILE, "/", "/big.cbz"));
  ASSERT_EQ(slow.readInt(), remote::ZIPFILE);
  slow.send(RawClient::separator());
  ASSERT_EQ(slow.readInt(), std::int64_t(archive.size() + 1));
  slow.sendInt(remote::OK);
  // Taken in small bites over many handshake times.
  Bytes got;
  QElapsedTimer t;
  t.start();
  while (got.size() < archive.size() + 1 && t.elapsed() < 20000) {
    const Bytes piece =
        slow.read(std::min<std::size_t>(64 * 1024, archive.size() + 1 - got.size()), 20);
    got.insert(got.end(), piece.begin(), piece.end());
    settle(20);
  }
  EXPECT_GT(t.elapsed(), 900);
  EXPECT_TRUE(got == withEot(archive)) << got.size() << " of " << archive.size() + 1;

  // A stream opened and never asked for a page is let go in the handshake's time.
  RawClient idle(port());
  ASSERT_EQ(idle.openStream("/a.cbz"), 5);
  EXPECT_TRUE(idle.closed(3000));
  EXPECT_TRUE(logged("dropped: stream asked for no page in time"));
  // One that took a page may rest.
  RawClient reading(port());
  ASSERT_EQ(reading.openStream("/a.cbz"), 5);
  ASSERT_EQ(reading.page(2), withEot(pages[2]));
  EXPECT_FALSE(reading.closed(800));
  EXPECT_EQ(reading.page(3), withEot(pages[3]));
}

// Cut by the count of names, or by their bytes when the names are long; either way the reader
// takes the list whole.
TEST_F(InProcess, AHugeFolderIsListedCutToWhatTheReaderTakesWithAMarker) {
  struct Case {
    const char* folder;
    std::size_t total, nameBytes, kept;
  };
  const std::size_t longName = 250;
  const Case cases[] = {
      {"many", remote::RemoteServerSession::LIST_MAX_NAMES + 7, 10,
       remote::RemoteServerSession::LIST_MAX_NAMES},
      {"long", 40000, longName, remote::RemoteServerSession::LIST_MAX_NAME_BYTES / longName},
  };
  auto nameOf = [](std::size_t i, std::size_t bytes) {
    char number[16];
    std::snprintf(number, sizeof number, "%06zu", i);
    return std::string(number) + std::string(bytes - 10, 'x') + ".cbz";
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.folder);
    const fs::path dir = root / k.folder;
    fs::create_directories(dir);
    for (std::size_t i = 0; i < k.total; ++i) {
      const int fd =
          ::open((dir / nameOf(i, k.nameBytes)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ::close(fd);
    }
    for (int round = 0; round < 2; ++round) {  // built, then from the cache
      SocketController c("127.0.0.1", port());
      bool listed = false;
      c.addEventListener(SocketController::CONNECT, [&](Event&) { listed = true; });
      ASSERT_TRUE(waitUntil([&] { return listed; }, 20000));
      listed = false;
      c.download("/" + std::string(k.folder) + "/");
      ASSERT_TRUE(waitUntil([&] { return listed; }, 30000)) << "round " << round;
      const std::vector<std::string>& names = c.fileListArray();
      ASSERT_EQ(names.size(), k.kept + 1);
      EXPECT_EQ(names.front(), nameOf(0, k.nameBytes));
      EXPECT_EQ(names[names.size() - 2], nameOf(k.kept - 1, k.nameBytes));
      EXPECT_EQ(names.back(), "\u2026 " + std::to_string(k.total - k.kept) + " more not listed");
    }
    EXPECT_TRUE(logged("list of /" + std::string(k.folder) + "/ cut to " + std::to_string(k.kept) +
                       " of " + std::to_string(k.total) + " entries"));
  }
}

}  // namespace
}  // namespace paxu
