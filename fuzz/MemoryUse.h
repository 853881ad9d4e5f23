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

inline void* take(std::size_t n, std::align_val_t align = std::align_val_t(0)) {
  const auto a = static_cast<std::size_t>(align);
  void* p = a > alignof(std::max_align_t) ? std::aligned_alloc(a, (n + a - 1) / a * a)
                                          : std::malloc(n ? n : 1);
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

// Every form is replaced, so that what one form allocates another form frees alike.
void* operator new(std::size_t n) { return fuzzmemory::take(n); }
void* operator new[](std::size_t n) { return fuzzmemory::take(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return fuzzmemory::take(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) { return fuzzmemory::take(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return fuzzmemory::take(n, a); }
void operator delete(void* p) noexcept { fuzzmemory::give(p); }
void operator delete[](void* p) noexcept { fuzzmemory::give(p); }
void operator delete(void* p, std::size_t) noexcept { fuzzmemory::give(p); }
void operator delete[](void* p, std::size_t) noexcept { fuzzmemory::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { fuzzmemory::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { fuzzmemory::give(p); }
void operator delete(void* p, std::align_val_t) noexcept { fuzzmemory::give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { fuzzmemory::give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { fuzzmemory::give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { fuzzmemory::give(p); }
