// The server's handling of a client's bytes, fed in pieces of the sizes the input's first
// byte picks, over a made-up folder tree. It never reads outside what it was given, never asks
// for a path outside the root, and keeps at most a bounded amount of pending input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/RemoteServerSession.h"

namespace {
using namespace paxu::remote;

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
    count = 3;
    size = 1000;
    return true;
  }
  bool page(std::int32_t index, PageBytes& bytes, std::string& error) override {
    if (index < 0 || index >= 3) {
      error = "no such page";
      return false;
    }
    auto v = std::make_shared<std::vector<std::uint8_t>>(10, std::uint8_t(index));
    bytes = {v->data(), v->size(), v};
    return true;
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  Backend backend;
  // The session's challenge is fixed here so that inputs can echo it.
  RemoteServerSession session(backend, std::vector<std::uint8_t>(4, 0x5A));
  for (std::size_t at = 1; at < size; at += piece) {
    RemoteServerSession::Output out;
    session.feed(data + at, std::min(piece, size - at), out);
    // A page handed out stays readable whole.
    volatile std::uint8_t sink = 0;
    for (std::size_t i = 0; i < out.page.size; ++i) sink = sink + out.page.data[i];
    if (out.close) break;
  }
  return 0;
}
