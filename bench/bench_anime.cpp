// Anime mode played offscreen over the sample comic, at 1920 x 1080 and at 1080 x 1920, with
// time moved by hand one frame at a time so that every frame of every move is measured.
//
// Each size plays a whole minute of motions at the fastest reading speed, page changes
// included, each frame drawn the way the window draws it.
// anime_frame_ms_p95, anime_frame_ms_max: one frame that draws (a move or a fade is under
// way): the frame tick, which updates the tweens, plus drawing the whole stage.
// anime_move_frame_ms_median, anime_fade_frame_ms_median: the same for the frames of a move and
// for those of a fade.
// anime_motion_cpu_ms: the CPU time of the whole process (every thread: decodes, fits, sharp
// renderings, frames) over the minute, per motion.
// sharp_render_ms: the sharp rendering of one panel from the full-resolution page, median.
// Also printed: how many moves and page turns were played and frames drawn, the slowest
// timer tick (the start of a move, sharp rendering included) and the median page turn (fit,
// analysis, hand-over and the first move, after the page has been decoded).
//
// PAXU_BENCH_FRAMES=DIR writes every frame drawn during the first three moves at each size as
// DIR/<width>x<height>/00000.png, 00001.png, ... for looking at a move.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <cmath>
#include <ctime>
#include <memory>

#include "BenchUtil.h"
#include "app/Main.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PageViewManager.h"
#include "managers/TransportController.h"
#include "platform/Bitmap.h"
#include "platform/Clock.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"

using namespace paxu;

namespace {

constexpr int MIN_MOVES = 32;
constexpr double PLAY_MS = 60000;      // animation time played at each size
constexpr int FASTEST_PERIOD = 450;    // the fastest reading speed
constexpr int FRAMES_FOR_LOOKING = 3;  // moves written as PNG when asked
constexpr double FRAME_MS = 1000.0 / 60;

double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Run {
  std::vector<double> frameMs;  // frames that drew
  std::vector<double> moveFrameMs, fadeFrameMs;
  double cpuMs = 0;  // the whole process, while playing
  std::vector<double> sharpMs;
  std::vector<double> pageTurnMs;
  double tickMsMax = 0;
  int moves = 0;
  int pageTurns = 0;
};

using bench::pumpUntil;

// The sharp rendering of the current panel once more, timed alone.
double timeSharpRender() {
  KomaAnimation& engine = KomaAnimation::getInstance();
  const auto& page = engine.fullResolutionPage();
  if (!page || engine.komaId() >= engine.komaSeqLength()) return -1;
  const auto region =
      KomaAnimation::calcSharpRegion(engine.komaSeqArr()[engine.komaId()], Settings::analysisScale,
                                     Settings::pageScale, engine.komaScale(), Settings::targetWidth,
                                     Settings::targetHeight, page->width(), page->height());
  const double start = bench::nowMs();
  auto view = KomaAnimation::renderSharpView(*page, region, int(Settings::targetWidth),
                                             int(Settings::targetHeight));
  return bench::nowMs() - start;
}

void play(int width, int height, const QString& framesDir, Run& run) {
  Clock& clock = Clock::instance();
  clock.setManual(false);
  Screen::setFullScreenSize(width, height);
  auto stage = std::make_unique<Stage>(width, height);
  stage->setFullScreenSize(width, height);
  auto root = std::make_shared<Main>();
  stage->addChild(root);
  stage->dispatchEvent(Event(Event::RESIZE));

  int pagesFitted = 0, pagesTaken = 0;
  PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                  [&](Event&) { ++pagesFitted; });
  KomaAnimation& engine = KomaAnimation::getInstance();
  ListenerId taken =
      engine.addEventListener(KomaAnimation::PAGE_COMPLETED, [&](Event&) { ++pagesTaken; });
  FileManager::getInstance().loadSelectedFile(PAXU_SAMPLE_DIR "/sample.cbz");
  if (!pumpUntil([&] { return pagesFitted > 0; })) {
    std::fprintf(stderr, "bench_anime: no page of the sample comic shown\n");
    std::exit(1);
  }

  // The benchmark draws the frames itself; the stage's own frame task stays out of the way.
  stage->setFrameRate(0.001);
  clock.setManual(true);
  QImage frame(width, height, QImage::Format_RGB32);
  bool drawn = false;
  stage->onRenderRequest = [&] {
    QPainter p(&frame);
    Renderer::paintWindow(p, *stage, QRegion(frame.rect()), frame.size(), 1);
    drawn = true;
  };
  const QString dir =
      framesDir.isEmpty() ? QString() : framesDir + QString("/%1x%2").arg(width).arg(height);
  if (!dir.isEmpty()) QDir().mkpath(dir);
  int written = 0;

