#pragma once
// Counts the heap an input makes the code hold: the largest number of bytes alive at once while
// a measurement runs, beyond what was alive when it began. Include it in one fuzz target source
// only. Under AddressSanitizer (the fuzzing build) every allocation is seen, malloc included,
// through the sanitizer's hooks; elsewhere (the seed replays) the global operator new is
// replaced, which sees what the standard containers allocate but not Qt's own buffers.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAXU_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PAXU_FUZZ_ASAN 1
#endif

#ifdef PAXU_FUZZ_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace fuzzmemory {

inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};

inline void added(long long n) {
  const long long now = live += n;
  for (long long seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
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

#ifdef PAXU_FUZZ_ASAN
namespace fuzzmemory {
inline void onMalloc(const volatile void*, std::size_t n) { added(static_cast<long long>(n)); }
inline void onFree(const volatile void* p) {
  if (p) live -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(p)));
}
inline const bool hooked = (__sanitizer_install_malloc_and_free_hooks(onMalloc, onFree), true);
}  // namespace fuzzmemory
#else
namespace fuzzmemory {
inline void* take(std::size_t n, std::align_val_t align = std::align_val_t(0)) {
  const auto a = static_cast<std::size_t>(align);
  void* p = a > alignof(std::max_align_t) ? std::aligned_alloc(a, (n + a - 1) / a * a)
                                          : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  added(static_cast<long long>(malloc_usable_size(p)));
  return p;
}
inline void give(void* p) {
  if (!p) return;
  live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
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
#endif
