#pragma once
// Shared by the benchmark programs: which figures were asked for, timing, and the output line.
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace paxu::bench {

class Figures {
 public:
  Figures(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) _wanted.insert(argv[i]);
  }
  bool want(const std::string& name) const { return _wanted.empty() || _wanted.count(name); }
  void print(const std::string& name, double value, const std::string& unit) const {
    std::printf("%s: %.3f %s\n", name.c_str(), value, unit.c_str());
    std::fflush(stdout);
  }

 private:
  std::set<std::string> _wanted;
};

// The process's peak resident memory so far, in MiB (0 where the system does not say).
inline double peakRssMib() {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

inline double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
  return v[i];
}

// Median wall-clock time of fn in milliseconds, after warmup untimed runs.
inline double medianMs(const std::function<void()>& fn, int iterations, int warmup = 1) {
  for (int i = 0; i < warmup; ++i) fn();
  std::vector<double> t;
  for (int i = 0; i < iterations; ++i) {
    double s = nowMs();
    fn();
    t.push_back(nowMs() - s);
  }
  return median(t);
}

// Runs the event loop until done() holds or maxMs have passed; answers done().
inline bool pumpUntil(const std::function<bool()>& done, int maxMs = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < maxMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  return done();
}

// Benchmarks that touch fonts or windows run on the offscreen platform.
inline void useOffscreen() {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    std::string dir = "/tmp/paxu-runtime-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", dir.c_str());
  }
}

}  // namespace paxu::bench
