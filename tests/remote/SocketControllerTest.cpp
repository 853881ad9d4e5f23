/*
 * Drives a SocketController over the loopback, mostly against a ScriptedServer whose steps send
 * their bytes once a given count of client bytes has come in, so the offsets in a script spell out
 * what the client must have said by then. The tests pump events with waitUntil and compare the
 * bytes received, the controller's state and the failure texts gathered by the fixture. List
 * exchanges come first, then the limits and timeouts, then page streams, some of them opened
 * through FileManager. Clock, alert handlers and FileManager are shared across tests, so a test
 * that changes the clock or a handler sets it back at its end.
 */
#include <gtest/gtest.h>

#include <QTcpServer>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/RemoteProtocol.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "managers/RemoteStream.h"
#include "managers/SocketController.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/DisplayObject.h"
#include "remote/ScriptedServer.h"
#include "support/HostileList.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

using namespace remotetest;
using testsupport::waitUntil;

// Sixteen distinct bytes that the client must return unchanged; they take its total from 4
// received bytes to 20.
const Bytes CHALLENGE{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// The client sends these three bytes after an answer code, known or unknown, so each code moves
// the later script offsets by 3.
const Bytes SEP{0, 1, '/'};
// Accepts an announced size. The payload steps wait for these four bytes, so a refused size means
// the payload is never sent.
const Bytes OK_BYTES{0, 0, 0, 1};

Bytes utf(const std::string& s) {
  Bytes b;
  remote::putUtf(b, s);
  return b;
}

// The server's side up to its answer code: version, challenge, greeting.
std::vector<Step> opening(std::int32_t version = 1) {
  // The first number in a step is how many client bytes must have arrived before it is sent:
  // nothing for the version, the 4-byte version answer for the challenge, and 4 + 16 = 20 for the
  // greeting.
  return {{0, be32(std::uint32_t(version))}, {4, CHALLENGE}, {20, utf("scripted")}};
}

// A whole list exchange. The client's 4-byte request ends at 24, its separator at 27 and its OK at
// 31, and each of these releases the next step. By default the server closes after the payload,
// which marks the end of a list.
std::vector<Step> listScript(const Bytes& payload, bool close = true) {
  auto s = opening();
  s.push_back({24, be32(100)});
  s.push_back({27, be32(std::uint32_t(payload.size()))});
  s.push_back({31, payload, close});
  return s;
}

struct SocketControllerTest : ::testing::Test {
  Sprite pageView;
  std::vector<std::string> failures;
  void SetUp() override {
    Diagnostics::setEchoFailures(false);
    // FileManager is a singleton that outlives the fixture, so every test hands it a sprite of its
    // own before opening anything.
    FileManager::getInstance().setPageViewPanel(&pageView);
  }
  // Call it before the first waitUntil, which is where the exchange advances, so that no failure
  // goes by unrecorded.
  void listen(SocketController& c) {
    c.on<RemoteFailureEvent>(SocketController::FAILED,
                             [this](RemoteFailureEvent& e) { failures.push_back(e.text); });
  }
};

TEST_F(SocketControllerTest, ListExchangeStepByStep) {
  ScriptedServer server(listScript(remote::encodeList("/", {"b/", "x.cbz"})));
  SocketController c("127.0.0.1", server.port());
  int lists = 0;
  c.addEventListener(SocketController::CONNECT, [&](Event&) { ++lists; });
  ASSERT_TRUE(waitUntil([&] { return lists == 1; }));
  // 4 + 16 + 4 + 3 + 4 = 31 bytes, the offset at which listScript releases the payload.
  const Bytes expected = cat({be32(1), CHALLENGE, be32(50), SEP, OK_BYTES});
  EXPECT_EQ(server.received(), expected);
  EXPECT_EQ(c.directoryPath(), "/");
  EXPECT_EQ(c.fileListArray(), (std::vector<std::string>{"b/", "x.cbz"}));
  EXPECT_EQ(c.mode(), SocketController::REQ_FILELIST);
  // A finished list leaves the controller back at the first state of the handshake, while the mode
  // still names the request that was made.
  EXPECT_EQ(c.state(), SocketController::DETERMINE_VERSION);
}

TEST_F(SocketControllerTest, VersionAnswerIsTheSmallerOfOneAndTheServers) {
  for (auto [server, answer] : std::vector<std::pair<int, int>>{{3, 1}, {1, 1}, {0, 0}}) {
    auto script = listScript(remote::encodeList("/", {}));
    // Only the version step changes. The answer is 4 bytes long whatever its value, so the other
    // offsets still hold.
    script[0].send = be32(std::uint32_t(server));
    ScriptedServer s(script);
    SocketController c("127.0.0.1", s.port());
    bool listed = false;
    c.addEventListener(SocketController::CONNECT, [&](Event&) { listed = true; });
    ASSERT_TRUE(waitUntil([&] { return listed; })) << server;  // and the exchange goes on
    EXPECT_EQ(Bytes(s.received().begin(), s.received().begin() + 4), be32(std::uint32_t(answer)));
  }
}

TEST_F(SocketControllerTest, UnknownAnswerCodeGetsTheSeparatorAndAnotherAnswerIsAwaited) {
  const Bytes payload = remote::encodeList("/", {"a.zip"});
  auto s = opening();
  s.push_back({24, be32(77)});
  // The separator sent for code 77 brings the total to 27, which releases the real answer code;
  // from there each offset is 3 higher than in listScript.
  s.push_back({27, be32(100)});
  s.push_back({30, be32(std::uint32_t(payload.size()))});
  s.push_back({34, payload, true});
  ScriptedServer server(s);
  SocketController c("127.0.0.1", server.port());
  bool listed = false;
  c.addEventListener(SocketController::CONNECT, [&](Event&) { listed = true; });
  ASSERT_TRUE(waitUntil([&] { return listed; }));
  // One connection in all: the second answer code was awaited on the same socket, not fetched by
  // reconnecting.
  ASSERT_EQ(server.receivedAtLeast(1).size(), 1u);
  EXPECT_EQ(server.receivedAtLeast(1)[0], cat({be32(1), CHALLENGE, be32(50), SEP, SEP, OK_BYTES}));
  EXPECT_EQ(c.fileListArray(), std::vector<std::string>{"a.zip"});
}

TEST_F(SocketControllerTest, EndlessUnknownAnswerCodesEndTheExchange) {
  auto s = opening();
  // The bound is inclusive, so the script holds one code more than the controller puts up with.
  // Each code draws a 3-byte separator, which releases the next one.
  for (int i = 0; i <= SocketController::MAX_UNKNOWN_ANSWERS; ++i)
    s.push_back({std::size_t(24 + 3 * i), be32(77)});
  ScriptedServer server(s);
  SocketController c("127.0.0.1", server.port());
  listen(c);
  ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
  EXPECT_NE(failures[0].find("unknown codes"), std::string::npos) << failures[0];
}

TEST_F(SocketControllerTest, ListsThatFailKeepThePreviousListAndSayWhy) {
  struct Case {
    const char* what;
    Bytes payload;
    const char* reason;
  };
  Bytes noEot = remote::encodeList("/", {"a.zip"});
  // Overwriting the last byte instead of dropping it keeps the announced size true, so the end
  // mark is the only thing wrong.
  noEot.back() = 7;
  Bytes notAmf = {0x03, 0x00};  // an empty deflate block: inflates to nothing
  notAmf.push_back(remote::EOT);
  // The cases fail at successive depths: at the end mark, after inflating, and while inflating.
  // The last starts with 0xFF, whose low bits give the reserved deflate block type 3, so no block
  // can be read.
  const std::vector<Case> cases{{"no EOT", noEot, "incomplete answer"},
                                {"not AMF3", notAmf, "unreadable list"},
                                {"not deflate", {0xFF, 0xFF, remote::EOT}, "unreadable list"}};
  for (const Case& k : cases) {
    ScriptedServer server(listScript(k.payload));
    SocketController c("127.0.0.1", server.port());
    listen(c);
    bool listed = false;
    c.addEventListener(SocketController::CONNECT, [&](Event&) { listed = true; });
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); })) << k.what;
    EXPECT_FALSE(listed) << k.what;
    // The controller is new in each pass, so the previous list it keeps is the empty one.
    EXPECT_TRUE(c.fileListArray().empty()) << k.what;
    EXPECT_NE(failures.back().find(k.reason), std::string::npos) << failures.back();
    // The vector belongs to the fixture; left filled, it would satisfy the next pass's wait at
    // once.
    failures.clear();
  }
}

