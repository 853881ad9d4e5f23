// render_frame_ms: one frame of a 1920 x 1080 stage holding a full-window page bitmap with
// see-through pixels drawn at scale 1.7 with smoothing (the painter's own smooth transform).
// camera_frame_ms: one frame of a camera move as anime mode paints it: the opaque copy of a
// fitted page (686 x 972) zooming and gliding inside a clipped 1632 x 972 page view of a
// 1920 x 1080 stage, drawn by the frame-rate scaler; median of 60 frames.
// camera_frame_avx2_ms: the same with the scaler held to AVX2, where the processor has more.
// camera_floor_ms: the same view's 1632 x 972 pixels only written, once each, per frame: what a
// frame costs at the least.
#include <QPainter>
#include <random>

#include "BenchUtil.h"
#include "formats/FrameScale.h"
#include "platform/Bitmap.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

using namespace paxu;

int main(int argc, char** argv) {
  bench::useOffscreen();
  QGuiApplication app(argc, argv);
  bench::Figures f(argc, argv);
  if (!f.want("render_frame_ms") && !f.want("camera_frame_ms") && !f.want("camera_frame_avx2_ms") &&
      !f.want("camera_floor_ms"))
    return 0;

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
  if (f.want("render_frame_ms"))
    f.print("render_frame_ms", bench::medianMs(renderOnce, 60, 5), "ms");
  layer->setVisible(false);

  auto view = make<Sprite>();
  view->setPosition(144, 0);
  view->clipRect = Rectangle{0, 0, 1632, 972};
  view->graphics().beginFill(0x000000);
  view->graphics().drawRect(0, 0, 1632, 972);
  view->graphics().endFill();
  stage.addChild(view);
  auto fitted = std::make_shared<BitmapData>(686, 972, false, 0xFFFFFFFF);
  for (int y = 0; y < 972; ++y)
    for (int x = 0; x < 686; ++x) fitted->row(y)[x] = page->row(y)[x] | 0xFF000000u;
  auto camera = make<Bitmap>(fitted, true);
  view->addChild(camera);
  int frameNo = 0;
  auto cameraOnce = [&] {
    const double t = (frameNo++ % 60) / 59.0;
    const double scale = 1.5 + t;
    camera->setScale(scale);
    camera->setPosition(816 - 343 * scale - 200 * t, 486 - 486 * scale + 100 * t);
    QPainter p(&frame);
    p.fillRect(frame.rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing, true);
    Renderer::render(p, stage);
  };
  if (f.want("camera_frame_ms"))
    f.print("camera_frame_ms", bench::medianMs(cameraOnce, 60, 5), "ms");
  if (f.want("camera_frame_avx2_ms")) {
    setFrameSimdLimit(FrameSimd::Avx2);
    f.print("camera_frame_avx2_ms", bench::medianMs(cameraOnce, 60, 5), "ms");
    setFrameSimdLimit(FrameSimd::Avx512);
  }
  // The least any frame of a move can cost: each pixel of the view written once, nothing read.
  std::uint32_t shade = 0;
  auto writeOnly = [&] {
    ++shade;
    for (int y = 0; y < 972; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(frame.scanLine(y)) + 144;
      std::fill_n(row, 1632, 0xFF000000u | (shade * 0x010101u));
    }
  };
  if (f.want("camera_floor_ms"))
    f.print("camera_floor_ms", bench::medianMs(writeOnly, 60, 5), "ms");
  return 0;
}
