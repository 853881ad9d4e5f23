/*
 * Serves broken, oversized or stalling answers from a loopback server and checks that the catalog
 * code gives up on them soon, with one alert and little memory. A case's route answers the request
 * made by OpdsLibrary; the FEED_FAILED event ends the wait, and the alert's text arrives through
 * the shower set on PanelManager. Memory is judged by two readings of the process's peak, which
 * does not fall again, so the first has to be taken before anything is served. The second test
 * does the same with a page of a streamed comic.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>

#include "LoopbackHttp.h"
#include "managers/OpdsLibrary.h"
#include "managers/PanelManager.h"
#include "platform/Diagnostics.h"
#include "platform/HttpFetch.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

using testsupport::LoopbackHttp;
using testsupport::waitUntil;

// The peak of this process's resident memory, in MB.
long peakMegabytes() {
  // Linux keeps this file for each process; where it cannot be opened the result is 0.
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  // The line reads like "VmHWM:  204800 kB": the label of six characters is cut off, the first
  // word is the number, and dividing by 1024 gives 200 MB.
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toLong() / 1024;
  return 0;
}

// Writes `piece` again and again for as long as the reader takes it.
void endless(QTcpSocket& s, const QByteArray& head, const QByteArray& piece) {
  s.write(head);
  // Becomes null when the socket is deleted, so a late call writes nothing.
  QPointer<QTcpSocket> sock(&s);
  auto more = [sock, piece] {
    // The server runs in the process whose memory is measured. Writing only while less than 1 MB
    // is waiting keeps its own buffer from adding to the peak.
    if (sock && sock->bytesToWrite() < (1 << 20)) sock->write(piece.repeated(64));
  };
  QObject::connect(&s, &QTcpSocket::bytesWritten, &s, more);
  // Starts the flow; after that each bytesWritten signal asks for the next portion.
  more();
}

const QByteArray ATOM_HEAD = "<feed xmlns='http://www.w3.org/2005/Atom'>";

struct Hostile {
  const char* name;
  LoopbackHttp::Route route;
  const char* alert;  // a part of the alert line
};

// Each hostile answer ends in one alert, within the time its fetch is given, without the
// memory growing with what the server sends.
TEST(CatalogHostile, EveryHostileAnswerEndsInOneAlert) {
  Diagnostics::setEchoFailures(false);
  // 15 s without a byte, 60 s in all, shortened to 0.3 s and 1.2 s.
  HttpFetch::setTimeScale(0.02);
  std::vector<std::string> alerts;
  PanelManager::getInstance().setAlertShower(
      [&](const std::string& line) { alerts.push_back(line); });

  const Hostile cases[] = {
      {"a feed without end",
       [](QTcpSocket& s, const testsupport::HttpRequest&) {
         // No length is announced, so the 16 MB limit can only be noticed by counting what
         // arrives.
         endless(s, "HTTP/1.1 200 OK\r\nContent-Type: application/atom+xml\r\n\r\n" + ATOM_HEAD,
                 "<entry><title>again</title></entry>");
       },
       "sent more than 16 MB"},
      {"a feed announced at 2 GB",
       [](QTcpSocket& s, const testsupport::HttpRequest&) {
         // 2147483648 bytes are 2048 MB. Hardly any of it is sent, so the refusal has to come from
         // the header.
         s.write("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n" + ATOM_HEAD);
       },
       "offers 2048 MB"},
      {"deep nesting",
       [](QTcpSocket& s, const testsupport::HttpRequest&) {
         // 100000 times 7 bytes is about 700 KB, well below the size limit, so it is the depth
         // that ends this one.
         LoopbackHttp::answer(s, 200, ATOM_HEAD + QByteArray("<entry>").repeated(100000));
       },
       "nested too deeply"},
      {"an entity bomb",
       [](QTcpSocket& s, const testsupport::HttpRequest&) {
         // Each entity holds the one before it ten times: a0 has 3 letters, a1 has 30, and a9
         // would come to 3 billion from a few hundred bytes.
         QByteArray dtd = "<!DOCTYPE feed [<!ENTITY a0 'lol'>";
         for (int i = 1; i < 10; ++i)
           dtd += "<!ENTITY a" + QByteArray::number(i) + " '" +
                  ("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "'>";
         LoopbackHttp::answer(s, 200, dtd + "]>" + ATOM_HEAD + "<title>&a9;</title></feed>");
       },
       "document type"},
      {"a redirect loop",
       [](QTcpSocket& s, const testsupport::HttpRequest&) {
         // The feed's address redirects to itself, so following it has no end but the limit on
         // redirects.
         LoopbackHttp::answer(s, 302, "", "text/plain", "Location: /feed\r\n");
       },
       "redirects more than"},
      {"a server that stalls", [](QTcpSocket&, const testsupport::HttpRequest&) {},
       "sent nothing for"},
      {"a feed dripping within the stall time",
       [](QTcpSocket& s, const testsupport::HttpRequest&) {
         s.write("HTTP/1.1 200 OK\r\nContent-Type: application/atom+xml\r\n\r\n" + ATOM_HEAD);
         // An XML comment every 50 ms keeps well within the stall time of 0.3 s, so only the limit
         // on the whole fetch can end this one. The timer belongs to the socket and goes with it.
         auto* t = new QTimer(&s);
         QObject::connect(t, &QTimer::timeout, &s, [&s] { s.write("<!-- -->"); });
         t->start(50);
       },
       "took longer than"},
      {"an error page",
       [](QTcpSocket& s, const testsupport::HttpRequest&) {
         LoopbackHttp::answer(s, 500, "<html>oops</html>", "text/html");
       },
       "answered 500"},
  };
  const long before = peakMegabytes();
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttp server;
    ASSERT_TRUE(server.listen());
    server.route("/feed", c.route);
    alerts.clear();
    OpdsLibrary& library = OpdsLibrary::getInstance();
    bool failed = false;
    const auto id =
        library.addEventListener(OpdsLibrary::FEED_FAILED, [&](Event&) { failed = true; });
    QElapsedTimer clock;
    clock.start();
    library.browse(server.url("/feed"));
    EXPECT_TRUE(waitUntil([&] { return failed; }, 10000));
    // The listener refers to `failed`, which ends with this round, so it must be removed before
    // the next.
    library.removeEventListener(OpdsLibrary::FEED_FAILED, id);
    // Far above the 1.2 s a whole fetch is given, yet short of the 10 s wait, so a limit that does
    // not work shows here.
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
    EXPECT_EQ(alerts[0].find('\n'), std::string::npos);
  }
  // What the server sent beyond the caps was never held.
  EXPECT_LT(peakMegabytes() - before, 120);
}

// A page of a stream announced at 2 GB is refused from its header: the open fails with one
// alert and nothing was opened.
TEST(CatalogHostile, AStreamedPageAnnouncedAt2GBIsRefused) {
  Diagnostics::setEchoFailures(false);
  std::vector<std::string> alerts;
  PanelManager::getInstance().setAlertShower(
      [&](const std::string& line) { alerts.push_back(line); });
  LoopbackHttp server;
  ASSERT_TRUE(server.listen());
  server.route("/page", [](QTcpSocket& s, const testsupport::HttpRequest&) {
    s.write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 2147483648\r\n\r\n");
    // A first megabyte does follow the header, as from a real server, but must not be waited for
    // or collected.
    s.write(QByteArray(1 << 20, 'x'));
  });
  const long before = peakMegabytes();
  OpdsLibrary::getInstance().openStream(server.url("/page?n={pageNumber}"), 10, "big", 0);
  ASSERT_TRUE(waitUntil([&] { return !alerts.empty(); }, 10000));
  // Pages have a limit of their own, 64 MB against the 16 MB of a feed.
  EXPECT_NE(alerts[0].find("offers 2048 MB, more than the 64 MB"), std::string::npos) << alerts[0];
  EXPECT_LT(peakMegabytes() - before, 64);
}

}  // namespace
}  // namespace paxu
