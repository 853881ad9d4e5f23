// overview_first_screen_ms: the page overview opened on a 400-page archive of 7.6-megapixel
// JPEG pages with an empty thumbnail cache, until every thumbnail of its first screen is drawn
// (1920 x 1080); overview_first_screen_warm_ms: the same once the disk holds them (nothing held
// in memory); overview_rss_mib: the most memory of its own the process held (resident, not
// counting the archive's pages mapped from the file) while paging through all 400, sampled at
// every screen; overview_peak_rss_mib: the peak with those mapped pages.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <random>

#include "BenchUtil.h"
#include "managers/PageThumbnails.h"
#include "managers/TransportController.h"
#include "panel/PageOverviewPanel.h"
#include "panel/ReadingScreen.h"
#include "platform/Event.h"
#include "platform/Renderer.h"
#include "support/PageArchive.h"

using namespace paxu;

namespace {

constexpr int PAGES = 400;
constexpr int DISTINCT = 8;  // drawn pages, repeated: each entry is still decoded on its own

// A scanned-looking portrait page of 2376 x 3200 (7.6 MP): panels, hatching, screentone, grain.
QImage drawPage(int index) {
  QImage img(2376, 3200, QImage::Format_RGB32);
  img.fill(Qt::white);
  std::mt19937 rng(index + 7);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int panel = 0; panel < 6; ++panel) {
    const QRect r(60 + (panel % 2) * 1140, 60 + (panel / 2) * 1040, 1110, 1000);
    p.setPen(QPen(Qt::black, 8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < 90; ++i)
      p.drawLine(r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()),
                 r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()));
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    for (int y = r.top() + 600; y < r.bottom(); y += 10)
      for (int x = r.left() + 10; x < r.right() - 10; x += 10) p.drawEllipse(x, y, 4, 4);
  }
  p.end();
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int g = std::clamp(qGray(row[x]) + int(rng() % 9) - 4, 0, 255);
      row[x] = qRgb(g, g, g);
    }
  }
  return img;
}

// Resident memory that is the process's own, not pages of mapped files.
double rssAnonMib() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("RssAnon:"))
      return line.mid(8).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

void resetPeakRss() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

}  // namespace

int main(int argc, char** argv) {
  bench::Figures f(argc, argv);
  if (!f.want("overview_first_screen_ms") && !f.want("overview_first_screen_warm_ms") &&
      !f.want("overview_rss_mib"))
    return 0;
  bench::useOffscreen();
  QApplication app(argc, argv);
  QTemporaryDir data, cache, dir;
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
  std::vector<testsupport::Bytes> drawn, pages;
  for (int i = 0; i < DISTINCT; ++i) drawn.push_back(testsupport::encode(drawPage(i), "JPG", 85));
  for (int i = 0; i < PAGES; ++i) pages.push_back(drawn[std::size_t(i % DISTINCT)]);
  const std::string archive = dir.filePath("400 pages.cbz").toStdString();
  if (!testsupport::writeArchive(archive, pages)) {
    std::fprintf(stderr, "bench_overview: cannot write the archive\n");
    return 1;
  }
  drawn = {};
  pages = {};
  resetPeakRss();

  testing::ReadingScreen screen(1920, 1080, 96);
  if (!screen.open(archive)) {
    std::fprintf(stderr, "bench_overview: the archive did not open\n");
    return 1;
  }
  auto* overview =
      dynamic_cast<PageOverviewPanel*>(PanelManager::getInstance().pageOverviewPanel().get());
  auto& transport = TransportController::getInstance();
  auto firstScreen = [&] {
    const double start = bench::nowMs();
    transport.dispatch(Command::setOverview(true));
    bench::pumpUntil([&] { return overview->visibleMissing() == 0; }, 60000);
    screen.stage->tick();
    Renderer::renderStage(*screen.stage);
    return bench::nowMs() - start;
  };
  const double cold = firstScreen();
  const int shown = int(overview->visiblePages().size());
  double own = rssAnonMib();
  if (f.want("overview_first_screen_ms")) f.print("overview_first_screen_ms", cold, "ms");
  // Page through to the end, each screen's thumbnails made before the next.
  for (int k = 0; k < PAGES; k += shown) {
    KeyboardEvent down(KeyboardEvent::KEY_DOWN, Keyboard::PAGE_DOWN);
    screen.stage->dispatchEvent(down);
    bench::pumpUntil([&] { return overview->visibleMissing() == 0; }, 60000);
    own = std::max(own, rssAnonMib());
  }
  bench::pumpUntil([] { return PageThumbnails::getInstance().pending() == 0; }, 60000);
  own = std::max(own, rssAnonMib());
  if (f.want("overview_rss_mib")) f.print("overview_rss_mib", own, "MiB");
  if (f.want("overview_rss_mib")) f.print("overview_peak_rss_mib", bench::peakRssMib(), "MiB");
  transport.dispatch(Command::setOverview(false));
  PageThumbnails::getInstance().clear();
  std::vector<double> warm;
  for (int i = 0; i < 5; ++i) {
    warm.push_back(firstScreen());
    transport.dispatch(Command::setOverview(false));
    PageThumbnails::getInstance().clear();
  }
  if (f.want("overview_first_screen_warm_ms"))
    f.print("overview_first_screen_warm_ms", bench::median(warm), "ms");
  return 0;
}
