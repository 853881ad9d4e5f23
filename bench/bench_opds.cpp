// The catalog client: reading a 500-entry acquisition feed; and, against our server's catalog
// side in a process of its own on loopback, a streamed comic's first page on screen and its next
// page (a reader's pause after each page) against the same move on the archive read locally.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "BenchNoise.h"
#include "BenchUtil.h"
#include "comic/ZipImage.h"
#include "managers/FileManager.h"
#include "managers/OpdsLibrary.h"
#include "platform/Diagnostics.h"
#include "platform/DisplayObject.h"
#include "platform/OpdsXml.h"
#include "support/PageArchive.h"

using namespace paxu;
using paxu::bench::nowMs;
using Bytes = std::vector<std::uint8_t>;

namespace {

using bench::noisyPng;
using bench::waitFor;

// An acquisition feed as servers write one: each entry with its dates, author, summary, cover,
// thumbnail and two acquisition links.
QByteArray acquisitionFeed(int entries) {
  // The addresses in the feed are relative, the next link being only a query, so they mean
  // something only together with the base URL that main hands to parseFeed.
  QByteArray xml =
      "<?xml version='1.0' encoding='utf-8'?>\n<feed xmlns='http://www.w3.org/2005/Atom' "
      "xmlns:dc='http://purl.org/dc/terms/' xmlns:opds='http://opds-spec.org/2010/catalog'>"
      "<id>urn:all</id><title>All comics</title><updated>2027-01-01T00:00:00Z</updated>"
      "<link rel='next' type='application/atom+xml;profile=opds-catalog' href='?page=2'/>";
  for (int i = 0; i < entries; ++i) {
    const QByteArray n = QByteArray::number(i);
    // The number goes into the title, id and links, so no two entries are alike: entry 7 has the
    // id urn:c:7 and the link /get/cbz/7. The escaped ampersand gives each summary an entity to
    // decode.
    xml += "<entry><title>Comic number " + n + ": a title of some length</title><id>urn:c:" + n +
           "</id><updated>2027-01-01T00:00:00Z</updated><author><name>Some Author</name>"
           "</author><dc:language>en</dc:language><summary type='text'>A summary of the comic, "
           "one sentence or two long, as catalogs give them for each entry &amp; more.</summary>"
           "<link rel='http://opds-spec.org/image' type='image/jpeg' href='/cover/" +
           n +
           "'/><link rel='http://opds-spec.org/image/thumbnail' type='image/jpeg' href='/thumb/" +
           n +
           "'/><link rel='http://opds-spec.org/acquisition' type='application/x-cbz' "
           "href='/get/cbz/" +
           n +
           "'/><link rel='http://opds-spec.org/acquisition' type='application/pdf' "
           "href='/get/pdf/" +
           n + "'/></entry>";
  }
  return xml + "</feed>";
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the QApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir data;
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  // Data and cache share one temporary folder, so each run starts empty. The server started below
  // inherits both variables.
  qputenv("XDG_CACHE_HOME", data.path().toUtf8());
  bench::Figures figures(argc, argv);
  Diagnostics::setEchoFailures(false);

  if (figures.want("opds_feed_parse_ms")) {
    const QByteArray feed = acquisitionFeed(500);
    std::vector<double> times;
    // The feed and the error string are new in each round, so no entries carry over, and the feed
    // is destroyed after its time is taken.
    for (int round = 0; round < 31; ++round) {
      OpdsFeed parsed;
      std::string error;
      const double t0 = nowMs();
      if (!opds::parseFeed(feed, QUrl("http://127.0.0.1/opds/all"), parsed, error) ||
          parsed.entries.size() != 500) {
        std::fprintf(stderr, "bench_opds: the feed did not parse: %s\n", error.c_str());
        return 1;
      }
      times.push_back(nowMs() - t0);
    }
    figures.print("opds_feed_parse_ms", bench::median(times), "ms");
  }

  if (!figures.want("opds_first_page_ms") && !figures.want("opds_next_page_ratio")) return 0;
  // Declared before the server process, so it is destroyed after it: the folder outlasts the
  // process that serves it.
  QTemporaryDir tmp;
  const std::filesystem::path root = tmp.path().toStdString();
  std::vector<Bytes> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(noisyPng(std::uint32_t(i)));
  testsupport::writeArchive((root / "big.cbz").string(), pages);

  QProcess server;
  // Goes up two levels from argv[0]: build/bench/bench_opds leads to build/paxu-server.
  server.setProgram(QString::fromStdString(
      (std::filesystem::path(argv[0]).parent_path().parent_path() / "paxu-server").string()));
  server.setArguments({tmp.path(), "--port", "0", "--http", "0"});
  server.setStandardErrorFile(QProcess::nullDevice());
  server.start();
  QByteArray out;
  // Output may arrive in pieces, so it is gathered and searched as a whole. Once /opds is there,
  // the host and port before it are complete.
  if (!waitFor([&] {
        server.waitForReadyRead(20);
        out += server.readAllStandardOutput();
        return out.contains("/opds");
      })) {
    // Returning here destroys the QProcess, which kills a server still running.
    std::fprintf(stderr, "bench_opds: paxu-server did not start\n");
    return 1;
  }
  const int at = out.indexOf("http://");
  const QByteArray base = out.mid(at, out.indexOf("/opds", at) - at);
  const std::string tmpl =
      (base + "/page/big.cbz?page={pageNumber}&width={maxWidth}").toStdString();

  FileManager& fm = FileManager::getInstance();
  Sprite pageView;
  fm.setPageViewPanel(&pageView);
  auto shownCount = [&fm] { return int(fm.currentPage().shown()); };
  std::vector<double> first, next, local;
  // Eleven rounds of three turns give 33 next-page times. An opening and three turns need four
  // pages at most, within the six of the archive.
  for (int round = 0; round < 11; ++round) {
    // Read before the stream is opened, so a page shown during the call itself still counts.
    const int before = shownCount();
    const double t0 = nowMs();
    OpdsLibrary::getInstance().openStream(tmpl, 6, "big", 0);
    waitFor([&] { return shownCount() > before; });
    first.push_back(nowMs() - t0);
    // The reader reads the page, then turns.
    for (int k = 0; k < 3; ++k) next.push_back(bench::nextPageMs(fm, 150));
  }
  // The same moves on the archive opened locally.
  local = bench::localNextPagesMs(fm, (root / "big.cbz").string(), 33, 20);
  const double nextMs = bench::median(next), localMs = bench::median(local);
  if (figures.want("opds_first_page_ms"))
    figures.print("opds_first_page_ms", bench::median(first), "ms");
  if (figures.want("opds_next_page_ratio")) {
    figures.print("opds_next_page_ms", nextMs, "ms");
    figures.print("opds_local_next_page_ms", localMs, "ms");
    // 30 ms streamed against 20 ms local prints 1.5; a local median of zero prints 0 instead of
    // dividing by it.
    figures.print("opds_next_page_ratio", localMs > 0 ? nextMs / localMs : 0, "x");
  }
  // Asks the server to quit and waits up to three seconds; after that the QProcess destructor
  // kills it.
  server.terminate();
  server.waitForFinished(3000);
  return 0;
}
