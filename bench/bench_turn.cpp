// Page turns and panel steps on 12 MP JPEG pages (3000 x 4000) at 1920 x 1080, as the reader
// runs them, offscreen:
//   turn_to_frame_ms   a "next page" command to the frame that shows the new page handed to the
//                      renderer, the page read ahead (median of 12 turns)
//   turn_cpu_ms        process CPU per turn, the background work it starts included
//   turn_peak_rss_mib  peak resident memory after the turns
//   spread_turn_to_frame_ms, spread_turn_cpu_ms
//                      the same with two pages side by side: a turn to the next pair, both its
//                      pages read ahead (median of 12 turns)
//   panel_step_cpu_ms  process CPU per panel step in anime mode: the command, every frame of the
//                      move painted as the window paints it (the area that changed), the sharp
//                      view and the fade (median of 12 steps)
//   first_page_ms      process start to the first page drawn: this program started again with
//                      the archive, as the reader starts with a file (median of 5 starts)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "BenchUtil.h"
#include "app/ComicTest.h"
#include "app/Main.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PageLayers.h"
#include "managers/PageViewManager.h"
#include "managers/TransportController.h"
#include "platform/Clock.h"
#include "platform/FontWarmUp.h"
#include "platform/ImageDecoder.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "support/ZipBuilder.h"

using namespace paxu;

namespace {

constexpr int W = 1920, H = 1080;
constexpr int TURNS = 12, STEPS = 12;

double monotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double cpuMs() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double peakRssMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return 0;
}

bool pumpUntil(const std::function<bool()>& done, int maxMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  return done();
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    ImageDecoder::waitForWorkers();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// A manga-like page: four panels with frames, hatching and noise, so that it compresses like a
// scanned page and the detector finds its panels.
ziptest::Bytes page12mp(int seed) {
  const int w = 3000, h = 4000;
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  std::mt19937 rng(seed);
  QPainter p(&img);
  const QRect panels[] = {{120, 150, 1300, 1700},
                          {1560, 150, 1320, 1700},
                          {120, 2000, 2760, 900},
                          {120, 3050, 2760, 820}};
  for (const QRect& r : panels) {
    p.setPen(QPen(Qt::black, 14));
    p.drawRect(r);
    for (int i = 0; i < 60; ++i) {
      p.setPen(QPen(QColor::fromHsv(0, 0, int(rng() % 200)), 2 + rng() % 6));
      p.drawLine(r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()),
                 r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()));
    }
  }
  p.end();
  for (int y = 0; y < h; y += 2) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; x += 3) {
      const int v = qRed(row[x]) - int(rng() % 24);
      row[x] = qRgb(std::max(v, 0), std::max(v, 0), std::max(v, 0));
    }
  }
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 85);
  return ziptest::Bytes(out.begin(), out.end());
}

std::string writeArchive(const QTemporaryDir& dir, int pages, const char* name = "pages12mp.cbz") {
  ziptest::ZipBuilder zip;
  for (int i = 0; i < pages; ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "page%03d.jpg", i + 1);
    zip.add(entry, page12mp(i));
  }
  const auto bytes = zip.build().bytes;
  const std::string path = dir.filePath(name).toStdString();
  QFile f(QString::fromStdString(path));
  f.open(QIODevice::WriteOnly);
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  return path;
}

struct Reader {
  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> root;
  QImage frame{W, H, QImage::Format_RGB32};
  int frames = 0;
  double lastFrameAt = 0;
  QRegion pending;
  bool presenting = false;

