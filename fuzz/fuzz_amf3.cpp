// The AMF3 reader on any bytes: it answers true or false, never reads outside them, and never
// holds more than a fixed multiple of their size, whatever their references repeat.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MemoryUse.h"
#include "formats/Amf3.h"

namespace {
// Each element costs two bytes at least and holds one string object (and its table entry);
// its characters are at most MAX_EXPANSION times the input. 64 covers all of it with room.
constexpr long long HEAP_PER_INPUT_BYTE = 64;
constexpr long long HEAP_FLOOR = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> out;
  std::string error;
  bool ok = false;
  const long long held = fuzzmemory::peakDuring(
      [&] { ok = paxu::Amf3::readStringArray(data, size, out, &error, SIZE_MAX); });
  if (held > HEAP_FLOOR + HEAP_PER_INPUT_BYTE * static_cast<long long>(size)) __builtin_trap();
  if (ok) {
    // What was read writes back to a form that reads the same.
    const auto again = paxu::Amf3::writeStringArray(out);
    std::vector<std::string> round;
    if (!paxu::Amf3::readStringArray(again.data(), again.size(), round, nullptr, SIZE_MAX) ||
        round != out)
      __builtin_trap();
  }
  return 0;
}
