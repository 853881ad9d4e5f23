// RAR, 7z and tar archives are outside input: telling their kind, listing them and unpacking
// their first pages must end in pages or in an archive error, never in a crash or a read
// outside the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/ArchiveKind.h"
#include "formats/LibArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)paxu::sniffArchiveKind(data, size);
  (void)paxu::rarIsSolid(data, size);
  auto reader = [data, size](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
    if (pos > size || n > size - pos) return false;
    if (n) std::memcpy(out, data + pos, n);
    return true;
  };
  try {
    const paxu::ArchiveListing listing = paxu::LibArchive::list(reader, size);
    std::vector<int> places;
    for (const paxu::PageEntry& p : listing.pages) places.push_back(int(p.position));
    std::sort(places.begin(), places.end());
    if (places.size() > 3) places.resize(3);
    paxu::LibArchive pass(reader, size);
    std::vector<std::uint8_t> out;
    for (int place : places) {
      pass.read(place, out);
      if (out.size() > paxu::LibArchive::MAX_ENTRY_BYTES) __builtin_trap();
    }
  } catch (const paxu::ArchiveError&) {
  }
  return 0;
}
