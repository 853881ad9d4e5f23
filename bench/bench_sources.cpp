// Opening and reading a 1 GB archive of 12-megapixel JPEG pages: time to the first page against
// the decode alone, peak memory after 20 pages, and the page turn with read-ahead.
#include <libdeflate.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "BenchPageWait.h"
#include "BenchUtil.h"
#include "comic/ZipImage.h"
#include "managers/FileManager.h"
#include "platform/DisplayObject.h"
#include "platform/ImageDecoder.h"

using namespace paxu;
using paxu::bench::msToPage;
using paxu::bench::nowMs;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Noise does not compress: a 4000 x 3000 page at this quality is a 10 to 12 MB JPEG.
Bytes noisyJpeg() {
  QImage img(4000, 3000, QImage::Format_RGB32);
  std::uint32_t x = 2463534242u;
  auto* p = reinterpret_cast<std::uint32_t*>(img.bits());
  for (qsizetype i = 0, n = qsizetype(img.width()) * img.height(); i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = 0xFF000000u | (x & 0xFFFFFF);
  }
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 90);
  return Bytes(out.begin(), out.end());
}

void put16(std::string& s, std::uint16_t v) {
  s += char(v & 0xFF);
  s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, std::uint16_t(v));
  put16(s, std::uint16_t(v >> 16));
}

// A stored archive of the same page under `count` names, written straight to disk.
void writeArchive(const QString& path, const Bytes& page, int count) {
  std::ofstream out(path.toStdString(), std::ios::binary);
  const auto crc = std::uint32_t(libdeflate_crc32(0, page.data(), page.size()));
  std::string central;
  std::uint32_t offset = 0;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pages/%04d.jpg", i);
    const std::string n = name;
    std::string local;
    put32(local, 0x04034B50);
    put16(local, 20), put16(local, 0), put16(local, 0), put32(local, 0);
    put32(local, crc), put32(local, std::uint32_t(page.size())),
        put32(local, std::uint32_t(page.size()));
    put16(local, std::uint16_t(n.size())), put16(local, 0);
    local += n;
    out.write(local.data(), std::streamsize(local.size()));
    out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
    put32(central, 0x02014B50);
    put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0), put32(central, 0);
    put32(central, crc), put32(central, std::uint32_t(page.size())),
        put32(central, std::uint32_t(page.size()));
    put16(central, std::uint16_t(n.size())), put16(central, 0), put16(central, 0);
    put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
    central += n;
    offset += std::uint32_t(local.size() + page.size());
  }
  std::string end;
  put32(end, 0x06054B50);
  put16(end, 0), put16(end, 0), put16(end, std::uint16_t(count)), put16(end, std::uint16_t(count));
  put32(end, std::uint32_t(central.size())), put32(end, offset), put16(end, 0);
  out.write(central.data(), std::streamsize(central.size()));
  out.write(end.data(), std::streamsize(end.size()));
}

// Writes the file through to the disk, as an archive that has been there a while would be (so
// no background write-back competes with the store's writes), then reads it once so that the
// measurements run with it in the OS cache.
void settleOnDiskAndCache(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  ::fsync(f.handle());
  while (!f.read(1 << 24).isEmpty()) {
  }
}

// Lets the read-ahead of the next page finish, as it does while the reader looks at a page. The
// source starts it from the event loop, right behind the request to draw the page it showed:
// the loop runs first, or there is no worker to wait for yet and the next turn finds nothing
// read ahead.
void letReadAheadFinish() {
  QCoreApplication::processEvents();
  ImageDecoder::waitForWorkers();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  paxu::bench::useOffscreen();
  paxu::bench::Figures f(argc, argv);
  if (!f.want("open_1gb_ratio") && !f.want("open_1gb_rss_mb") && !f.want("next_page_ms")) return 0;
  QApplication app(argc, argv);
  QTemporaryDir tmp;  // the archive and the store; removed at exit
  qputenv("PAXU_DATA_DIR", tmp.filePath("data").toUtf8());

  const Bytes page = noisyJpeg();
  const int count = int((1024.0 * 1024 * 1024) / double(page.size())) + 1;
  const QString archive = tmp.filePath("big.cbz");
  writeArchive(archive, page, count);
  settleOnDiskAndCache(archive);

  std::vector<double> decode;
  for (int i = 0; i < 5; ++i) {
    double s = nowMs();
    DecodeResult r = ImageDecoder::decodeImage(page.data(), page.size());
    decode.push_back(nowMs() - s);
    if (!r) std::fprintf(stderr, "decode failed: %s\n", r.error.c_str());
  }

  Sprite pageView;
  FileManager& fm = FileManager::getInstance();
  fm.setPageViewPanel(&pageView);
  std::vector<double> open;
  for (int i = 0; i < 5; ++i) {
    open.push_back(msToPage([&] { fm.loadSelectedFile(archive.toStdString()); }));
    letReadAheadFinish();
  }
  if (fm.totalPage() != count) std::fprintf(stderr, "unexpected page count %d\n", fm.totalPage());

  std::vector<double> turns, calls;
  for (int i = 0; i < 20; ++i) {
    double s = nowMs();
    turns.push_back(msToPage([&] { fm.loadNextPage(); }));
    calls.push_back(nowMs() - s);
    letReadAheadFinish();
  }

  if (f.want("open_1gb_ratio"))
    f.print("open_1gb_ratio", paxu::bench::median(open) / paxu::bench::median(decode), "x");
  if (f.want("open_1gb_rss_mb")) f.print("open_1gb_rss_mb", paxu::bench::peakRssMib(), "MB");
  if (f.want("next_page_ms")) f.print("next_page_ms", paxu::bench::median(turns), "ms");
  // The page turn's call also records the page in the history store, after the page is shown.
  std::fprintf(stderr,
               "page %.1f MB, %d pages, decode %.1f ms, open %.1f ms, turn p90 %.2f ms, "
               "whole loadNextPage call %.2f ms\n",
               double(page.size()) / 1e6, count, paxu::bench::median(decode),
               paxu::bench::median(open), paxu::bench::percentile(turns, 90),
               paxu::bench::median(calls));
  return 0;
}