  Reader() {
    Screen::setFullScreenSize(W, H);
    stage = std::make_unique<Stage>(W, H);
    stage->setFullScreenSize(W, H);
    root = std::make_shared<Main>();
    stage->addChild(root);
    stage->dispatchEvent(Event(Event::RESIZE));
    // As the window paints: a part of it when the changes lie in one clipped area, black where
    // no opaque layer covers, the frame's changes consumed when the whole was drawn.
    auto paint = [this](const std::optional<QRegion>& part) {
      QPainter p(&frame);
      if (Renderer::paintWindow(p, *stage, part ? *part : QRegion(frame.rect()), frame.size()))
        DisplayObject::consumeInvalid();
      lastFrameAt = bench::nowMs();
      ++frames;
    };
    stage->onRenderRequest = [paint] { paint(std::nullopt); };
    // The areas of one frame are drawn together: at once for a page presented at once, else
    // once the event that asked for them is done, as the window's update requests are.
    stage->onRenderAreaRequest = [this, paint](const Rectangle& a) {
      const bool queued = !pending.isEmpty();
      pending += QRectF(a.x, a.y, a.width, a.height).toAlignedRect() & frame.rect();
      if (presenting || queued || pending.isEmpty()) return;
      QMetaObject::invokeMethod(
          qApp, [this, paint] { paintPending(paint); }, Qt::QueuedConnection);
    };
    stage->onPresentRequest = [this, paint] {
      presenting = true;
      stage->redrawChanges();
      presenting = false;
      paintPending(paint);
    };
  }
  template <typename Paint>
  void paintPending(const Paint& paint) {
    const QRegion part = pending;
    pending = QRegion();
    if (!part.isEmpty()) paint(part);
  }
  static BitmapDataPtr shownPage() {
    PageLayers* l = PageViewManager::getInstance().pageLayers();
    return l && !l->layers().empty() ? l->layers().front()->bitmapData() : nullptr;
  }
};

// The child of first_page_ms: prints the monotonic time at which the first page was drawn.
int firstPageChild(int argc, char** argv, const char* archive) {
  warmUpFonts();  // as the reader's main does
  QApplication app(argc, argv);
  // As the reader's main does with the file it is given.
  Screen::setFullScreenSize(W, H);
  const auto [tw, th] = Main::firstTargetSize(W, H, W, H);
  FileManager::getInstance().readAheadOpening(archive, tw, th, ComicTest::PAGE_METHOD,
                                              ComicTest::STAGE_QUALITY);
  Reader reader;
  // The frame that holds the page: the first one drawn after the page was fitted.
  int framesAtFit = -1;
  PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED, [&](Event&) {
    if (framesAtFit < 0) framesAtFit = reader.frames;
  });
  FileManager::getInstance().loadSelectedFile(archive);
  if (!pumpUntil([&] { return framesAtFit >= 0 && reader.frames > framesAtFit; })) return 1;
  std::printf("%.3f\n", monotonicMs());
  return 0;
}

