// page_turn_ms: reading forward through an archive of 12-megapixel JPEG pages (4000 x 3000),
// from the request of the next page to the page fitted and shown ("PageResized"), median. The
// reader looks at each page for a moment before turning, as a reader does.
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <random>

#include "BenchPages.h"
#include "BenchUtil.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/DataManager.h"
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

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  if (!f.want("page_turn_ms")) return 0;

  QTemporaryDir data;
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  const std::string archive = bench::makeArchive(data, PAGES);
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
  // The last page's place reaches the disk before the temporary folder goes.
  DataManager::waitForWrites();
  return 0;
}
