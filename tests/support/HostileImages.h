#pragma once
// Images whose own structure lies about their lengths.
#include <libdeflate.h>

#include <cstdint>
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

}  // namespace paxu::hostile
