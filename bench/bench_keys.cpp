// key_to_page_ms: reading with the keyboard through an archive of 12-megapixel JPEG pages
// (4000 x 3000) in a desktop window: from the key press (Left, the next page right to left) to
// the next page's frame drawn, median, with the page read ahead while the reader looks at the
// one before. The process keeps to two cores (BENCH_ALL_CORES=1: to all); BENCH_DETAIL=1 prints
// each turn's parts and the history write on stderr.
#include <sched.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <random>

#include "BenchPages.h"
#include "BenchUtil.h"
#include "app/Main.h"
#include "config/Settings.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "managers/TransportController.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "support/PageArchive.h"

using namespace paxu;

namespace {

constexpr int PAGES = 5;
constexpr int TURNS = 15;
constexpr int LOOK_MS = 600;

void keepToTwoCores() {
  if (std::getenv("BENCH_ALL_CORES")) return;
  cpu_set_t all, two;
  CPU_ZERO(&two);
  if (sched_getaffinity(0, sizeof all, &all) != 0) return;
  int kept = 0;
  for (int c = 0; c < CPU_SETSIZE && kept < 2; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &two);
      ++kept;
    }
  sched_setaffinity(0, sizeof two, &two);
}

}  // namespace

int main(int argc, char** argv) {
  keepToTwoCores();
  bench::useOffscreen();
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  if (!f.want("key_to_page_ms")) return 0;

  QTemporaryDir data;
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  std::vector<testsupport::Bytes> pages;
  for (int i = 0; i < PAGES; ++i)
    pages.push_back(testsupport::encode(bench::drawPage(i), "JPG", 90));
  const std::string archive = data.filePath("pages.cbz").toStdString();
  if (!testsupport::writeArchive(archive, pages)) {
    std::fprintf(stderr, "bench_keys: cannot write the archive\n");
    return 1;
  }

  // A desktop window of 1280 x 860 at 96 dpi.
  Settings::setDesktopBuild(true);
  Screen::setDpi(96);
  Stage stage(1280, 860);
  stage.setFullScreenSize(1920, 1080);
  auto root = std::make_shared<Main>();
  stage.addChild(root);
  Event resize(Event::RESIZE);
  stage.dispatchEvent(resize);
  int shown = 0;
  PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                  [&](Event&) { ++shown; });
  TransportController::getInstance().dispatch(Command::openPath(archive));
  if (!testsupport::waitUntil([&] { return shown == 1; }, 20000)) {
    std::fprintf(stderr, "bench_keys: the first page was not shown\n");
    return 1;
  }
  std::vector<double> turns;
  for (int i = 0; i < TURNS; ++i) {
    testsupport::waitUntil([] { return false; }, LOOK_MS);
    stage.tick();
    Renderer::renderStage(stage);
    const int before = shown;
    const double start = bench::nowMs();
    stage.keyDown(Keyboard::LEFT, false);
    const double sync = bench::nowMs() - start;
    const bool inCall = shown > before;
    if (!testsupport::waitUntil([&] { return shown > before; }, 10000)) {
      std::fprintf(stderr, "bench_keys: page %d was not shown\n",
                   FileManager::getInstance().page());
      return 1;
    }
    const double fitted = bench::nowMs();
    stage.tick();
    QImage frame = Renderer::renderStage(stage);
    turns.push_back(bench::nowMs() - start);
    if (std::getenv("BENCH_DETAIL"))
      std::fprintf(stderr, "to page %.1f ms (key call %.1f ms, %s), frame %.1f ms, prefits %d\n",
                   fitted - start, sync, inCall ? "shown in it" : "shown later",
                   bench::nowMs() - fitted, int(PageViewManager::getInstance().fitsTakenAhead()));
  }
  f.print("key_to_page_ms", bench::median(turns), "ms");
  if (std::getenv("BENCH_DETAIL")) {
    std::vector<double> writes;
    for (int i = 0; i < 10; ++i) {
      const double s = bench::nowMs();
      FileManager::getInstance().updateHistoryData();
      writes.push_back(bench::nowMs() - s);
    }
    std::fprintf(stderr, "history write %.1f ms\n", bench::median(writes));
  }
  // The store's last write lands before its folder goes.
  DataManager::waitForWrites();
  return 0;
}
