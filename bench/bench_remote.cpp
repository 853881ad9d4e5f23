// The remote library over loopback, our server in a process of its own: OPEN to first page
// shown and the page move while streaming (against the same move read locally, uncached), with
// 2 MB pages; then 100 clients each streaming 50 pages: pages per second, the longest wait for
// one page, and the server's peak memory; and the same 100 clients' pages through the catalog
// side's page stream over HTTP keep-alive.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "BenchNoise.h"
#include "BenchUtil.h"
#include "comic/ZipImage.h"
#include "formats/RemoteProtocol.h"
#include "managers/FileManager.h"
#include "managers/SocketController.h"
#include "platform/Diagnostics.h"
#include "platform/DisplayObject.h"
#include "support/PageArchive.h"

using namespace paxu;
using paxu::bench::nowMs;
using Bytes = std::vector<std::uint8_t>;

namespace {

using bench::noisyPng;
using bench::waitFor;

// A page stream driven by hand: the protocol's steps without the reader behind it.
class RawStreamer {
 public:
  // hold: after its pages the stream stays open and silent, as a reader reading.
  RawStreamer(quint16 port, std::string path, int pages, const char* from = nullptr,
              bool hold = false)
      : _path(std::move(path)), _pages(pages), _hold(hold) {
    // The constructor only starts the exchange; the steps run from these handlers as the event
    // loop delivers data. The lambdas capture this, so a streamer must keep its address while its
    // socket lives.
    QObject::connect(&_s, &QTcpSocket::readyRead, [this] { onData(); });
    // Losing the connection is a failure only before the last page: onData() sets _done ahead of
    // its own abort(), so closing after a full run is not counted here.
    QObject::connect(&_s, &QTcpSocket::disconnected, [this] {
      if (!_done) _failed = true;
    });
    // The source address has to be bound before connecting. It lets one machine pose as several
    // clients, since the whole 127.x.x.x range is loopback.
    if (from) _s.bind(QHostAddress(QString::fromLatin1(from)));
    _s.connectToHost(QHostAddress::LocalHost, port);
  }
  bool done() const { return _done || _failed; }
  bool failed() const { return _failed; }
  double longestWaitMs() const { return _longest; }

