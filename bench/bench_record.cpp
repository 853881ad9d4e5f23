// Frame capture of anime mode at 1920 x 1080 over the sample comic.
//
// record_frame_ms: one capture on the event thread (drawing the stage into a frame and handing
// it to the writers), median over frames of a playing animation; the writers are let finish
// between captures, so encoding is not part of it. Also record_frame_ms_p95, and
// record_stage_draw_ms: the same frames drawn alone, as the window draws them each frame.
// record_fps_2core: frames written per second by `paxu --record DIR --anime sample.cbz --wait
// 10000 --size 1920x1080` bound to two cores (whole process, start-up included).
// record_rss_mb: that process's peak resident memory over its 600 frames.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "BenchUtil.h"
#include "app/Main.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/TransportController.h"
#include "platform/Clock.h"
#include "platform/PngOutput.h"
#include "platform/Renderer.h"
#include "platform/Screen.h"
#include "platform/Stage.h"

using namespace paxu;

namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080;
constexpr int FRAMES = 300;

bool pumpUntil(const std::function<bool()>& done, int maxMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  return done();
}

struct CaptureTimes {
  std::vector<double> capture, draw;
};

CaptureTimes captureTimes(const QString& folder) {
  Screen::setFullScreenSize(WIDTH, HEIGHT);
  auto stage = std::make_unique<Stage>(WIDTH, HEIGHT);
  stage->setFullScreenSize(WIDTH, HEIGHT);
  auto root = std::make_shared<Main>();
  stage->addChild(root);
  stage->dispatchEvent(Event(Event::RESIZE));
  int taken = 0;
  KomaAnimation::getInstance().addEventListener(KomaAnimation::PAGE_COMPLETED,
                                                [&](Event&) { ++taken; });
  FileManager::getInstance().loadSelectedFile(PAXU_SAMPLE_DIR "/sample.cbz");
  pumpUntil([&] { return FileManager::getInstance().hasPages(); });
  TransportController::getInstance().transport("＞");
  if (!pumpUntil([&] { return taken > 0; })) {
    std::fprintf(stderr, "bench_record: anime mode did not start\n");
    std::exit(1);
  }
  Clock& clock = Clock::instance();
  clock.setManual(true);
  if (!PngOutput::init(*stage, folder.toStdString())) std::exit(1);
  CaptureTimes times;
  QImage same(WIDTH, HEIGHT, QImage::Format_RGB32);
  for (int k = 0; k < FRAMES; ++k) {
    clock.advance(1000.0 / stage->frameRate());
    QCoreApplication::processEvents();
    const double t0 = bench::nowMs();
    PngOutput::capture();
    times.capture.push_back(bench::nowMs() - t0);
    PngOutput::flush();
    // The same frame drawn alone, as the window draws it: what capture adds is the rest.
    QPainter p(&same);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const double t1 = bench::nowMs();
    Renderer::render(p, *stage);
    times.draw.push_back(bench::nowMs() - t1);
  }
  PngOutput::save();
  return times;
}

struct ProcessRun {
  double seconds = 0;
  long maxRssKb = 0;
  int frames = 0;
  bool ok = false;
};

// paxu --record on cores 0 and 1 only.
ProcessRun recordOnTwoCores(const std::string& paxu, const std::string& folder) {
  int out[2];
  if (pipe(out) != 0) return {};
  const double t0 = bench::nowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    sched_setaffinity(0, sizeof set, &set);
    dup2(out[1], 1);
    close(out[0]);
    execl(paxu.c_str(), paxu.c_str(), "--record", folder.c_str(), "--anime",
          PAXU_SAMPLE_DIR "/sample.cbz", "--wait", "10000", "--size", "1920x1080", nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ProcessRun run;
  run.seconds = (bench::nowMs() - t0) / 1000;
  run.maxRssKb = usage.ru_maxrss;
  run.frames = std::atoi(text.c_str());
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  bench::useOffscreen();
  const QString dataDir = QDir::tempPath() + "/paxu-bench-record";
  QDir(dataDir).removeRecursively();
  qputenv("PAXU_DATA_DIR", dataDir.toUtf8());
  QApplication app(argc, argv);
  bench::Figures f(argc, argv);
  const bool frame = f.want("record_frame_ms"),
             process = f.want("record_fps_2core") || f.want("record_rss_mb");
  if (!frame && !process) return 0;
  Settings::setDesktopBuild(true);
  if (process) {
    QTemporaryDir frames;
    const std::string paxu = (QCoreApplication::applicationDirPath() + "/../paxu").toStdString();
    const ProcessRun run = recordOnTwoCores(paxu, frames.path().toStdString() + "/rec");
    if (!run.ok || run.frames != 600) {
      std::fprintf(stderr, "bench_record: the recording failed (%d frames)\n", run.frames);
      return 1;
    }
    if (f.want("record_fps_2core")) f.print("record_fps_2core", run.frames / run.seconds, "fps");
    if (f.want("record_rss_mb")) f.print("record_rss_mb", run.maxRssKb / 1024.0, "MB");
  }
  if (frame) {
    QTemporaryDir frames;
    const CaptureTimes t = captureTimes(frames.path());
    f.print("record_frame_ms", bench::median(t.capture), "ms");
    f.print("record_frame_ms_p95", bench::percentile(t.capture, 95), "ms");
    f.print("record_stage_draw_ms", bench::median(t.draw), "ms");
  }
  std::fflush(stdout);
  std::_Exit(0);  // the reader's singletons need no orderly teardown here
}
