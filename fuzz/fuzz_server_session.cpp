// The server's handling of a client's bytes, fed in pieces of the sizes the input's first
// byte picks, over a made-up folder tree, the way the server drives it: lists built when asked
// for, each page taken before the session goes on. It never reads outside what it was given,
// never asks for a path outside the root, keeps at most a bounded amount of pending input, and
// holds no more memory than a fixed multiple of the input's size besides a page and a list.
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "formats/RemoteServerSession.h"

namespace {
using namespace paxu::remote;

// Heap bytes live while one input runs, and their peak.
bool counting = false;
long long liveBytes = 0, peakBytes = 0;

void* allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (counting) {
    liveBytes += (long long)malloc_usable_size(p);
    if (liveBytes > peakBytes) peakBytes = liveBytes;
  }
  return p;
}

void release(void* p) {
  if (!p) return;
  if (counting) liveBytes -= (long long)malloc_usable_size(p);
  std::free(p);
}

constexpr std::size_t PAGE_BYTES = 64 * 1024;

class Backend : public RemoteServerBackend {
 public:
  Kind kind(const std::vector<std::string>& parts) override {
    for (const std::string& p : parts)
      if (p == ".." || p == "." || p.empty() || p[0] == '.') __builtin_trap();
    if (parts.empty() || parts.back() == "b") return Kind::Folder;
    return parts.back() == "a.zip" ? Kind::Archive : Kind::Missing;
  }
  bool list(const std::vector<std::string>&, std::string_view sep, std::vector<std::string>& names,
            std::string&) override {
    names = {"b" + std::string(sep), "a.zip"};
    return true;
  }
  bool wholeSize(const std::vector<std::string>&, std::uint64_t& size, std::string&) override {
    size = 1000;
    return true;
  }
  bool openPages(const std::vector<std::string>&, std::int32_t& count, std::uint64_t& size,
                 std::string&) override {
    count = 4;
    size = 1000;
    return true;
  }
  // Page 3 cannot be read, as one of an archive cut short under the server.
  PageRead page(std::int32_t index, PageBytes& bytes, std::string& error) override {
    if (index < 0 || index >= 4) {
      error = "no such page";
      return PageRead::NoSuchPage;
    }
    if (index == 3) {
      error = "the archive changed since it was opened";
      return PageRead::Unreadable;
    }
    auto v = std::make_shared<std::vector<std::uint8_t>>(PAGE_BYTES, std::uint8_t(index));
    bytes = {v->data(), v->size(), v, {}};
    return PageRead::Ok;
  }
};

void run(const std::uint8_t* data, std::size_t size) {
  const std::size_t piece = 1 + data[0] % 16;
  Backend backend;
  // The session's challenge is fixed here so that inputs can echo it.
  RemoteServerSession session(backend, std::vector<std::uint8_t>(4, 0x5A));
  for (std::size_t at = 1; at < size; at += piece) {
    RemoteServerSession::Output out;
    session.feed(data + at, std::min(piece, size - at), out);
    // As the server takes it: a list built when asked for, requests sent ahead taken one page
    // at a time once the page before has gone.
    for (;;) {
      volatile std::uint8_t sink = 0;
      for (std::size_t i = 0; i < out.page.size; ++i) sink = sink + out.page.data[i];
      if (out.page.size != 0 && out.page.size != PAGE_BYTES) __builtin_trap();
      if (out.close) break;
      if (out.listWanted) {
        std::vector<std::uint8_t> payload;
        std::string note, error;
        RemoteServerSession::buildList(backend, session.listJob(), payload, note, error);
        RemoteServerSession::Output next;
        session.listed(std::move(payload), error, next);
        out = std::move(next);
        continue;
      }
      if (out.page.size == 0) break;
      out = {};
      session.resume(out);
    }
    if (session.pending() > RemoteServerSession::MAX_PENDING_BYTES) __builtin_trap();
    if (out.close || session.phase() == RemoteServerSession::Phase::Done) break;
  }
}
}  // namespace

// The fuzzer's own pieces are made by the sanitizer's allocator and may be freed here, through
// free(); both are one allocator underneath.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  liveBytes = peakBytes = 0;
  counting = true;
  run(data, size);
  counting = false;
  // The session's own state, a page and a list aside, grows with the input at most linearly.
  const long long bound = 16 * (long long)size + 2 * (long long)PAGE_BYTES + 64 * 1024;
  if (peakBytes > bound) __builtin_trap();
  return 0;
}
