// page_turn_ms: reading forward through an archive of 12-megapixel JPEG pages (4000 x 3000),
// from the request of the next page to the page fitted and shown ("PageResized"), median. The
// reader looks at each page for a moment before turning, as a reader does.
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <random>

#include "BenchUtil.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "panel/PageViewPanel.h"
#include "platform/Stage.h"
#include "support/PageArchive.h"

using namespace paxu;

namespace {

constexpr int PAGES = 5;
constexpr int TURNS = 15;
constexpr int LOOK_MS = 400;

// A drawn page: panel frames, hatching, screentone dots and noise, so the JPEG carries as
// much detail as a scanned page.
QImage drawPage(int index) {
  QImage img(4000, 3000, QImage::Format_RGB32);
  img.fill(Qt::white);
  std::mt19937 rng(index + 1);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int panel = 0; panel < 6; ++panel) {
    const QRect r(80 + (panel % 3) * 1300, 80 + (panel / 3) * 1450, 1220, 1370);
    p.setPen(QPen(Qt::black, 10));
    p.drawRect(r);
    p.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < 120; ++i)
      p.drawLine(r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()),
                 r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()));
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    for (int y = r.top() + 700; y < r.bottom(); y += 12)
      for (int x = r.left() + 10; x < r.right() - 10; x += 12) p.drawEllipse(x, y, 5, 5);
    p.setBrush(Qt::NoBrush);
  }
  p.end();
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int n = int(rng() % 17) - 8;
      const int g = std::clamp(qGray(row[x]) + n, 0, 255);
      row[x] = qRgb(g, g, g);
    }
  }
  return img;
}

std::string makeArchive(const QTemporaryDir& dir) {
  std::vector<testsupport::Bytes> pages;
  for (int i = 0; i < PAGES; ++i) pages.push_back(testsupport::encode(drawPage(i), "JPG", 90));
  const std::string path = dir.filePath("pages.cbz").toStdString();
  return testsupport::writeArchive(path, pages) ? path : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  if (!f.want("page_turn_ms")) return 0;

  QTemporaryDir data;
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  const std::string archive = makeArchive(data);
  if (archive.empty()) {
    std::fprintf(stderr, "bench_view: cannot write the archive\n");
    return 1;
  }

  // A portrait phone's view: 1080 x 1920 at scale 3 gives a target of 1080 x 1128.
  Stage stage(1080, 1920);
  Settings::stage = &stage;
  Settings::scale = 3;
  auto panel = make<PageViewPanel>(4);
  stage.addChild(panel);
  panel->resize();
  auto& view = PageViewManager::getInstance(panel.get());
  view.setMethod(ResizeMethod::NO_FILTER_QUALITY);
  int shown = 0;
  view.addEventListener(PageViewManager::PAGE_RESIZED, [&](Event&) { ++shown; });

  auto& files = FileManager::getInstance();
  files.loadSelectedFile(archive);
  if (!testsupport::waitUntil([&] { return shown == 1; }, 20000)) {
    std::fprintf(stderr, "bench_view: the first page was not shown\n");
    return 1;
  }
  std::vector<double> turns;
  for (int i = 0; i < TURNS; ++i) {
    testsupport::waitUntil([] { return false; }, LOOK_MS);
    const int before = shown;
    const double start = bench::nowMs();
    files.loadNextPage();
    if (!testsupport::waitUntil([&] { return shown > before; }, 10000)) {
      std::fprintf(stderr, "bench_view: page %d was not shown\n", files.page());
      return 1;
    }
    turns.push_back(bench::nowMs() - start);
  }
  f.print("page_turn_ms", bench::median(turns), "ms");
  return 0;
}
