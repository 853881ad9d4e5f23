// The other archive kinds against CBZ, on 400 pages of 7.6 megapixels (about 1 GB): time to the
// first page of a CBR (stored), of a solid CB7 and of the same pages as a CBZ; the jump from the
// first page of the solid CB7 to page 200, against unpacking the pages between plus one decode;
// peak memory while the solid archive is read; an A4 PDF page drawn for a 1080-high view.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "BenchPageWait.h"
#include "BenchUtil.h"
#include "comic/ArchivePages.h"
#include "comic/PdfPages.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/LibArchive.h"
#include "managers/FileManager.h"
#include "platform/ByteSource.h"
#include "platform/DisplayObject.h"
#include "platform/ImageDecoder.h"
#include "support/OtherArchives.h"

using namespace paxu;
using paxu::bench::median;
using paxu::bench::msToPage;
using paxu::bench::nowMs;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int PAGES = 400;
constexpr int W = 3200, H = 2376;  // 7.6 MP
constexpr int DISTINCT = 8;

// A grey page with fine grain: a 7.6 MP JPEG of about 2.6 MB.
Bytes grainyJpeg(int seed) {
  QImage img(W, H, QImage::Format_RGB32);
  std::mt19937 rng(seed);
  for (int y = 0; y < H; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < W; ++x) {
      const int g = 128 + int((x / 40 + y / 40 + seed) % 3) * 40 + int(rng() % 48) - 24;
      row[x] = qRgb(g, g, g);
    }
  }
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 80);
  return Bytes(out.begin(), out.end());
}

void resetPeakRss() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void readThrough(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  while (!f.read(1 << 24).isEmpty()) {
  }
}