TEST_F(SocketControllerTest, ListOfReferencesToOneLongNameIsRefusedWithoutMaterialising) {
  // A few hundred bytes on the wire, inside every limit a server's answer is held to; read as
  // copies the names would take gigabytes.
  const Bytes payload = testsupport::repeatedLongNamePayload();
  // Guards the premise of the test: the payload must stay small, so that the refusal comes from
  // the length of the strings read and not from the announced size.
  ASSERT_LT(payload.size(), 400u);
  ScriptedServer server(listScript(payload));
  SocketController c("127.0.0.1", server.port());
  listen(c);
  bool listed = false;
  c.addEventListener(SocketController::CONNECT, [&](Event&) { listed = true; });
  ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
  EXPECT_FALSE(listed);
  EXPECT_TRUE(c.fileListArray().empty());
  EXPECT_NE(failures[0].find("strings together longer than the limit"), std::string::npos)
      << failures[0];
}

// The first entry of a list is the folder's own path. It goes to directoryPath() and is not
// counted among the files.
TEST_F(SocketControllerTest, ListHoldingOnlyTheFolderPathIsAnEmptyList) {
  ScriptedServer server(listScript(remote::encodeList("/a/", {})));
  SocketController c("127.0.0.1", server.port());
  bool listed = false;
  c.addEventListener(SocketController::CONNECT, [&](Event&) { listed = true; });
  ASSERT_TRUE(waitUntil([&] { return listed; }));
  EXPECT_EQ(c.directoryPath(), "/a/");
  EXPECT_TRUE(c.fileListArray().empty());
}

