#pragma once
// Splitting pixel work over the cores this process may run on. The calling thread always
// takes part, so a single-core machine starts no thread at all.
#include <functional>

namespace paxu {

// Cores available to this process (its CPU affinity, so `taskset` is honoured); at least 1.
int usableCores();

// How many threads `work` units deserve when each thread should get at least
// minWorkPerThread units; between 1 and usableCores().
int threadsFor(double work, double minWorkPerThread);

// Where band i of `bands` equal bands of [begin, end) starts; band i ends where i + 1 starts.
inline int bandStart(int begin, int end, int bands, int i) {
  return begin + int((long long)(end - begin) * i / bands);
}

// Runs body(bandBegin, bandEnd) over contiguous bands of [begin, end), at most `threads`
// of them at once. Returns when every band is done; rethrows the first exception.
void parallelBands(int begin, int end, int threads, const std::function<void(int, int)>& body);

// While one lives, parallelBands on this thread runs every band on the calling thread: work
// made ahead of need (a page read ahead) gains nothing from more threads, and starting them
// costs more than the bands of a small page and takes the cores the screen is waiting for.
class SerialScope {
 public:
  SerialScope();
  ~SerialScope();
  SerialScope(const SerialScope&) = delete;
  SerialScope& operator=(const SerialScope&) = delete;
  static bool active();

 private:
  bool _outer;
};

}  // namespace paxu