double firstPageOnce(const char* self, const std::string& archive) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const double started = monotonicMs();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl(self, self, "--first-page-child", archive.c_str(), nullptr);
    _exit(127);
  }
  close(fds[1]);
  char buf[64] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n <= 0) return -1;
  return std::atof(buf) - started;
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  if (argc == 3 && std::strcmp(argv[1], "--first-page-child") == 0)
    return firstPageChild(argc, argv, argv[2]);
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  const bool turns =
      f.want("turn_to_frame_ms") || f.want("turn_cpu_ms") || f.want("turn_peak_rss_mib");
  const bool steps = f.want("panel_step_cpu_ms");
  const bool first = f.want("first_page_ms");
  const bool spreads = f.want("spread_turn_to_frame_ms") || f.want("spread_turn_cpu_ms");
  if (!turns && !steps && !first && !spreads) return 0;

  QTemporaryDir dir;
  // More pages than turns: every turn reads a page ahead, as reading through a volume does,
  // instead of finding it in the cache from an earlier round through a short archive.
  const std::string archive = writeArchive(dir, TURNS + 2);

  if (first) {
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
      const double ms = firstPageOnce("/proc/self/exe", archive);
      if (ms < 0) {
        std::fprintf(stderr, "bench_turn: the reader showed no first page\n");
        return 1;
      }
      starts.push_back(ms);
    }
    f.print("first_page_ms", bench::median(starts), "ms");
  }
  if (!turns && !steps && !spreads) return 0;

  Reader reader;
  FileManager& files = FileManager::getInstance();
  files.loadSelectedFile(archive);
  if (!pumpUntil([&] { return Reader::shownPage() != nullptr; })) {
    std::fprintf(stderr, "bench_turn: no first page\n");
    return 1;
  }
  auto& transport = TransportController::getInstance();
  // TURNS turns after one untimed, each to a page (or pair) read and fitted ahead: the time to
  // the frame that shows it, and the CPU it took. False when a turn drew nothing new.
  struct Timed {
    std::vector<double> toFrame, cpu;
  };
  auto timeTurns = [&](const std::function<bool()>& shownWhole, Timed& t) {
    for (int i = 0; i < TURNS + 1; ++i) {
      settle();
      const BitmapDataPtr before = Reader::shownPage();
      const int framesBefore = reader.frames;
      const double cpu0 = cpuMs();
      const double start = bench::nowMs();
      transport.transport(TransportController::NEXT_PAGE);
      if (!pumpUntil([&] {
            return reader.frames > framesBefore && Reader::shownPage() != before && shownWhole();
          }))
        return false;
      const double drawn = reader.lastFrameAt;
      settle();
      if (i > 0) {
        t.toFrame.push_back(drawn - start);
        t.cpu.push_back(cpuMs() - cpu0);
      }
    }
    return true;
  };
  if (turns) {
    Timed t;
    if (!timeTurns([] { return true; }, t)) {
      std::fprintf(stderr, "bench_turn: a turn drew no new page\n");
      return 1;
    }
    f.print("turn_to_frame_ms", bench::median(t.toFrame), "ms");
    f.print("turn_cpu_ms", bench::median(t.cpu), "ms");
    f.print("turn_peak_rss_mib", peakRssMiB(), "MiB");
  }
  if (spreads) {
    // Pairs after the cover: each turn shows two pages never shown before.
    const std::string volume = writeArchive(dir, 2 * (TURNS + 1) + 2, "spreads12mp.cbz");
    files.setViewMode(ViewMode::Spread);
    files.loadSelectedFile(volume);
    if (!pumpUntil([&] { return FileManager::getFilePath() == volume && !files.isOpening(); })) {
      std::fprintf(stderr, "bench_turn: the spreads did not open\n");
      return 1;
    }
    Timed t;
    if (!timeTurns([] { return PageViewManager::getInstance().layout().isSpread(); }, t)) {
      std::fprintf(stderr, "bench_turn: a turn drew no new pair\n");
      return 1;
    }
    f.print("spread_turn_to_frame_ms", bench::median(t.toFrame), "ms");
    f.print("spread_turn_cpu_ms", bench::median(t.cpu), "ms");
    files.setViewMode(ViewMode::Single);
    if (steps) {
      files.loadSelectedFile(archive);
      pumpUntil([&] { return FileManager::getFilePath() == archive && !files.isOpening(); });
    }
  }
  if (steps) {
    Clock::instance().setManual(true);
    reader.stage->setFrameRate(0.001);
    KomaAnimation& engine = KomaAnimation::getInstance();
    std::vector<double> cpu;
    for (int i = 0; i < STEPS + 1; ++i) {
      settle();
      const double cpu0 = cpuMs();
      transport.transport(TransportController::NEXT_KOMA);
      pumpUntil([&] { return !Settings::isWaitingPage; }, 5000);
      // The move, its sharp view and its fade, frame by frame.
      for (int t = 0; t < 90; ++t) {
        Clock::instance().advance(1000.0 / 60);
        reader.stage->tick();
        QCoreApplication::processEvents();
      }
      settle();
      if (i > 0) cpu.push_back(cpuMs() - cpu0);
      (void)engine;
    }
    f.print("panel_step_cpu_ms", bench::median(cpu), "ms");
  }
  return 0;
}
