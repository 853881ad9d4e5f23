#pragma once
// A folder list a hostile server sends: 100,000 elements, one 64 KiB name and then two-byte
// references to it. Its AMF3 is about 265 KB and deflates to a few hundred bytes, and it
// would read as 6.5 GB of names if the references were copied without being counted.
#include <libdeflate.h>

#include <cstdint>
#include <vector>

#include "formats/Amf3.h"
#include "formats/RemoteProtocol.h"

namespace paxu::testsupport {

inline std::vector<std::uint8_t> repeatedLongNameList() {
  std::vector<std::uint8_t> b{Amf3::ARRAY_MARKER};
  Amf3::writeU29(b, std::uint32_t(Amf3::MAX_COUNT) << 1 | 1);
  b.push_back(0x01);  // no named members
  b.push_back(Amf3::STRING_MARKER);
  Amf3::writeU29(b, std::uint32_t(Amf3::MAX_STRING_BYTES) << 1 | 1);
  b.resize(b.size() + Amf3::MAX_STRING_BYTES, 'n');
  for (std::size_t i = 1; i < Amf3::MAX_COUNT; ++i) b.insert(b.end(), {Amf3::STRING_MARKER, 0x00});
  return b;
}

// The same list as a list payload: raw DEFLATE, then EOT.
inline std::vector<std::uint8_t> repeatedLongNamePayload() {
  const std::vector<std::uint8_t> amf = repeatedLongNameList();
  libdeflate_compressor* c = libdeflate_alloc_compressor(12);
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c, amf.size()));
  out.resize(libdeflate_deflate_compress(c, amf.data(), amf.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  out.push_back(remote::EOT);
  return out;
}

}  // namespace paxu::testsupport
