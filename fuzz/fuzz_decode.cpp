// Page images are outside input: an archive entry's bytes, stored or deflated, must decode into
// a bitmap within the pixel limit or fail with a reason, never crash or exhaust memory. The
// first input byte picks the entry's method (odd: deflated), the rest is the entry.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/Inflate.h"
#include "platform/ImageDecoder.h"

namespace {
// Keeps each run small; the real ceiling only scales the work up.
constexpr std::size_t FUZZ_INFLATE_LIMIT = 64u * 1024 * 1024;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The image readers are plugins, found through the application object.
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool deflated = data[0] & 1;
  std::vector<std::uint8_t> bytes(data + 1, data + size);
  if (deflated) {
    std::vector<std::uint8_t> out;
    std::string error;
    if (!paxu::Inflate::raw(bytes.data(), bytes.size(), out, &error, FUZZ_INFLATE_LIMIT)) {
      if (error.empty()) __builtin_trap();
      return 0;
    }
    bytes = std::move(out);
  }
  paxu::DecodeResult r = paxu::ImageDecoder::isRiff(bytes.data(), bytes.size())
                             ? paxu::ImageDecoder::decodeWebp(bytes.data(), bytes.size())
                             : paxu::ImageDecoder::decodeImage(bytes.data(), bytes.size());
  if (r) {
    if (!paxu::BitmapData::validSize(r.bitmap->width(), r.bitmap->height())) __builtin_trap();
    (void)r.bitmap->getPixel32(r.bitmap->width() - 1, r.bitmap->height() - 1);
  } else if (r.error.empty()) {
    __builtin_trap();
  }
  return 0;
}