  TransportController::getInstance().transport("＞");
  engine.resetDelay(FASTEST_PERIOD);
  Tween* lastMoveTween = nullptr;
  int movesHere = 0;
  const double playFrom = clock.now();
  const double cpuFrom = processCpuMs();
  while (movesHere < MIN_MOVES || clock.now() - playFrom < PLAY_MS) {
    const int takenBefore = pagesTaken;
    const double t0 = bench::nowMs();
    clock.advance(FRAME_MS);  // timer ticks: dwell counting and the start of each move
    const double t1 = bench::nowMs();
    if (pagesTaken > takenBefore && takenBefore > 0) {
      // A page decoded at once (WEBP) arrived inside the tick that asked for it.
      run.pageTurnMs.push_back(t1 - t0);
      ++run.pageTurns;
    } else if (Settings::isWaitingPage || pagesTaken == 0) {
      // A page turn: decoded on a worker, then fitted, analysed and handed over here.
      const int before = pagesTaken;
      double busy = 0;
      pumpUntil([&] {
        const double s = bench::nowMs();
        QCoreApplication::processEvents();
        busy += bench::nowMs() - s;
        return pagesTaken > before;
      });
      if (before > 0) {
        run.pageTurnMs.push_back(busy);
        ++run.pageTurns;
      }
    } else {
      run.tickMsMax = std::max(run.tickMsMax, t1 - t0);
    }
    if (engine.tween(0) && engine.tween(0).get() != lastMoveTween) {
      lastMoveTween = engine.tween(0).get();
      ++movesHere;
      run.sharpMs.push_back(timeSharpRender());
    }
    drawn = false;
    const bool fading = engine.fadeTween() && engine.fadeTween()->isPlaying();
    const double f0 = bench::nowMs();
    stage->tick();
    const double f1 = bench::nowMs();
    if (drawn) {
      run.frameMs.push_back(f1 - f0);
      (fading ? run.fadeFrameMs : run.moveFrameMs).push_back(f1 - f0);
      if (!dir.isEmpty() && movesHere <= FRAMES_FOR_LOOKING)
        frame.save(dir + QString("/%1.png").arg(written++, 5, 10, QChar('0')));
    }
  }
  run.cpuMs += processCpuMs() - cpuFrom;
  run.moves += movesHere;
  engine.stop();
  engine.removeEventListener(KomaAnimation::PAGE_COMPLETED, taken);
}

// Each size plays in a process of its own: the reader's singletons belong to one stage.
void printRun(const Run& run) {
  for (double v : run.frameMs) std::printf("frame %f\n", v);
  for (double v : run.moveFrameMs) std::printf("moveframe %f\n", v);
  for (double v : run.fadeFrameMs) std::printf("fadeframe %f\n", v);
  std::printf("cpu %f\n", run.cpuMs);
  for (double v : run.sharpMs) std::printf("sharp %f\n", v);
  for (double v : run.pageTurnMs) std::printf("turn %f\n", v);
  std::printf("tick %f\nmoves %d\nturns %d\n", run.tickMsMax, run.moves, run.pageTurns);
}

bool collect(const QString& size, Run& run) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(), {"--play", size});
  if (!child.waitForFinished(600000) || child.exitCode() != 0) return false;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> kv = line.split(' ');
    if (kv.size() != 2) continue;
    const double v = kv[1].toDouble();
    if (kv[0] == "frame")
      run.frameMs.push_back(v);
    else if (kv[0] == "moveframe")
      run.moveFrameMs.push_back(v);
    else if (kv[0] == "fadeframe")
      run.fadeFrameMs.push_back(v);
    else if (kv[0] == "cpu")
      run.cpuMs += v;
    else if (kv[0] == "sharp")
      run.sharpMs.push_back(v);
    else if (kv[0] == "turn")
      run.pageTurnMs.push_back(v);
    else if (kv[0] == "tick")
      run.tickMsMax = std::max(run.tickMsMax, v);
    else if (kv[0] == "moves")
      run.moves += int(v);
    else if (kv[0] == "turns")
      run.pageTurns += int(v);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  const QString dataDir = QDir::tempPath() + "/paxu-bench-anime";
  qputenv("PAXU_DATA_DIR", dataDir.toUtf8());
  QApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--play") {
    int w = 0, h = 0;
    if (std::sscanf(argv[2], "%dx%d", &w, &h) != 2) return 2;
    Settings::setDesktopBuild(true);
    Run run;
    play(w, h, qEnvironmentVariable("PAXU_BENCH_FRAMES"), run);
    printRun(run);
    std::fflush(stdout);
    std::_Exit(0);  // the reader's singletons need no orderly teardown here
  }
  bench::Figures f(argc, argv);
  if (!f.want("anime_frame_ms_p95") && !f.want("anime_frame_ms_max") &&
      !f.want("anime_motion_cpu_ms") && !f.want("sharp_render_ms"))
    return 0;
  // A fresh history: the first size starts on page 0, the second where the first left off.
  QDir(dataDir).removeRecursively();
  Run run;
  for (const char* size : {"1920x1080", "1080x1920"})
    if (!collect(size, run)) {
      std::fprintf(stderr, "bench_anime: the run at %s failed\n", size);
      return 1;
    }

  double frameMax = 0;
  for (double v : run.frameMs) frameMax = std::max(frameMax, v);
  std::vector<double> sharp;
  for (double v : run.sharpMs)
    if (v >= 0) sharp.push_back(v);
  if (f.want("anime_frame_ms_p95"))
    f.print("anime_frame_ms_p95", bench::percentile(run.frameMs, 95), "ms");
  if (f.want("anime_frame_ms_max")) f.print("anime_frame_ms_max", frameMax, "ms");
  if (f.want("anime_motion_cpu_ms"))
    f.print("anime_motion_cpu_ms", run.moves > 0 ? run.cpuMs / run.moves : 0, "ms");
  if (f.want("sharp_render_ms")) f.print("sharp_render_ms", bench::median(sharp), "ms");
  if (f.want("anime_frame_ms_p95")) {
    f.print("anime_moves", run.moves, "moves");
    f.print("anime_page_turns", run.pageTurns, "pages");
    f.print("anime_frames_drawn", double(run.frameMs.size()), "frames");
    f.print("anime_move_frame_ms_median", bench::median(run.moveFrameMs), "ms");
    f.print("anime_fade_frame_ms_median", bench::median(run.fadeFrameMs), "ms");
    f.print("anime_tick_ms_max", run.tickMsMax, "ms");
    f.print("anime_page_turn_ms_median", bench::median(run.pageTurnMs), "ms");
  }
  return 0;
}
