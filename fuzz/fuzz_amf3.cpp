// The AMF3 reader on any bytes: it answers true or false and never reads outside them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/Amf3.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> out;
  std::string error;
  if (paxu::Amf3::readStringArray(data, size, out, &error)) {
    // What was read writes back to a form that reads the same.
    const auto again = paxu::Amf3::writeStringArray(out);
    std::vector<std::string> round;
    if (!paxu::Amf3::readStringArray(again.data(), again.size(), round, nullptr) || round != out)
      __builtin_trap();
  }
  return 0;
}