 private:
  void send(const Bytes& b) { _s.write(reinterpret_cast<const char*>(b.data()), qint64(b.size())); }
  void sendInt(std::int32_t v) {
    Bytes b;
    remote::putInt32(b, v);
    send(b);
  }
  // A state machine over whatever bytes have arrived. Each case returns until its whole message is
  // in the buffer and otherwise consumes it and moves on, so a message split over several reads,
  // or several messages in one read, both work.
  void onData() {
    const QByteArray in = _s.readAll();
    _in.insert(_in.end(), in.begin(), in.end());
    for (;;) {
      switch (_step) {
        case 0:
          if (_in.size() < 4) return;
          take(4), sendInt(1), _step = 1;
          break;
        case 1:
          if (_in.size() < remote::CHALLENGE_BYTES) return;
          send(Bytes(_in.begin(), _in.begin() + remote::CHALLENGE_BYTES));
          take(remote::CHALLENGE_BYTES), _step = 2;
          break;
        case 2:
          // A two-byte length and then that many bytes, which are skipped unread. The first test
          // guards the second, which reads the length itself from the buffer.
          if (_in.size() < 2 || _in.size() < 2u + remote::getUint16(_in.data())) return;
          take(2 + remote::getUint16(_in.data()));
          send(remote::encodeRequest(52, "/", _path)), _step = 3;
          break;
        case 3:
          if (_in.size() < 4) return;
          // The request sent with 52 must be answered by 102; another reply ends the stream as
          // failed.
          if (remote::getInt32(_in.data()) != 102) return fail();
          // The text "/" behind its two-byte length, 1.
          take(4), send({0, 1, '/'}), _step = 4;
          break;
        case 4:
          if (_in.size() < 8) return;
          take(8), ask();
          break;
        case 5:
          if (_in.size() < 4) return;
          // The answer to a page index starts with its size. The stream confirms with a 1 and then
          // waits for that many bytes in step 6.
          _n = remote::getUint32(_in.data());
          take(4), sendInt(1), _step = 6;
          break;
        case 6:
          if (_in.size() < _n) return;
          // The end mark is the last of the _n bytes, so a mismatch means the page is cut short or
          // the stream is out of step.
          if (_in[_n - 1] != remote::EOT) return fail();
          take(_n);
          // Measured from sending the index to holding the page's last byte, so the size message
          // and its confirmation are part of the wait.
          _longest = std::max(_longest, nowMs() - _asked);
          // The next page is asked for only once this one is complete, so a client has one page
          // under way at a time.
          if (++_got == _pages) {
            _done = true;
            if (!_hold) _s.abort();
            return;
          }
          ask();
          break;
      }
    }
  }
  void ask() {
    _asked = nowMs();
    // big.cbz has five pages, so the index runs 0 to 4 and starts over: 50 pages read the archive
    // ten times.
    sendInt(_got % 5), _step = 5;
  }
  void take(std::size_t n) { _in.erase(_in.begin(), _in.begin() + long(n)); }
  void fail() {
    _failed = true;
    _s.abort();
  }
  QTcpSocket _s;
  std::string _path;
  int _pages;
  Bytes _in;
  int _step = 0, _got = 0;
  std::uint32_t _n = 0;
  double _asked = 0, _longest = 0;
  bool _hold = false;
  bool _done = false, _failed = false;
};

// A page-stream reader of the catalog side: one keep-alive connection, one page asked at a time
// as its template names it, each answer read to its Content-Length.
class HttpStreamer {
 public:
  HttpStreamer(quint16 port, std::string path, int pages) : _path(std::move(path)), _pages(pages) {
    // The first request has to wait for the connection; the later ones are sent by onData() as
    // each answer completes.
    QObject::connect(&_s, &QTcpSocket::connected, [this] { ask(); });
    QObject::connect(&_s, &QTcpSocket::readyRead, [this] { onData(); });
    QObject::connect(&_s, &QTcpSocket::disconnected, [this] {
      if (!_done) _failed = true;
    });
    _s.connectToHost(QHostAddress::LocalHost, port);
  }
  bool done() const { return _done || _failed; }
  bool failed() const { return _failed; }
  double longestWaitMs() const { return _longest; }

 private:
  void ask() {
    _asked = nowMs();
    // For the first page of /big.cbz this asks for /page/big.cbz?page=0&width=. HTTP/1.1 keeps the
    // connection open unless told otherwise, so no header asks for it.
    const std::string request = "GET /page" + _path + "?page=" + std::to_string(_got % 5) +
                                "&width= HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    _s.write(request.data(), qint64(request.size()));
  }
  void onData() {
    _in += _s.readAll();
    for (;;) {
      if (_body < 0) {
        const qsizetype end = _in.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Header names may come in any case, so the head is lowered once, and the status line is
        // compared in lower case too.
        const QByteArray head = _in.left(end).toLower();
        if (!head.startsWith("http/1.1 200")) return fail();
        const qsizetype at = head.indexOf("content-length:");
        if (at < 0) return fail();
        // 15 is the length of "content-length:". From "content-length: 2048" the rest of the line
        // is trimmed and read as 2048.
        _body = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        _in.remove(0, end + 4);
      }
      if (_in.size() < _body) return;
      _in.remove(0, _body);
      _body = -1;
      _longest = std::max(_longest, nowMs() - _asked);
      if (++_got == _pages) {
        _done = true;
        _s.abort();
        return;
      }
      ask();
    }
  }
  void fail() {
    _failed = true;
    _s.abort();
  }
  QTcpSocket _s;
  std::string _path;
  int _pages, _got = 0;
  QByteArray _in;
  // Body bytes the current answer must bring, or -1 while its headers are still incomplete. It
  // goes back to -1 after each page, before the next request.
  qint64 _body = -1;
  double _asked = 0, _longest = 0;
  bool _done = false, _failed = false;
};

// 100 clients at once, each streaming 50 pages of /big.cbz from port.
struct Run {
  double pagesPerS = 0, longestMs = 0;
  int failed = 0;
};
// Streamer needs a constructor taking port, path and page count, and done(), failed() and
// longestWaitMs().
template <class Streamer>
Run streamAll(quint16 port) {
  std::vector<std::unique_ptr<Streamer>> clients;
  // The clock starts before the first connection, so connecting and the opening steps count
  // towards the rate.
  const double t0 = nowMs();
  for (int i = 0; i < 100; ++i) clients.push_back(std::make_unique<Streamer>(port, "/big.cbz", 50));
  waitFor(
      [&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->done(); }); },
      120000);
  Run run;
  // 5,000 pages over the elapsed seconds: 4,000 ms gives 1,250 pages/s. The number is fixed, so
  // read the rate together with the failed count.
  run.pagesPerS = 100 * 50 / ((nowMs() - t0) / 1000);
  for (auto& c : clients) {
    run.longestMs = std::max(run.longestMs, c->longestWaitMs());
    // done() is also true after a failure, so !done() adds the clients still waiting when the time
    // limit ran out.
    run.failed += c->failed() || !c->done();
  }
  return run;
}

