#pragma once
// Raw DEFLATE (RFC 1951, no zlib header) of one archive entry, with a ceiling on the output.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace paxu {

class Inflate {
 public:
  Inflate() = delete;
  // No page image is larger than the biggest bitmap we would decode it into.
  static constexpr std::size_t MAX_INFLATED_BYTES = 256u * 1024 * 1024;

  // Inflates the whole input into out. False, with the reason in error, for damaged data or
  // output that would exceed maxOutput.
  static bool raw(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out,
                  std::string* error, std::size_t maxOutput = MAX_INFLATED_BYTES);
};

}  // namespace paxu
