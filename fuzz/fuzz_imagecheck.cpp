// The structure check in front of the decoders: on any bytes it answers quickly, and bytes it
// lets through decode or fail with a reason within the pixel limit.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

#include "formats/ImageCheck.h"
#include "platform/ImageDecoder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string why = paxu::ImageCheck::check(data, size);
  // The page sources' roads: RIFF bytes to the WEBP decoder, the rest to the others.
  paxu::DecodeResult r = paxu::ImageDecoder::isRiff(data, size)
                             ? paxu::ImageDecoder::decodeWebp(data, size)
                             : paxu::ImageDecoder::decodeImage(data, size);
  if (!why.empty() && r) __builtin_trap();  // refused bytes never reach a decoder
  if (r && !paxu::BitmapData::validSize(r.bitmap->width(), r.bitmap->height())) __builtin_trap();
  if (!r && r.error.empty()) __builtin_trap();
  return 0;
}