// Reads the kernel's high-water mark of resident memory: "VmHWM: 204800 kB" gives 204800. Returns
// -1 if the process is gone or the line is not there.
long peakKb(qint64 pid) {
  QFile f(QString("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, which picks its platform plugin then.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir data;
  // The server started below inherits this variable along with the rest of the environment.
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  bench::Figures figures(argc, argv);
  Diagnostics::setEchoFailures(false);
  const bool any = figures.want("remote_first_page_ms") || figures.want("remote_next_page_ms") ||
                   figures.want("server_pages_per_s_100") || figures.want("server_peak_mb_100") ||
                   figures.want("server_good_client_ms_under_flood") ||
                   figures.want("server_http_pages_per_s_100");
  if (!any) return 0;

  QTemporaryDir tmp;
  const std::filesystem::path root = tmp.path().toStdString();
  std::vector<Bytes> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(noisyPng(std::uint32_t(i)));
  testsupport::writeArchive((root / "big.cbz").string(), pages);
  testsupport::writeArchive((root / "small.cbz").string(),
                            {testsupport::plainPage(40, 60, 0x808080)});

  FileManager& fm = FileManager::getInstance();
  Sprite pageView;
  fm.setPageViewPanel(&pageView);
  // Pages made current, from any source: counted where the source hands the page over.
  auto shownCount = [&fm] { return int(fm.currentPage().shown()); };

  // Our server in a process of its own, as a reader meets it.
  QProcess server;
  // The server is looked for one directory above the bench's own: build/bench/bench_remote starts
  // build/paxu-server.
  server.setProgram(QString::fromStdString(
      (std::filesystem::path(argv[0]).parent_path().parent_path() / "paxu-server").string()));
  // Port 0 lets the system pick free ports; the real numbers are read from the server's first two
  // lines of output.
  server.setArguments({tmp.path(), "--port", "0", "--http", "0"});
  server.setStandardErrorFile(QProcess::nullDevice());
  server.start();
  if (!server.waitForReadyRead(10000)) {
    std::fprintf(stderr, "bench_remote: paxu-server did not start\n");
    return 1;
  }
  const QString line = QString::fromUtf8(server.readLine()).trimmed();
  const quint16 port = quint16(line.section(':', -1).toUInt());
  // The second line names the catalog: http://127.0.0.1:PORT/opds.
  if (!server.canReadLine()) server.waitForReadyRead(10000);
  const QString httpLine = QString::fromUtf8(server.readLine()).trimmed();
  const quint16 httpPort = quint16(httpLine.section(':', -1).section('/', 0, 0).toUInt());

  if (figures.want("remote_first_page_ms") || figures.want("remote_next_page_ms")) {
    std::vector<double> first, next, local;
    // Three moves from page 0 stay inside the five pages, and 11 rounds of them give 33 samples,
    // as many as the local run takes.
    for (int round = 0; round < 11; ++round) {
      // Read before the open, so that the wait ends on a page shown by this round and not on one
      // left from the round before.
      const int before = shownCount();
      const double t0 = nowMs();
      fm.openRemote("127.0.0.1", port, "/big.cbz", 0);
      waitFor([&] { return shownCount() > before; });
      first.push_back(nowMs() - t0);
      for (int k = 0; k < 3; ++k) next.push_back(bench::nextPageMs(fm));
    }
    // The same page moves on the archive opened locally.
    local = bench::localNextPagesMs(fm, (root / "big.cbz").string(), 33);
    const double nextMs = bench::median(next), localMs = bench::median(local);
    if (figures.want("remote_first_page_ms"))
      figures.print("remote_first_page_ms", bench::median(first), "ms");
    if (figures.want("remote_next_page_ms")) {
      figures.print("remote_next_page_ms", nextMs, "ms");
      figures.print("local_next_page_ms", localMs, "ms");
      figures.print("remote_next_page_ratio", localMs > 0 ? nextMs / localMs : 0, "x");
    }
  }

  if (figures.want("server_pages_per_s_100") || figures.want("server_peak_mb_100")) {
    const Run run = streamAll<RawStreamer>(port);
    // Read right after this run: the mark does not fall again, so a later reading would take in
    // the HTTP and flood runs as well.
    const long kb = peakKb(server.processId());
    figures.print("server_pages_per_s_100", run.pagesPerS, "pages/s");
    figures.print("server_longest_page_wait_ms_100", run.longestMs, "ms");
    figures.print("server_failed_clients_100", run.failed, "clients");
    figures.print("server_peak_mb_100", kb / 1024.0, "MB");
  }
  if (figures.want("server_http_pages_per_s_100")) {
    const Run run = streamAll<HttpStreamer>(httpPort);
    figures.print("server_http_pages_per_s_100", run.pagesPerS, "pages/s");
    figures.print("server_http_longest_page_wait_ms_100", run.longestMs, "ms");
    figures.print("server_http_failed_clients_100", run.failed, "clients");
  }
  if (figures.want("server_good_client_ms_under_flood")) {
    // 1,000 streams that took a page and rest, from ten addresses (the server holds at most 128
    // from one); then a reader from another one opens a stream and takes a page, over and over.
    std::vector<std::unique_ptr<RawStreamer>> flood;
    const double t0 = nowMs();
    for (int i = 0; i < 1000; ++i) {
      const std::string from = "127.0.1." + std::to_string(1 + i % 10);
      // The constructor uses the address at once and does not keep the pointer, so from may end
      // with this pass of the loop.
      flood.push_back(std::make_unique<RawStreamer>(port, "/small.cbz", 1, from.c_str(), true));
      // In batches, as readers come: the backlog is not what is measured.
      if (i % 100 == 99)
        waitFor(
            [&] {
              return std::all_of(flood.begin(), flood.end(), [](auto& c) { return c->done(); });
            },
            60000);
    }
    std::vector<double> good;
    for (int round = 0; round < 21; ++round) {
      const double t = nowMs();
      // Lives for one round, so its connection is closed before the next round opens another.
      RawStreamer reader(port, "/big.cbz", 1, "127.0.0.1");
      waitFor([&] { return reader.done(); }, 10000);
      // A round that fails or times out leaves no sample; if none succeeds, -1 is printed in place
      // of a median.
      if (reader.done() && !reader.failed()) good.push_back(nowMs() - t);
    }
    int held = 0;
    // Counts the streams that got their page; one dropped before that is marked failed and left
    // out.
    for (auto& c : flood) held += c->done() && !c->failed();
    figures.print("server_good_client_ms_under_flood", good.empty() ? -1 : bench::median(good),
                  "ms");
    figures.print("server_flood_streams_held", held, "streams");
    figures.print("server_flood_setup_s", (nowMs() - t0) / 1000, "s");
  }
  // The server does not end by itself here. Waiting for its exit means it is gone before the
  // temporary directory it serves is removed.
  server.kill();
  server.waitForFinished();
  return 0;
}
