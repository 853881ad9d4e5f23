// Continuous reading at 1920 x 1080, offscreen, as the reader runs it:
//   scroll_frame_ms        one wheel step down the strip of an archive of large pages
//                          (2400 x 3400 JPEG) to the frame that shows it handed to the renderer,
//                          the bands ahead already made (median of 40 steps)
//   scroll_frame_strip_ms  the same on one strip page of 800 x 52,518
//   scroll_rss_mib         peak resident memory after both
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "BenchUtil.h"
#include "app/Main.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/StripView.h"
#include "managers/TransportController.h"
#include "platform/ImageDecoder.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "support/ZipBuilder.h"

using namespace paxu;

namespace {

constexpr int W = 1920, H = 1080;
constexpr int STEPS = 40;

bool pumpUntil(const std::function<bool()>& done, int maxMs = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  return done();
}

ziptest::Bytes encoded(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, 85);
  return ziptest::Bytes(out.begin(), out.end());
}

// A page of stripes and text-like marks, so that each band differs from the next.
QImage page(int w, int h, int seed) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor::fromHsv((seed * 37) % 360, 40, 230));
  QPainter p(&img);
  for (int y = 0; y < h; y += 120) {
    p.fillRect(0, y, w, 8, QColor(20, 20, 20));
    for (int x = 40; x < w - 40; x += 90) p.fillRect(x, y + 30, 50, 40, QColor(60, 60, 60));
  }
  return img;
}

std::string write(const QTemporaryDir& dir, const QString& name, const ziptest::ZipBuilder& zip) {
  const auto bytes = zip.build().bytes;
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return dir.filePath(name).toStdString();
}

struct Reader {
  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> root;
  QImage frame{W, H, QImage::Format_RGB32};
  int frames = 0;
  double lastFrameAt = 0;

  Reader() {
    Screen::setFullScreenSize(W, H);
    stage = std::make_unique<Stage>(W, H);
    stage->setFullScreenSize(W, H);
    root = std::make_shared<Main>();
    stage->addChild(root);
    stage->dispatchEvent(Event(Event::RESIZE));
    // As the window paints: the area that changed, once the event that changed it is done.
    auto paint = [this](const std::optional<QRegion>& part) {
      QPainter p(&frame);
      if (Renderer::paintWindow(p, *stage, part ? *part : QRegion(frame.rect()), frame.size()))
        DisplayObject::consumeInvalid();
      lastFrameAt = bench::nowMs();
      ++frames;
    };
    stage->onRenderRequest = [paint] { paint(std::nullopt); };
    stage->onRenderAreaRequest = [paint](const Rectangle& a) {
      paint(QRectF(a.x, a.y, a.width, a.height).toAlignedRect());
    };
    stage->onPresentRequest = [this, paint] { stage->redrawChanges(); };
  }
};

void settle() {
  StripView& strip = StripView::getInstance();
  for (int i = 0; i < 3; ++i) {
    ImageDecoder::waitForWorkers();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  pumpUntil([&] { return strip.missingBandsInView() == 0; });
  ImageDecoder::waitForWorkers();
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The median time from a wheel step to its frame, down the strip of `archive`.
double stepsOn(Reader& reader, const std::string& archive) {
  auto& transport = TransportController::getInstance();
  transport.dispatch(Command::openPath(archive, 0));
  if (!pumpUntil([] { return FileManager::getInstance().isContinuous(); })) {
    std::fprintf(stderr, "bench_scroll: no strip shown of %s\n", archive.c_str());
    std::exit(1);
  }
  std::vector<double> times;
  for (int i = 0; i < STEPS + 1; ++i) {
    settle();
    const int before = reader.frames;
    const double start = bench::nowMs();
    reader.stage->wheel(W / 2, H / 2, -3);
    if (!pumpUntil([&] { return reader.frames > before; }, 5000)) {
      std::fprintf(stderr, "bench_scroll: a wheel step drew nothing\n");
      std::exit(1);
    }
    if (i > 0) times.push_back(reader.lastFrameAt - start);
  }
  return bench::median(times);
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  const bool pages = f.want("scroll_frame_ms"), strip = f.want("scroll_frame_strip_ms");
  if (!pages && !strip && !f.want("scroll_rss_mib")) return 0;
  QTemporaryDir dir;
  ziptest::ZipBuilder large;
  for (int i = 0; i < 8; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "page%03d.jpg", i + 1);
    large.add(name, encoded(page(2400, 3400, i), "JPG"));
  }
  const std::string largePages = write(dir, "large.cbz", large);
  ziptest::ZipBuilder longStrip;
  longStrip.add("strip.png", encoded(page(800, 52518, 1), "PNG"));
  const std::string stripPage = write(dir, "strip.cbz", longStrip);

  Settings::viewMode = ViewMode::Continuous;
  Reader reader;
  if (pages) f.print("scroll_frame_ms", stepsOn(reader, largePages), "ms");
  if (strip) f.print("scroll_frame_strip_ms", stepsOn(reader, stripPage), "ms");
  f.print("scroll_rss_mib", bench::peakRssMib(), "MiB");
  return 0;
}
