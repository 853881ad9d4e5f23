// render_frame_ms: one frame of a 1920 x 1080 stage holding a full-window page bitmap drawn at
// scale 1.7 with smoothing, as during a camera move.
#include <QPainter>
#include <random>

#include "BenchUtil.h"
#include "platform/Bitmap.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

using namespace paxu;

int main(int argc, char** argv) {
  bench::useOffscreen();
  QGuiApplication app(argc, argv);
  bench::Figures f(argc, argv);
  if (!f.want("render_frame_ms")) return 0;

  Stage stage(1920, 1080);
  auto page = std::make_shared<BitmapData>(1920, 1080, true, 0xFFFFFFFF);
  std::mt19937 rng(7);
  for (int y = 0; y < 1080; ++y) {
    std::uint32_t* row = page->row(y);
    for (int x = 0; x < 1920; ++x) {
      std::uint32_t v = ((x / 3 + y / 3) % 2) ? 0xFF202020u : 0xFFF0F0F0u;
      row[x] = v ^ (rng() & 0x0F0F0F);
    }
  }
  auto layer = make<Bitmap>(page, true);
  layer->setScale(1.7);
  layer->setPosition(-400, -300);
  stage.addChild(layer);

  QImage frame(1920, 1080, QImage::Format_RGB32);
  auto renderOnce = [&] {
    layer->setX(layer->x() - 1);  // a moving camera
    QPainter p(&frame);
    p.fillRect(frame.rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing, true);
    Renderer::render(p, stage);
  };
  f.print("render_frame_ms", bench::medianMs(renderOnce, 60, 5), "ms");
  return 0;
}
