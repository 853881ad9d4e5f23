// zoom_step_frame_ms: one Ctrl+wheel step on a 12-megapixel page (4000 x 3000) at 1920 x 1080,
// from the wheel to the frame handed to the renderer, median of 40 steps in and out between
// twice and nearly five times the fit (reducing and enlarging the page's own pixels); the page
// at its full size has been decoded by the first zoom that needed it.
// crop_ms: the content box of a page measured on its analysis image (400 pixels high), median.
#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <optional>

#include "BenchPages.h"
#include "BenchUtil.h"
#include "app/Main.h"
#include "formats/AnalysisImage.h"
#include "formats/MarginCrop.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "managers/PageViewTransform.h"
#include "platform/Clock.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"

using namespace paxu;

namespace {

constexpr int STEPS = 40;

using bench::pumpUntil;

int zoomStep(const QApplication&, bench::Figures& f) {
  QTemporaryDir data;
  qputenv("PAXU_DATA_DIR", data.path().toUtf8());
  const std::string archive = bench::makeArchive(data, 2);
  if (archive.empty()) {
    std::fprintf(stderr, "bench_zoom: cannot write the archive\n");
    return 1;
  }
  const int width = 1920, height = 1080;
  Screen::setFullScreenSize(width, height);
  auto stage = std::make_unique<Stage>(width, height);
  stage->setFullScreenSize(width, height);
  auto root = std::make_shared<Main>();
  stage->addChild(root);
  stage->dispatchEvent(Event(Event::RESIZE));
  int fitted = 0;
  PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                  [&](Event&) { ++fitted; });
  FileManager::getInstance().loadSelectedFile(archive);
  if (!pumpUntil([&] { return fitted > 0; })) {
    std::fprintf(stderr, "bench_zoom: no page shown\n");
    return 1;
  }
  PageViewTransform& view = PageViewTransform::getInstance();
  // A stage point over the page view, off its centre.
  const Point at{width * 0.45, height * 0.55};
  auto wheel = [&](int delta) {
    stage->setCtrlHeld(true);
    stage->wheel(at.x, at.y, delta);
    stage->setCtrlHeld(false);
  };
  // Up to 200 % of the fit; the first zoom past the decode's own pixels decodes the page whole.
  for (int i = 0; i < 3; ++i) wheel(3);
  pumpUntil([&] { return view.drawnFromFullSize(); }, 20000);
  for (int i = 0; i < 4; ++i) wheel(3);
  if (!view.drawnFromFullSize()) {
    std::fprintf(stderr, "bench_zoom: the zoom is not drawn from the page at its full size\n");
    return 1;
  }
  stage->setFrameRate(0.001);
  Clock::instance().setManual(true);
  QImage frame(width, height, QImage::Format_RGB32);
  bool drawn = false;
  double handedOver = 0;
  stage->onRenderRequest = [&] {
    handedOver = bench::nowMs();
    QPainter p(&frame);
    Renderer::render(p, *stage);
    drawn = true;
  };
  std::vector<double> steps;
  for (int i = 0; i < STEPS; ++i) {
    drawn = false;
    const std::uint64_t draws = view.draws();
    const double start = bench::nowMs();
    // Four steps out, four in, and again: between 200 % and 600 % of the fit.
    wheel((i / 4) % 2 ? 3 : -3);
    Clock::instance().advance(1000.0 / 60);
    stage->tick();
    if (!drawn || view.draws() != draws + 1) {
      std::fprintf(stderr, "bench_zoom: the step drew no frame\n");
      return 1;
    }
    steps.push_back(handedOver - start);
  }
  f.print("zoom_step_frame_ms", bench::median(steps), "ms");
  DataManager::waitForWrites();
  return 0;
}

// A scan: white margins and a black scanner edge around grey art, reduced as the detector's
// analysis image is.
void cropMs(bench::Figures& f) {
  QImage img(1600, 2400, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.fillRect(0, 0, 1600, 30, Qt::black);
  p.fillRect(0, 0, 24, 2400, Qt::black);
  p.fillRect(180, 220, 1240, 1960, QColor(110, 110, 110));
  p.fillRect(400, 500, 300, 300, Qt::black);
  p.end();
  BitmapData page(img.width(), img.height(), false, 0xFFFFFFFF);
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(page.row(y), img.constScanLine(y), std::size_t(img.width()) * 4);
  const AnalysisImage::Reduced reduced = AnalysisImage::reduce(page, 400);
  std::optional<Rectangle> box;
  const double ms = bench::medianMs([&] { box = MarginCrop::contentBox(*reduced.bitmap); }, 200, 5);
  if (!box) std::fprintf(stderr, "bench_zoom: the scan's margins were not found\n");
  f.print("crop_ms", ms, "ms");
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  if (f.want("crop_ms")) cropMs(f);
  if (f.want("zoom_step_frame_ms")) return zoomStep(app, f);
  return 0;
}
