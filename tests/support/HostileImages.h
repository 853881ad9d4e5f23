#pragma once
// Images whose own structure lies about their lengths.
#include <libdeflate.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/PageImages.h"

namespace paxu::hostile {

using pagetest::Bytes;

inline void appendChunk(Bytes& b, const std::string& type, const Bytes& body,
                        std::uint32_t declared) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(declared >> (24 - 8 * i)));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), body.begin(), body.end());
  b.insert(b.end(), typed.begin(), typed.end());
  const auto crc = std::uint32_t(libdeflate_crc32(0, typed.data(), typed.size()));
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(crc >> (24 - 8 * i)));
}

// A 16 x 12 PNG of 301 bytes whose text chunk, right after the header, declares 2,020,437,029
// bytes: the pixel size passes every check, the chunk would take 2 GB.
inline Bytes pngWithHugeTextChunk() {
  const Bytes good = pagetest::png(16, 12, 0xFF336699);
  Bytes b(good.begin(), good.begin() + 33);  // signature and IHDR
  Bytes text(301 - 33 - 12, 'A');
  appendChunk(b, "tEXt", text, 2020437029u);
  return b;
}

// GIF pieces: a logical screen of w x h (no global table), an image descriptor of w x h with an
// LZW code size, and its data sub-blocks as given (each a length byte and bytes).
inline Bytes gifScreen(std::uint16_t w, std::uint16_t h, std::uint8_t packed = 0) {
  return {'G',
          'I',
          'F',
          '8',
          '9',
          'a',
          std::uint8_t(w),
          std::uint8_t(w >> 8),
          std::uint8_t(h),
          std::uint8_t(h >> 8),
          packed,
          0,
          0};
}
inline void gifFrame(Bytes& b, std::uint16_t w, std::uint16_t h, std::uint8_t codeSize,
                     const Bytes& subBlocks, std::uint8_t packed = 0) {
  const Bytes d = {',',
                   0,
                   0,
                   0,
                   0,
                   std::uint8_t(w),
                   std::uint8_t(w >> 8),
                   std::uint8_t(h),
                   std::uint8_t(h >> 8),
                   packed,
                   codeSize};
  b.insert(b.end(), d.begin(), d.end());
  b.insert(b.end(), subBlocks.begin(), subBlocks.end());
}
// A white 1 x 1 GIF; its one frame's data is the sub-block {2, 'D', 1} and a terminator.
inline Bytes gif1x1() {
  Bytes b = gifScreen(1, 1, 0x80);
  Bytes table = {0xFF, 0xFF, 0xFF, 0, 0, 0};
  b.insert(b.end(), table.begin(), table.end());
  gifFrame(b, 1, 1, 2, {2, 'D', 1, 0});
  b.push_back(';');
  return b;
}

// A RIFF form of WEBP with the chunks given; riffSize replaces the true size when set.
inline void putLe(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
inline Bytes webpChunk(const char* type, const Bytes& payload, std::int64_t declared = -1) {
  Bytes b(type, type + 4);
  putLe(b, std::uint32_t(declared < 0 ? std::int64_t(payload.size()) : declared), 4);
  b.insert(b.end(), payload.begin(), payload.end());
  if (payload.size() & 1) b.push_back(0);
  return b;
}
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
inline Bytes riffWebp(const Bytes& chunks, std::int64_t riffSize = -1) {
  Bytes b = {'R', 'I', 'F', 'F'};
  putLe(b, std::uint32_t(riffSize < 0 ? std::int64_t(chunks.size()) + 4 : riffSize), 4);
  b.insert(b.end(), {'W', 'E', 'B', 'P'});
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}
// Frame headers declaring a size: lossy (VP8 key frame), lossless (VP8L), extended (VP8X).
inline Bytes vp8Header(std::uint16_t w, std::uint16_t h) {
  Bytes p = {0x10, 0x02, 0x00, 0x9D, 0x01, 0x2A};
  putLe(p, w, 2);
  putLe(p, h, 2);
  p.resize(p.size() + 8, 0);
  return p;
}
inline Bytes vp8xHeader(std::uint32_t w, std::uint32_t h) {
  Bytes p = {0, 0, 0, 0};
  putLe(p, w - 1, 3);
  putLe(p, h - 1, 3);
  return p;
}

}  // namespace paxu::hostile
