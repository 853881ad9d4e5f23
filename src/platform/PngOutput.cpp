#include "platform/PngOutput.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/Parallel.h"
#include "formats/PngEncoder.h"
#include "platform/Diagnostics.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

namespace paxu {

namespace {

// More writers than this only add buffers: a 1920 x 1080 frame is 8 MB in flight.
constexpr int MAX_WRITERS = 4;

int writerCount() { return std::clamp(usableCores(), 1, MAX_WRITERS); }

class Recording {
 public:
  Recording(Stage& stage, std::string folder) : _stage(stage), _folder(std::move(folder)) {
    const int writers = writerCount();
    for (int i = 0; i < writers + 2; ++i)
      _free.emplace_back(stage.stageWidth(), stage.stageHeight(), QImage::Format_RGB32);
    for (int i = 0; i < writers; ++i) _threads.emplace_back([this] { writeFrames(); });
  }

  ~Recording() { finish(); }

  void capture() {
    QImage frame = takeFreeBuffer();
    draw(frame);
    {
      std::lock_guard lock(_mutex);
      _jobs.push_back({counter++, std::move(frame)});
    }
    _wake.notify_one();
  }

  void output() {
    QImage frame(_stage.stageWidth(), _stage.stageHeight(), QImage::Format_RGB32);
    draw(frame);
    PngEncoder encoder;
    write(encoder, counter++, frame);
  }

  int finish() {
    {
      std::lock_guard lock(_mutex);
      _closing = true;
    }
    _wake.notify_all();
    for (auto& t : _threads)
      if (t.joinable()) t.join();
    _threads.clear();
    return _written;
  }

  std::string error() {
    std::lock_guard lock(_mutex);
    return _error;
  }
  const std::string& folder() const { return _folder; }
  Stage& stage() const { return _stage; }

  int counter = 0;

 private:
  struct Job {
    int frame;
    QImage image;
  };

  QImage takeFreeBuffer() {
    std::unique_lock lock(_mutex);
    _returned.wait(lock, [this] { return !_free.empty(); });
    QImage frame = std::move(_free.back());
    _free.pop_back();
    return frame;
  }

  void draw(QImage& frame) {
    if (frame.width() != _stage.stageWidth() || frame.height() != _stage.stageHeight())
      frame = QImage(_stage.stageWidth(), _stage.stageHeight(), QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    Renderer::render(p, _stage);
  }

  void writeFrames() {
    PngEncoder encoder;
    for (;;) {
      Job job;
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [this] { return _closing || !_jobs.empty(); });
        if (_jobs.empty()) return;
        job = std::move(_jobs.front());
        _jobs.pop_front();
      }
      write(encoder, job.frame, job.image);
      {
        std::lock_guard lock(_mutex);
        _free.push_back(std::move(job.image));
      }
      _returned.notify_one();
    }
  }

  void write(PngEncoder& encoder, int frame, const QImage& image) {
    std::string failure;
    try {
      const auto& png =
          encoder.encode(reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(),
                         image.height(), int(image.bytesPerLine() / 4));
      writeWholeFile(_folder + "/" + PngOutput::fileName(frame), png, &failure);
    } catch (const std::exception& e) {
      failure = std::string("frame ") + std::to_string(frame) + ": " + e.what();
    }
    std::lock_guard lock(_mutex);
    if (failure.empty())
      ++_written;
    else if (_error.empty())
      _error = failure;
  }

  Stage& _stage;
  std::string _folder;
  std::mutex _mutex;
  std::condition_variable _wake, _returned;
  std::deque<Job> _jobs;
  std::vector<QImage> _free;
  std::vector<std::thread> _threads;
  bool _closing = false;
  int _written = 0;
  std::string _error;
};

std::unique_ptr<Recording> g_recording;
std::string g_lastError;
std::string g_folder;

}  // namespace

bool PngOutput::init(Stage& root, const std::string& folder) {
  if (g_recording) save();
  g_lastError.clear();
  if (!QDir().mkpath(QString::fromStdString(folder))) {
    g_lastError = folder + ": cannot make the folder";
    Diagnostics::failure("frame capture: " + g_lastError);
    return false;
  }
  g_folder = folder;
  g_recording = std::make_unique<Recording>(root, folder);
  return true;
}

void PngOutput::capture() {
  if (g_recording) g_recording->capture();
}

int PngOutput::save() {
  if (!g_recording) return 0;
  const int written = g_recording->finish();
  g_lastError = g_recording->error();
  if (!g_lastError.empty()) Diagnostics::failure("frame capture: " + g_lastError);
  g_recording.reset();
  return written;
}

void PngOutput::output() {
  if (g_recording) g_recording->output();
}

int PngOutput::getTimer() {
  if (!g_recording) return 0;
  return int(g_recording->counter * 1000 / g_recording->stage().frameRate());
}

bool PngOutput::recording() { return g_recording != nullptr; }

int PngOutput::counter() { return g_recording ? g_recording->counter : 0; }

const std::string& PngOutput::folder() { return g_folder; }

std::string PngOutput::error() { return g_recording ? g_recording->error() : g_lastError; }

std::string PngOutput::fileName(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%05d.png", frame);
  return name;
}

std::string PngOutput::defaultFolder() {
  QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (videos.isEmpty()) videos = QDir::homePath() + "/Videos";
  const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss");
  return (videos + "/paxu/" + stamp).toStdString();
}

int PngOutput::queueFrames() { return writerCount() + 2; }

}  // namespace paxu
