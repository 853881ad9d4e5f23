/*
 * Divides an integer range into contiguous bands and runs them on short-lived threads plus the
 * calling one. A thread-local flag held by SerialScope turns the splitting off for its own thread
 * only.
 */
#include "formats/Parallel.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace paxu {

int usableCores() {
  int cores = int(std::max(1u, std::thread::hardware_concurrency()));
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) cores = std::min(cores, CPU_COUNT(&set));
#endif
  return std::max(1, cores);
}

int threadsFor(double work, double minWorkPerThread) {
  // Written as a negation so that NaN also yields one thread.
  if (!(work > minWorkPerThread)) return 1;
  double wanted = work / minWorkPerThread;
  return int(std::min<double>(usableCores(), wanted));
}

namespace {
thread_local bool t_serial = false;
}

// The previous value is kept so that leaving a nested scope does not end the outer one.
SerialScope::SerialScope() : _outer(t_serial) { t_serial = true; }
SerialScope::~SerialScope() { t_serial = _outer; }
bool SerialScope::active() { return t_serial; }

void parallelBands(int begin, int end, int threads, const std::function<void(int, int)>& body) {
  const int n = end - begin;
  if (n <= 0) return;
  // With no more threads than items, no band is empty.
  threads = std::clamp(threads, 1, n);
  if (threads == 1 || t_serial) {
    body(begin, end);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureLock;
  auto band = [&](int i) {
    const int b = bandStart(begin, end, threads, i), e = bandStart(begin, end, threads, i + 1);
    try {
      body(b, e);
    } catch (...) {
      // An exception leaving a thread's function would terminate the process, so it is stored and
      // rethrown after the joins.
      std::lock_guard<std::mutex> guard(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads - 1);
  for (int i = 1; i < threads; ++i) workers.emplace_back(band, i);
  band(0);
  for (auto& w : workers) w.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace paxu