TEST_F(SocketControllerTest, AnnouncedSizeAboveTheLimitIsRefusedBeforeThePayload) {
  auto s = opening();
  s.push_back({24, be32(100)});
  // One byte above the limit, with no payload step behind it: the refusal has to come from the
  // number alone.
  s.push_back({27, be32(remote::MAX_LIST_BYTES + 1)});
  ScriptedServer server(s);
  SocketController c("127.0.0.1", server.port());
  listen(c);
  ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
  EXPECT_NE(failures[0].find("more than the limit"), std::string::npos) << failures[0];
  // 4 version + 16 challenge + 4 request + 3 separator = 27.
  EXPECT_EQ(server.received().size(), 27u);  // no OK: nothing more is taken
  EXPECT_FALSE(c.inPayload());
}

TEST_F(SocketControllerTest, HostileServersEndTheExchangeWithAReason) {
  const Bytes list = remote::encodeList("/", {"a.zip"});
  struct Case {
    const char* what;
    std::vector<Step> script;
    const char* reason;
  };
  // Announces the true size of the list and leaves the payload step to the case, which then breaks
  // that promise by sending 64 bytes too many or stopping after 3.
  auto withTail = [&](Step last) {
    auto s = opening();
    s.push_back({24, be32(100)});
    s.push_back({27, be32(std::uint32_t(list.size()))});
    s.push_back(last);
    return s;
  };
  auto closedEarly = opening();
  // The connection ends along with the greeting, before an answer code, so no payload has begun
  // and the reason differs from that of a list cut short.
  closedEarly.back().close = true;
  const std::vector<Case> cases{
      {"more than announced", withTail({31, cat({list, Bytes(64, 0)}), false}),
       "more than it announced"},
      // The close marks a list's end; what came is not a whole list.
      {"cut off in the payload", withTail({31, Bytes(list.begin(), list.begin() + 3), false, true}),
       "incomplete answer"},
      {"close in the handshake", closedEarly, "connection closed by server"},
  };
  for (const Case& k : cases) {
    ScriptedServer server(k.script);
    SocketController c("127.0.0.1", server.port());
    listen(c);
    ASSERT_TRUE(waitUntil([&] { return !failures.empty(); })) << k.what;
    EXPECT_NE(failures.back().find(k.reason), std::string::npos)
        << k.what << ": " << failures.back();
    EXPECT_FALSE(c.inPayload()) << k.what;
    EXPECT_TRUE(c.fileListArray().empty()) << k.what;
    failures.clear();
  }
}