bool run(const QString& program, const QStringList& args, const QString& dir) {
  const std::string error = archivetest::run(program, args, dir);
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  paxu::bench::useOffscreen();
  paxu::bench::Figures f(argc, argv);
  const bool archives = f.want("cbr_first_page_ms") || f.want("cb7_solid_first_page_ms") ||
                        f.want("cbz_first_page_ms") || f.want("cb7_solid_jump_ms") ||
                        f.want("cb7_solid_rss_mib");
  if (!archives && !f.want("pdf_page_ms")) return 0;
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  QDir().mkpath(tmp.filePath("data"));
  qputenv("PAXU_DATA_DIR", tmp.filePath("data").toUtf8());
  const QString sz = archivetest::sevenZip();
  Settings::targetWidth = 1920;
  Settings::targetHeight = 1080;

  if (f.want("pdf_page_ms")) {
    // An A4 page (a 300 dpi scan) through img2pdf, drawn for a 1080-high fit.
    const QString img2pdf = archivetest::tool({"img2pdf"});
    QImage scan(2480, 3508, QImage::Format_RGB32);
    scan.fill(Qt::white);
    for (int y = 200; y < 3300; y += 60)
      for (int x = 200; x < 2280; x += 9) scan.setPixel(x, y + (x % 50), qRgb(0, 0, 0));
    scan.save(tmp.filePath("a4.png"));
    if (img2pdf.isEmpty() ||
        !run(img2pdf, {"--pagesize", "A4", "a4.png", "a4.png", "-o", "a4.pdf"}, tmp.path())) {
      std::fprintf(stderr, "img2pdf is missing\n");
    } else {
      auto bytes = ByteSource::mapFile(tmp.filePath("a4.pdf").toStdString(), nullptr);
      auto pdf = PdfPages::open(bytes);
      std::vector<double> t;
      for (int i = 0; i < 12; ++i) {
        const double s = nowMs();
        DecodeResult r = pdf->draw(i % 2, 1920, 1080);
        t.push_back(nowMs() - s);
        if (!r)
          std::fprintf(stderr, "PDF page not drawn: %s\n", r.error.c_str());
        else if (i == 0)
          std::fprintf(stderr, "PDF page drawn %dx%d\n", r.bitmap->width(), r.bitmap->height());
      }
      f.print("pdf_page_ms", median(t), "ms");
    }
  }
  if (!archives) return 0;
  if (sz.isEmpty()) {
    std::fprintf(stderr, "7-Zip is missing\n");
    return 1;
  }

  // The pages, in a folder for the tools, and the archives: in PAXU_BENCH_ARCHIVES when it is
  // set, made there once and used again by later runs.
  const QString kept = qEnvironmentVariable("PAXU_BENCH_ARCHIVES");
  const QString at = kept.isEmpty() ? tmp.path() : kept;
  QDir().mkpath(at);
  const QString cbr = at + "/book.cbr", cbz = at + "/book.cbz", cb7 = at + "/book.cb7";
  if (kept.isEmpty() || !QFile::exists(cb7) || !QFile::exists(cbz) || !QFile::exists(cbr)) {
    std::vector<Bytes> distinct;
    for (int i = 0; i < DISTINCT; ++i) distinct.push_back(grainyJpeg(i));
    const QString src = tmp.filePath("src");
    QDir().mkpath(src + "/pages");
    std::ofstream rar(cbr.toStdString(), std::ios::binary);
    Bytes piece;
    archivetest::Rar5Writer::start(piece, false);
    double bytes = 0;
    for (int i = 0; i < PAGES; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "pages/%04d.jpg", i);
      const Bytes& page = distinct[std::size_t(i % DISTINCT)];
      archivetest::writeBytes(src + "/" + name, page);
      archivetest::Rar5Writer::entry(piece, {name, page}, false);
      rar.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
      piece.clear();
      bytes += double(page.size());
    }
    archivetest::Rar5Writer::end(piece);
    rar.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
    rar.close();
    if (!run(sz, {"a", "-tzip", "-mx=0", cbz, "pages"}, src) ||
        !run(sz, {"a", "-t7z", "-ms=on", "-mx=1", "-mmt=8", cb7, "pages"}, src))
      return 1;
    QDir(src).removeRecursively();
    std::fprintf(stderr, "%d pages of %.1f MB, %.0f MB in all\n", PAGES, bytes / PAGES / 1e6,
                 bytes / 1e6);
  }
  for (const QString& p : {cbr, cbz, cb7}) readThrough(p);
  std::fprintf(stderr, "the CB7 is %.0f MB\n", double(QFile(cb7).size()) / 1e6);

  Sprite pageView;
  FileManager& fm = FileManager::getInstance();
  fm.setPageViewPanel(&pageView);
  ZipImage::getInstance().setPrefetchEnabled(false);
  auto open = [&](const QString& path) {
    return msToPage([&] { fm.loadSelectedFile(path.toStdString()); }, 120000);
  };

  // The solid archive first, for its peak memory: opened, jumped to page 200, read to its end.
  const bool solid = f.want("cb7_solid_first_page_ms") || f.want("cb7_solid_jump_ms") ||
                     f.want("cb7_solid_rss_mib");
  resetPeakRss();
  const double rssBefore = paxu::bench::peakRssMib();
  std::vector<double> solidFirst, jumps;
  for (int i = 0; solid && i < 3; ++i) {
    solidFirst.push_back(open(cb7));
    if (!f.want("cb7_solid_jump_ms") && !f.want("cb7_solid_rss_mib")) continue;
    fm.setPage(199);
    jumps.push_back(msToPage([&] { fm.loadPage(199); }, 120000));
    // Back to the first page, so that the next open is at the first page again (it opens at
    // the page remembered).
    fm.loadFirstPage();
    ImageDecoder::waitForWorkers();
  }
  // What the jump cannot be quicker than: unpacking the pages before page 200 and one decode.
  auto bytesOf = ByteSource::mapFile(cb7.toStdString(), nullptr);
  double bound = 0;
  // What the first page cannot come quicker than: unpacking it alone, on one thread.
  double firstUnpack = 0;
  if (solid) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) {
      const double s = nowMs();
      LibArchive pass([&](std::uint64_t pos, std::size_t n,
                          std::uint8_t* out) { return bytesOf->read(pos, n, out); },
                      bytesOf->size());
      Bytes data;
      pass.read(0, data);
      pass.read(1, data);
      t.push_back(nowMs() - s);
    }
    firstUnpack = median(t);
  }
  const bool jumped = !jumps.empty();
  if (jumped) {
    const double s = nowMs();
    LibArchive pass([&](std::uint64_t pos, std::size_t n,
                        std::uint8_t* out) { return bytesOf->read(pos, n, out); },
                    bytesOf->size());
    Bytes data;
    for (int place = 0; place < 200; ++place) pass.read(place, data);
    ImageDecoder::decodeImageForView(data.data(), data.size(), 1920, 1080);
    bound = nowMs() - s;
  }
  // Reading on to the end with the archive open, as a reader does.
  for (int page : {260, 330, 399}) {
    if (!jumped) break;
    fm.setPage(page);
    msToPage([&] { fm.loadPage(page); }, 120000);
  }
  const double rss = paxu::bench::peakRssMib();

  std::vector<double> cbzFirst, cbrFirst;
  for (int i = 0; i < 3; ++i) {
    cbzFirst.push_back(open(cbz));
    cbrFirst.push_back(open(cbr));
  }
  if (f.want("cbz_first_page_ms")) f.print("cbz_first_page_ms", median(cbzFirst), "ms");
  if (f.want("cbr_first_page_ms")) f.print("cbr_first_page_ms", median(cbrFirst), "ms");
  if (f.want("cb7_solid_first_page_ms"))
    f.print("cb7_solid_first_page_ms", median(solidFirst), "ms");
  if (f.want("cb7_solid_jump_ms")) f.print("cb7_solid_jump_ms", median(jumps), "ms");
  if (f.want("cb7_solid_rss_mib")) f.print("cb7_solid_rss_mib", rss, "MiB");
  if (solid)
    std::fprintf(stderr, "unpacking the solid archive's first page alone: %.0f ms\n",
                 firstUnpack);
  if (jumped)
    std::fprintf(stderr,
                 "jump bound (unpack 200 pages + one decode) %.0f ms; peak before the solid "
                 "archive %.0f MiB\n",
                 bound, rssBefore);
  return 0;
}
