#include "formats/ImageCheck.h"

#include <cstring>

namespace paxu {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }

std::uint32_t le24(const std::uint8_t* p) { return le16(p) | std::uint32_t(p[2]) << 16; }

std::uint32_t le32(const std::uint8_t* p) { return le24(p) | std::uint32_t(p[3]) << 24; }

std::string sizeText(std::int64_t w, std::int64_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

bool tooManyPixels(std::int64_t w, std::int64_t h) {
  return w * h > ImageCheck::MAX_DECLARED_PIXELS;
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
  if (isGif(data, size)) return checkGif(data, size);
  if (isWebp(data, size)) return checkWebp(data, size);
  return {};
}

bool ImageCheck::isGif(const std::uint8_t* d, std::size_t n) {
  return n >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0);
}

// "RIFF" and "WEBP" where they belong; too few bytes for the form type is a cut WEBP too.
bool ImageCheck::isWebp(const std::uint8_t* d, std::size_t n) {
  if (n < 4 || std::memcmp(d, "RIFF", 4) != 0) return false;
  const std::size_t m = n < 12 ? n : 12;
  return m <= 8 || std::memcmp(d + 8, "WEBP", m - 8) == 0;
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

// Header and logical screen, then blocks up to the trailer: extensions and image descriptors,
// each followed by sub-blocks whose lengths must be present. A still page decodes only the first
// frame: bytes that end after it are fine, a cut inside it is not.
std::string ImageCheck::checkGif(const std::uint8_t* data, std::size_t size) {
  if (!isGif(data, size)) return "not a GIF image";
  if (size < 13) return "GIF image cut short in its logical screen";
  const std::uint32_t sw = le16(data + 6), sh = le16(data + 8);
  if (tooManyPixels(sw, sh)) return "GIF screen of " + sizeText(sw, sh) + " pixels is too large";
  std::size_t at = 13;
  auto tableBytes = [](std::uint8_t packed) { return std::size_t(3) << ((packed & 7) + 1); };
  if (data[10] & 0x80) {
    if (size - at < tableBytes(data[10])) return "GIF global colour table cut short";
    at += tableBytes(data[10]);
  }
  // Past a run of sub-blocks and its terminator; false when the bytes end inside it.
  auto skipSubBlocks = [&](std::size_t& pos, std::size_t& dataBytes) {
    dataBytes = 0;
    while (pos < size) {
      const std::size_t n = data[pos++];
      if (n == 0) return true;
      if (size - pos < n) return false;
      pos += n;
      dataBytes += n;
    }
    return false;
  };
  int frames = 0;
  while (true) {
    if (at >= size) {
      if (frames > 0) return {};
      return "GIF image without a frame";
    }
    const std::uint8_t block = data[at++];
    if (block == 0x3B) {
      if (frames > 0) return {};
      return "GIF image without a frame";
    }
    std::size_t dataBytes = 0;
    if (block == 0x21) {  // extension: its label, then sub-blocks
      if (at >= size) return frames > 0 ? std::string() : "GIF extension cut short";
      ++at;
      if (!skipSubBlocks(at, dataBytes))
        return frames > 0 ? std::string() : "GIF extension cut short";
      continue;
    }
    if (block != 0x2C)
      return frames > 0 ? std::string()
                        : "GIF block of unknown kind " + std::to_string(block) + " at byte " +
                              std::to_string(at - 1);
    if (size - at < 9) return frames > 0 ? std::string() : "GIF frame descriptor cut short";
    const std::uint32_t fw = le16(data + at + 4), fh = le16(data + at + 6);
    const std::uint8_t packed = data[at + 8];
    at += 9;
    if (tooManyPixels(fw, fh)) return "GIF frame of " + sizeText(fw, fh) + " pixels is too large";
    if (packed & 0x80) {
      if (size - at < tableBytes(packed))
        return frames > 0 ? std::string() : "GIF local colour table cut short";
      at += tableBytes(packed);
    }
    if (at >= size) return frames > 0 ? std::string() : "GIF frame without image data";
    const int codeSize = data[at++];
    if (codeSize < 1 || codeSize > MAX_GIF_LZW_CODE_SIZE)
      return "GIF frame declares an LZW code size of " + std::to_string(codeSize);
    if (!skipSubBlocks(at, dataBytes))
      return frames > 0 ? std::string() : "GIF image data cut short";
    if (frames == 0 && dataBytes == 0) return "GIF frame without image data";
    ++frames;
  }
}

// The RIFF form, then its chunks: the first one says what the image is and how large. Chunks
// are padded to an even size; the pad of the last one may be missing.
std::string ImageCheck::checkWebp(const std::uint8_t* data, std::size_t size) {
  if (!isWebp(data, size)) return "not a WEBP image";
  if (size < 12) return "WEBP image cut short in its RIFF header";
  const std::uint64_t declared = std::uint64_t(le32(data + 4)) + 8;
  if (declared < 20) return "WEBP RIFF size of " + std::to_string(declared - 8) + " is too small";
  if (declared > size)
    return "WEBP image declares " + std::to_string(declared) + " bytes; " + std::to_string(size) +
           " are present";
  const std::size_t end = std::size_t(declared);
  std::size_t at = 12;
  bool first = true;
  while (end - at >= 8) {
    const std::string name = typeOf(data + at);
    const std::uint32_t length = le32(data + at + 4);
    at += 8;
    if (length > end - at)
      return "WEBP chunk " + name + " declares " + std::to_string(length) + " bytes; " +
             std::to_string(end - at) + " are present";
    const std::uint8_t* p = data + at;
    std::int64_t w = -1, h = -1;
    if (name == "VP8 ") {
      if (length < 10) return "WEBP chunk VP8 too short for its frame header";
      if ((p[0] & 1) == 0) {  // a key frame carries the size
        if (p[3] != 0x9D || p[4] != 0x01 || p[5] != 0x2A) return "WEBP VP8 start code missing";
        w = le16(p + 6) & 0x3FFF;
        h = le16(p + 8) & 0x3FFF;
      }
    } else if (name == "VP8L") {
      if (length < 5) return "WEBP chunk VP8L too short for its header";
      if (p[0] != 0x2F) return "WEBP VP8L signature missing";
      const std::uint32_t bits = le32(p + 1);
      w = (bits & 0x3FFF) + 1;
      h = (bits >> 14 & 0x3FFF) + 1;
    } else if (name == "VP8X") {
      if (length < 10) return "WEBP chunk VP8X too short for its canvas size";
      w = std::int64_t(le24(p + 4)) + 1;
      h = std::int64_t(le24(p + 7)) + 1;
    } else if (name == "ANMF") {
      if (length < 16) return "WEBP chunk ANMF too short for its frame size";
      w = std::int64_t(le24(p + 6)) + 1;
      h = std::int64_t(le24(p + 9)) + 1;
    } else if (first) {
      return "WEBP image begins with chunk " + name + ", not VP8, VP8L or VP8X";
    }
    if (w >= 0 && tooManyPixels(w, h))
      return "WEBP " + name + " declares " + sizeText(w, h) + " pixels, too large";
    first = false;
    // An ANMF chunk holds its frame's chunks after the 16 bytes of its own header.
    at += name == "ANMF" ? 16 : std::size_t(length) + (length & 1);
    if (at > end) at = end;
  }
  if (first) return "WEBP image without a VP8, VP8L or VP8X chunk";
  return {};
}

}  // namespace paxu