TEST_F(SocketControllerTest, UnreachableServerSaysSo) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  // Read before close(), since a QTcpServer that is not listening reports port 0.
  const int port = probe.serverPort();
  probe.close();  // nothing listens there now
  std::vector<std::string> alerts;
  // Set before the controller is built, because the handler belongs to the class and not to one
  // connection.
  SocketController::setAlertHandler([&](const std::string& t) { alerts.push_back(t); });
  SocketController c("127.0.0.1", port);
  ASSERT_TRUE(waitUntil([&] { return !alerts.empty(); }));
  EXPECT_EQ(alerts[0], "server not reachable: 127.0.0.1:" + std::to_string(port));
  // The handler holds a reference to this test's vector, so it is taken out before the vector
  // goes.
  SocketController::setAlertHandler({});
}

TEST_F(SocketControllerTest, ServerThatStallsIsGivenUp) {
  // The bytes go through the real loopback; the stall timer runs on test time.
  Clock::instance().setManual(true);
  ScriptedServer server(opening());  // the greeting, then silence
  SocketController c("127.0.0.1", server.port());
  listen(c);
  // The client has had the greeting and asked for its list: from here on nothing comes.
  ASSERT_TRUE(waitUntil([&] { return !server.receivedAtLeast(21).empty(); }));
  // A condition that never holds makes this a plain wait, letting whatever is under way settle
  // before the test clock moves.
  waitUntil([] { return false; }, 50);
  // Stops one millisecond short, waits for a failure that must not come, then adds the last one,
  // which pins the timeout from both sides.
  Clock::instance().advance(SocketController::STALL_TIMEOUT_MS - 1);
  waitUntil([&] { return !failures.empty(); }, 50);
  EXPECT_TRUE(failures.empty()) << "given up before the stall timeout";
  Clock::instance().advance(1);
  ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
  EXPECT_NE(failures[0].find("stopped answering"), std::string::npos) << failures[0];
  Clock::instance().setManual(false);
}

