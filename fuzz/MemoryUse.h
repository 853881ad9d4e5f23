#pragma once
// Counts the heap a fuzz target's input makes the code hold: every operator new of the process
// goes through here, and while a measurement runs the largest number of bytes alive at once is
// kept. Include it in one fuzz target source only (it replaces the global operators).
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace fuzzmemory {

inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};

inline void* take(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const long long now = live += static_cast<long long>(malloc_usable_size(p));
  for (long long seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return p;
}

inline void give(void* p) {
  if (!p) return;
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

// The most bytes held at once while f runs, beyond what was held when it started.
template <class F>
long long peakDuring(F&& f) {
  const long long base = live.load();
  peak = base;
  f();
  return peak.load() - base;
}

}  // namespace fuzzmemory

void* operator new(std::size_t n) { return fuzzmemory::take(n); }
void* operator new[](std::size_t n) { return fuzzmemory::take(n); }
void operator delete(void* p) noexcept { fuzzmemory::give(p); }
void operator delete[](void* p) noexcept { fuzzmemory::give(p); }
void operator delete(void* p, std::size_t) noexcept { fuzzmemory::give(p); }
void operator delete[](void* p, std::size_t) noexcept { fuzzmemory::give(p); }
