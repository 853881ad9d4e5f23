#pragma once
// Hostile archives written byte by byte, for the tests, the benchmarks and the fuzz seeds.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace paxu::crafted {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

// One local header at offset 0 with a name of nameLength bytes (ending ".jpg") and one data
// byte, and `records` central records that all point at it.
inline Bytes sharedLocalHeaderZip(int records = 65535, std::uint16_t nameLength = 65535) {
  Bytes b;
  put32(b, 0x04034B50);
  put16(b, 20);  // version
  put16(b, 0);   // flags
  put16(b, 0);   // stored
  put32(b, 0);   // time, date
  put32(b, 0);   // crc
  put32(b, 1);   // sizes
  put32(b, 1);
  put16(b, nameLength);
  put16(b, 0);
  b.insert(b.end(), std::size_t(nameLength) - 4, 'a');
  for (char c : std::string(".jpg")) b.push_back(std::uint8_t(c));
  b.push_back('x');
  const std::uint32_t dirOffset = std::uint32_t(b.size());
  char name[16];
  for (int r = 0; r < records; ++r) {
    std::snprintf(name, sizeof name, "p%05d.jpg", r);
    put32(b, 0x02014B50);
    put16(b, 20);
    put16(b, 20);
    put16(b, 0);
    put16(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 1);
    put32(b, 1);
    put16(b, 10);
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    put32(b, 0);
    put32(b, 0);  // every record: the header at offset 0
    b.insert(b.end(), name, name + 10);
  }
  const std::uint32_t dirSize = std::uint32_t(b.size()) - dirOffset;
  put32(b, 0x06054B50);
  put16(b, 0);
  put16(b, 0);
  put16(b, std::uint32_t(records));
  put16(b, std::uint32_t(records));
  put32(b, dirSize);
  put32(b, dirOffset);
  put16(b, 0);
  return b;
}

}  // namespace paxu::crafted