TEST_F(SocketControllerTest, ServerThatDripsItsAnswerIsGivenUpAtTheExchangeDeadline) {
  // One byte every three seconds keeps the stall timer from firing; the deadline does not move.
  Clock::instance().setManual(true);
  std::vector<std::string> alerts;
  SocketController::setAlertHandler([&](const std::string& t) { alerts.push_back(t); });
  const Bytes payload = remote::encodeList("/", {"a.zip", "b.zip", "c.zip"});
  auto s = opening();
  s.push_back({24, be32(100)});
  s.push_back({27, be32(std::uint32_t(payload.size()))});
  // The script ends at the size announcement; the payload is sent by hand below, one byte at a
  // time.
  ScriptedServer server(s);
  SocketController c("127.0.0.1", server.port());
  listen(c);
  ASSERT_TRUE(waitUntil([&] { return c.inPayload(); }));
  const double deadline = c.exchangeDeadline();
  // The handshake's time, and the payload's at the lowest rate a server may send it.
  EXPECT_NEAR(deadline - Clock::instance().now(),
              SocketController::EXCHANGE_BASE_MS +
                  double(payload.size()) * 1000 / SocketController::MIN_BYTES_PER_SECOND,
              0.001);
  std::size_t sent = 0;
  // Runs while more than 3000 ms are left. With 7000 ms to go it sends a byte at 7000 and at 4000
  // and stops with 1000 left, which the steps below split into 999 and 1.
  while (Clock::instance().now() + 3000 < deadline) {
    server.send(0, {payload[sent++]});
    // The byte must have been taken in before time moves; otherwise the stall timer would see
    // silence and could end the exchange first.
    ASSERT_TRUE(waitUntil([&] { return c.payloadReceived() == sent; }));
    Clock::instance().advance(3000);
  }
  Clock::instance().advance(deadline - Clock::instance().now() - 1);
  waitUntil([&] { return !failures.empty(); }, 50);
  EXPECT_TRUE(failures.empty()) << "given up before the deadline";
  Clock::instance().advance(1);
  ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }));
  const std::string expected = "server too slow: 127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(failures[0], expected);
  // The whole vector is compared, so a second alert for the same failure would show up here.
  EXPECT_EQ(alerts, std::vector<std::string>{expected});
  EXPECT_FALSE(c.inPayload());
  // Zero stands for no exchange running.
  EXPECT_EQ(c.exchangeDeadline(), 0);
  SocketController::setAlertHandler({});
  Clock::instance().setManual(false);
}

// --- page streams ------------------------------------------------------------------------------

struct StreamTest : SocketControllerTest {
  Bytes page = testsupport::plainPage(8, 6, 0x336699);
  const std::string path = "/c/a.zip";
  // Where the client's archive request ends: 4 + 16 bytes of handshake, then the request, whose
  // length depends on the path. The path is written out again here, so it must change together
  // with `path`, or the steps are released at the wrong moment.
  std::size_t requestEnd = 20 + remote::encodeRequest(52, "/", "/c/a.zip").size();

  // Up to the first page's size announcement, for an archive of `count` pages.
  std::vector<Step> streamScript(std::int32_t count, const Bytes& firstPage) {
    auto s = opening();
    s.push_back({requestEnd, be32(102)});
    s.push_back({requestEnd + 3, cat({be32(std::uint32_t(count)), be32(12345)})});
    s.push_back({requestEnd + 7, be32(std::uint32_t(firstPage.size()))});
    s.push_back({requestEnd + 11, firstPage});
    return s;
  }
};

TEST_F(StreamTest, PageCompletesAtNBytesAndIsShownAndRecorded) {
  // With the socket left open, only the announced byte count can tell the client that the page is
  // complete; the end mark is part of that count.
  Bytes payload = cat({page, {remote::EOT}});
  ScriptedServer server(streamScript(5, payload));  // the connection stays open
  FileManager& fm = FileManager::getInstance();
  bool shown = false;
  fm.addEventListener(FileManager::PAGE_LOADED, [&](Event&) { shown = true; });
  fm.openRemote("127.0.0.1", server.port(), path, 2);
  EXPECT_TRUE(Settings::isPageMode);
  // Turns true only once a page has arrived whole, so the client's bytes can be compared in full
  // below.
  ASSERT_TRUE(waitUntil([&] { return fm.isNetwork(); }));
  auto* stream = dynamic_cast<RemoteStream*>(fm.currentSource());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fm.socketController(), &stream->controller());
  ASSERT_EQ(server.receivedAtLeast(1).size(), 1u);
  EXPECT_EQ(
      server.receivedAtLeast(1)[0],
      cat({be32(1), CHALLENGE, remote::encodeRequest(52, "/", path), SEP, be32(2), OK_BYTES}));
  EXPECT_EQ(fm.totalPage(), 5);
  EXPECT_EQ(fm.fileSize(), 12345u);
  EXPECT_EQ(fm.server(), "net");
  EXPECT_EQ(FileManager::getFilePath(), path);
  EXPECT_EQ(stream->controller().mode(), SocketController::GET_FILEPAGE);
  EXPECT_TRUE(waitUntil([&] { return shown; }));
  // Writes out the pending history entry before the database is read.
  fm.history().flush();
  DataManager& dm = DataManager::getInstance();
  dm.connect();
  const auto net = dm.getFileDataList("net");
  // Closed before the assertions, because a failed ASSERT returns from the test at once.
  dm.close();
  ASSERT_FALSE(net.empty());
  EXPECT_EQ(net[0].filePath(), path);
  EXPECT_EQ(net[0].page(), 2);
}

