#include "platform/PngOutput.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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

// Both frames are drawn opaque, so equal bytes are equal pictures.
bool samePixels(const QImage& a, const QImage& b) {
  return a.size() == b.size() && a.bytesPerLine() == b.bytesPerLine() &&
         std::memcmp(a.constBits(), b.constBits(), std::size_t(a.sizeInBytes())) == 0;
}

// A frame equal to the one before it is not encoded again: its file is a copy of the earlier
// one. While the camera holds a panel most frames are such repeats. The writers compare, so
// the event thread only draws.
class Recording {
 public:
  Recording(Stage& stage, std::string folder) : _stage(stage), _folder(std::move(folder)) {
    const int writers = writerCount();
    // Each writer holds its frame and the one before it; one more is being drawn.
    const int buffers = writers + 3;
    _refs.assign(buffers, 0);
    for (int i = 0; i < buffers; ++i) {
      _buffers.emplace_back(stage.stageWidth(), stage.stageHeight(), QImage::Format_RGB32);
      _free.push_back(i);
    }
    for (int i = 0; i < writers; ++i) _threads.emplace_back([this] { writeFrames(); });
  }

  ~Recording() { finish(); }

  void capture() {
    const int b = takeFreeBuffer();
    draw(_buffers[b]);
    {
      std::lock_guard lock(_mutex);
      // Held by its own job and by the next frame's, which compares with it.
      _refs[b] = 2;
      _jobs.push_back({counter++, b, _last});
      _last = b;
    }
    _wake.notify_one();
  }

  void output() {
    QImage frame(_stage.stageWidth(), _stage.stageHeight(), QImage::Format_RGB32);
    draw(frame);
    PngEncoder encoder;
    int n;
    {
      std::lock_guard lock(_mutex);
      n = counter++;
    }
    finished(n, encode(encoder, n, frame));
  }

  void flush() {
    std::unique_lock lock(_mutex);
    _done.wait(lock, [this] { return _jobs.empty() && _inHand.empty(); });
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
  Stage& stage() const { return _stage; }

  int counter = 0;

 private:
  struct Job {
    int frame;
    int buffer;
    int previous;  // the buffer of frame - 1, or -1
  };

  int takeFreeBuffer() {
    std::unique_lock lock(_mutex);
    _returned.wait(lock, [this] { return !_free.empty(); });
    const int b = _free.back();
    _free.pop_back();
    return b;
  }

  // Under the lock.
  void release(int b) {
    if (b < 0 || --_refs[b] > 0) return;
    _free.push_back(b);
    _returned.notify_one();
  }

  // On the window's own background, so that a frame shows what the screen shows.
  void draw(QImage& frame) {
    frame.fill(Qt::black);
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
        job = _jobs.front();
        _jobs.pop_front();
        _inHand.insert(job.frame);
      }
      const bool repeat =
          job.previous >= 0 && samePixels(_buffers[job.buffer], _buffers[job.previous]);
      std::string failure;
      if (repeat) {
        release(job);
        failure = copyPrevious(job.frame);
      } else {
        failure = encode(encoder, job.frame, _buffers[job.buffer]);
        release(job);
      }
      finished(job.frame, failure);
    }
  }

  void release(const Job& job) {
    std::lock_guard lock(_mutex);
    release(job.buffer);
    release(job.previous);
  }

  std::string encode(PngEncoder& encoder, int frame, const QImage& image) {
    std::string failure;
    try {
      const auto& png =
          encoder.encode(reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(),
                         image.height(), int(image.bytesPerLine() / 4));
      writeWholeFile(path(frame), png, &failure);
    } catch (const std::exception& e) {
      failure = "frame " + std::to_string(frame) + ": " + e.what();
    }
    return failure;
  }

  // Frame - 1 left the queue before this one, so a writer has it in hand or has written it.
  std::string copyPrevious(int frame) {
    {
      std::unique_lock lock(_mutex);
      _done.wait(lock, [&] { return _finished.count(frame - 1) > 0; });
      if (!_finished[frame - 1])
        return "frame " + std::to_string(frame) + ": the frame it repeats was not written";
    }
    std::error_code ec;
    std::filesystem::copy_file(path(frame - 1), path(frame),
                               std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? path(frame) + ": " + ec.message() : std::string();
  }

  void finished(int frame, const std::string& failure) {
    {
      std::lock_guard lock(_mutex);
      if (failure.empty())
        ++_written;
      else if (_error.empty())
        _error = failure;
      _finished[frame] = failure.empty();
      _inHand.erase(frame);
      // A repeat copies the frame just before it: frames below the one before the first
      // unwritten frame are of no use any more.
      int first = counter;
      if (!_jobs.empty()) first = std::min(first, _jobs.front().frame);
      if (!_inHand.empty()) first = std::min(first, *_inHand.begin());
      while (!_finished.empty() && _finished.begin()->first < first - 1)
        _finished.erase(_finished.begin());
    }
    _done.notify_all();
  }

  std::string path(int frame) const { return _folder + "/" + PngOutput::fileName(frame); }

  Stage& _stage;
  std::string _folder;
  std::mutex _mutex;
  std::condition_variable _wake, _returned, _done;
  std::deque<Job> _jobs;
  std::vector<QImage> _buffers;
  std::vector<int> _refs;
  std::vector<int> _free;
  int _last = -1;                 // the buffer of the last frame captured
  std::map<int, bool> _finished;  // frame -> written, for the frames a repeat may copy
  std::vector<std::thread> _threads;
  bool _closing = false;
  std::set<int> _inHand;  // frames the writers are at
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

void PngOutput::flush() {
  if (g_recording) g_recording->flush();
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
