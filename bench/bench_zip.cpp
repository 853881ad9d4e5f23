// Listing speed of the ZIP directory reader on a large archive built in memory.
#include <cstdio>

#include "BenchUtil.h"
#include "formats/ZFile.h"
#include "support/CraftedZip.h"
#include "support/ZipBuilder.h"

namespace {

paxu::ziptest::Bytes archiveOf(int entries) {
  paxu::ziptest::ZipBuilder b;
  char name[64];
  for (int i = 0; i < entries; ++i) {
    // 200 pages to a folder, while the page number runs on across folders: entry 200 is "volume
    // 02/page_00200.jpg", and 10,000 entries fill volumes 01 to 50.
    std::snprintf(name, sizeof name, "volume %02d/page_%05d.jpg", i / 200 + 1, i);
    b.add(name, paxu::ziptest::Bytes(64, static_cast<std::uint8_t>(i)));
  }
  return b.build().bytes;
}

}  // namespace

int main(int argc, char** argv) {
  paxu::bench::Figures f(argc, argv);
  if (f.want("zip_list_10k_ms")) {
    const paxu::ziptest::Bytes archive = archiveOf(10000);
    std::size_t listed = 0;
    const double ms =
        paxu::bench::medianMs([&] { listed += paxu::ZFile(archive).analize().size(); }, 200, 5);
    // Both counts passed to medianMs are calls of the lambda, 200 + 5, and each must list all
    // 10,000 pages. A mismatch only warns: the figure is still printed.
    if (listed != 205 * 10000) std::fprintf(stderr, "unexpected page count\n");
    f.print("zip_list_10k_ms", ms, "ms");
  }
  if (f.want("zip_list_crafted_ms")) {
    // 65,535 records sharing one local header with a 64 KB name: refused as damaged.
    const paxu::crafted::Bytes archive = paxu::crafted::sharedLocalHeaderZip();
    int refused = 0;
    const double ms = paxu::bench::medianMs(
        [&] {
          // The refusal is what gets timed, so the exception is caught inside the measured call;
          // any other type would end the run.
          try {
            paxu::ZFile(archive).analize();
          } catch (const paxu::DamagedArchiveError&) {
            ++refused;
          }
        },
        20, 2);
    // 20 + 2 calls, each refused once.
    if (refused != 22) std::fprintf(stderr, "the crafted archive was not refused\n");
    f.print("zip_list_crafted_ms", ms, "ms");
  }
  return 0;
}
