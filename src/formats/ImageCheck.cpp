#include "formats/ImageCheck.h"

#include <cstring>

namespace paxu {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}

std::string typeOf(const std::uint8_t* p) {
  std::string t;
  for (int i = 0; i < 4; ++i) t += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
  return t;
}

}  // namespace

bool ImageCheck::isPng(const std::uint8_t* d, std::size_t n) {
  return n >= sizeof PNG_SIGNATURE && std::memcmp(d, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0;
}

bool ImageCheck::isJpeg(const std::uint8_t* d, std::size_t n) {
  return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}

std::string ImageCheck::check(const std::uint8_t* data, std::size_t size) {
  if (isPng(data, size)) return checkPng(data, size);
  if (isJpeg(data, size)) return checkJpeg(data, size);
  return {};
}

// Every chunk up to IEND: its length, type and CRC must be present in full. Image data may run
// to 2^31 - 1 bytes a chunk, everything else to the metadata limit.
std::string ImageCheck::checkPng(const std::uint8_t* data, std::size_t size) {
  if (!isPng(data, size)) return "not a PNG image";
  std::size_t at = sizeof PNG_SIGNATURE;
  bool sawHeader = false;
  while (true) {
    if (size - at < 12) return "PNG image cut short";
    const std::uint32_t length = be32(data + at);
    const std::uint8_t* type = data + at + 4;
    const std::string name = typeOf(type);
    if (!sawHeader && name != "IHDR") return "PNG image without a header chunk";
    sawHeader = true;
    if (length > MAX_PNG_CHUNK_BYTES) return "PNG chunk " + name + " declares a length above 2^31";
    const bool imageData = name == "IDAT" || name == "fdAT";
    if (!imageData && name != "IHDR" && name != "PLTE" && length > MAX_PNG_METADATA_CHUNK_BYTES)
      return "PNG chunk " + name + " declares " + std::to_string(length) +
             " bytes, above the metadata limit";
    if (std::uint64_t(length) + 12 > size - at)
      return "PNG chunk " + name + " declares " + std::to_string(length) + " bytes; " +
             std::to_string(size - at - 12) + " are present";
    at += std::size_t(length) + 12;
    if (name == "IEND") return {};
  }
}

// The segments before the scan data: each declared length must be present. The entropy-coded
// data after SOS is the decoder's own business (it reads it as a stream).
std::string ImageCheck::checkJpeg(const std::uint8_t* data, std::size_t size) {
  if (!isJpeg(data, size)) return "not a JPEG image";
  std::size_t at = 2;
  while (true) {
    while (at < size && data[at] == 0xFF && at + 1 < size && data[at + 1] == 0xFF) ++at;  // fill
    if (size - at < 2) return "JPEG image cut short";
    if (data[at] != 0xFF) return "JPEG marker expected at byte " + std::to_string(at);
    const std::uint8_t marker = data[at + 1];
    at += 2;
    // Markers without a length.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) return {};
    if (size - at < 2) return "JPEG image cut short";
    const std::uint32_t length = std::uint32_t(data[at]) << 8 | data[at + 1];
    if (length < 2) return "JPEG segment with a length below 2";
    if (length > size - at)
      return "JPEG segment declares " + std::to_string(length) + " bytes; " +
             std::to_string(size - at) + " are present";
    at += length;
    if (marker == 0xDA) return {};  // start of scan
  }
}

}  // namespace paxu
