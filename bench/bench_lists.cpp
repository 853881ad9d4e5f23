// A remote folder list of 100,000 elements (the folder path and 99,999 names, the most a list
// may hold) as the reader gets it: raw DEFLATE inflated, AMF3 read into the names the library
// browser pages through.
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "formats/RemoteProtocol.h"

using namespace paxu;

int main(int argc, char** argv) {
  bench::Figures figures(argc, argv);
  if (!figures.want("amf3_list_100k_ms")) return 0;
  std::vector<std::string> names;
  names.reserve(99999);
  for (int i = 0; i < 99999; ++i)
    names.push_back("Series " + std::to_string(i / 20) + "/Volume " + std::to_string(i) + ".cbz");
  const std::vector<std::uint8_t> payload = remote::encodeList("/library/", names);
  std::string dir, error;
  std::vector<std::string> read;
  bool ok = true;
  const double ms = bench::medianMs(
      [&] {
        ok = ok && remote::decodeList(payload.data(), payload.size() - 1, dir, read, &error);
      },
      15, 2);
  if (!ok || read != names) {
    std::fprintf(stderr, "bench_lists: the list did not read back: %s\n", error.c_str());
    return 1;
  }
  figures.print("amf3_list_100k_ms", ms, "ms");
  return 0;
}
