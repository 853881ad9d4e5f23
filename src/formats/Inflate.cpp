#include "formats/Inflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

namespace paxu {

namespace {
struct Decompressor {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Decompressor() {
    if (d) libdeflate_free_decompressor(d);
  }
};
}  // namespace

bool Inflate::raw(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out,
                  std::string* error, std::size_t maxOutput) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    out.clear();
    return false;
  };
  Decompressor dec;
  if (!dec.d) return fail("out of memory");
  // The entry's inflated size is not known here: start from a guess that fits compressed
  // images (which barely shrink) and double until the data fits or the ceiling is reached.
  std::size_t capacity = std::min(maxOutput, std::max<std::size_t>(size + size / 4, 64 * 1024));
  for (;;) {
    out.resize(capacity);
    std::size_t produced = 0;
    libdeflate_result r =
        libdeflate_deflate_decompress(dec.d, in, size, out.data(), capacity, &produced);
    if (r == LIBDEFLATE_SUCCESS) {
      out.resize(produced);
      return true;
    }
    if (r != LIBDEFLATE_INSUFFICIENT_SPACE) return fail("damaged deflate data");
    if (capacity >= maxOutput) return fail("inflated entry exceeds the size limit");
    capacity = capacity > maxOutput / 2 ? maxOutput : capacity * 2;
  }
}

}  // namespace paxu
