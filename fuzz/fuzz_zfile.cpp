// Archives are outside input: listing, ordering and printing any bytes must end in a list or
// in one of the listing's errors (end of data, a damaged or an unsupported archive), never in a
// crash or a read outside the buffer.
#include <cstddef>
#include <cstdint>

#include "formats/PageOrder.h"
#include "formats/ZFile.h"
#include "formats/ZFileJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    std::vector<paxu::PageEntry> pages = paxu::ZFile(data, size).analize();
    for (const paxu::PageEntry& p : pages) {
      // Positions may point anywhere; the reader vouches only for the headers it read.
      if (p.size == 0) __builtin_trap();
    }
    paxu::sortPageEntries(pages);
    (void)paxu::pageEntriesToJson(pages);
  } catch (const paxu::EndOfDataError&) {
  } catch (const paxu::DamagedArchiveError&) {
  } catch (const paxu::UnsupportedArchiveError&) {
  }
  return 0;
}
