// anime_step_ms: a panel step on the page already on screen, from the command to the camera's
// first frame handed to the renderer: the step from the whole page into its first panel ("｜＞"
// in page mode), at 1920 x 1080 over the sample comic, median of 20 steps. Between steps "＞＞"
// shows the page whole again, so each step starts from the same place.
// anime_step_painted_ms: the same up to the end of painting that frame (render_frame_ms is the
// painting alone).
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <memory>

#include "BenchUtil.h"
#include "app/Main.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PageViewManager.h"
#include "managers/TransportController.h"
#include "platform/Clock.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"

using namespace paxu;

namespace {

constexpr int STEPS = 20;

using bench::pumpUntil;

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  if (!f.want("anime_step_ms") && !f.want("anime_step_painted_ms")) return 0;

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
  FileManager::getInstance().loadSelectedFile(PAXU_SAMPLE_DIR "/sample.cbz");
  if (!pumpUntil([&] { return fitted > 0; })) {
    std::fprintf(stderr, "bench_step: no page of the sample comic shown\n");
    return 1;
  }
  // The second page has panels; read it ahead into the page cache as a reader would have.
  TransportController::getInstance().transport("＞＞");
  if (!pumpUntil([&] { return fitted > 1; })) {
    std::fprintf(stderr, "bench_step: the second page was not shown\n");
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
  KomaAnimation& engine = KomaAnimation::getInstance();
  auto& transport = TransportController::getInstance();
  std::vector<double> steps, painted;
  for (int i = 0; i < STEPS + 1; ++i) {
    const Tween* before = engine.tween(0).get();
    drawn = false;
    const double start = bench::nowMs();
    transport.transport("｜＞");
    if (!pumpUntil([&] { return engine.tween(0) && engine.tween(0).get() != before; })) {
      std::fprintf(stderr, "bench_step: the step made no move\n");
      return 1;
    }
    Clock::instance().advance(1000.0 / 60);
    stage->tick();
    const double end = bench::nowMs();
    if (!drawn) {
      std::fprintf(stderr, "bench_step: the step drew no frame\n");
      return 1;
    }
    // The first step also makes the page's first detection.
    if (i > 0) {
      steps.push_back(handedOver - start);
      painted.push_back(end - start);
    }
    transport.transport("＞＞");
    pumpUntil([&] { return Settings::isPageMode; });
    Clock::instance().advance(1000.0);
    stage->tick();
  }
  f.print("anime_step_ms", bench::median(steps), "ms");
  f.print("anime_step_painted_ms", bench::median(painted), "ms");
  return 0;
}