TEST_F(StreamTest, PageWithoutEotIsAskedForAgainOnANewConnection) {
  Bytes bad = page;
  // A wrong byte where the end mark belongs: the announced size is met, yet the page must not be
  // accepted.
  bad.push_back(9);
  ScriptedServer server(streamScript(5, bad));
  FileManager& fm = FileManager::getInstance();
  fm.openRemote("127.0.0.1", server.port(), path, 3);
  // Counts the connections that got as far as naming a page: 3 bytes of separator and 4 of page
  // number after the request.
  ASSERT_TRUE(waitUntil([&] { return server.receivedAtLeast(requestEnd + 7).size() >= 2; }));
  // The stream and its retry: the retry asks for the same page.
  const Bytes retry = server.receivedAtLeast(requestEnd + 7)[1];
  EXPECT_EQ(Bytes(retry.begin() + long(requestEnd) + 3, retry.begin() + long(requestEnd) + 7),
            be32(3));
  // A page that failed its check does not make the stream the open source.
  EXPECT_FALSE(fm.isNetwork());
}

// A path the server answers with a folder's list has no pages: the open ends, said on screen,
// and what was open stays.
TEST_F(StreamTest, AFolderAnsweredForAnArchiveEndsTheOpenAndSaysSo) {
  const Bytes list = remote::encodeList("/c/a.zip/", {"x.cbz"});
  auto script = opening();
  script.push_back({requestEnd, be32(100)});
  script.push_back({requestEnd + 3, be32(std::uint32_t(list.size()))});
  // Released at +7, not +11: for a list the client sends its OK straight after the separator, with
  // no page number between them.
  script.push_back({requestEnd + 7, list, true});
  ScriptedServer server(script);
  std::vector<std::string> alerts;
  PanelManager::getInstance().setAlertShower([&](const std::string& l) { alerts.push_back(l); });
  FileManager& fm = FileManager::getInstance();
  fm.openRemote("127.0.0.1", server.port(), path, 0);
  // openRemote returns before the exchange is over, so the open is still pending here.
  EXPECT_TRUE(fm.isOpening());
  ASSERT_TRUE(waitUntil([&] { return !alerts.empty(); }));
  EXPECT_EQ(alerts, std::vector<std::string>{"a.zip: not an archive"});
  EXPECT_FALSE(fm.isOpening());
  EXPECT_FALSE(fm.isNetwork());
  PanelManager::getInstance().setAlertShower(nullptr);
}

TEST_F(StreamTest, RetriesAreBoundedAndEndInAnAlert) {
  Bytes bad = page;
  bad.push_back(9);
  ScriptedServer server(streamScript(5, bad));
  SocketController c("127.0.0.1", server.port());
  listen(c);
  // Called before the first wait, so the connection asks for the archive and not for a folder
  // list; the script's offsets count on that longer request.
  c.streaming(path);
  // A longer limit than the other waits, since four exchanges have to fail one after another.
  ASSERT_TRUE(waitUntil([&] { return !failures.empty(); }, 6000));
  EXPECT_NE(failures[0].find("keep failing"), std::string::npos) << failures[0];
  // The stream and three retries.
  EXPECT_EQ(server.receivedAtLeast(requestEnd).size(), 1u + SocketController::MAX_PAGE_RETRIES);
  EXPECT_FALSE(c.waitingOverlayShown());
}

}  // namespace
}  // namespace paxu
