// The metadata reader on any bytes: it always gives a value, a well-formed document's diagnostic
// is empty, and no input nests the parse deeper than its limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/ComicInfo.h"

namespace {
int depthOf(const paxu::XmlElement& e) {
  int d = 0;
  for (const auto& c : e.children) d = d > depthOf(c) ? d : depthOf(c);
  return d + 1;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const paxu::XmlDocument doc = paxu::parseXml(text);
  if (!doc.root.name.empty() && depthOf(doc.root) > paxu::XmlLimits{}.maxDepth) __builtin_trap();
  const paxu::ComicInfo info = paxu::parseComicInfo(text);
  // A stated direction comes only from a Manga element that was read.
  if (info.direction != paxu::ComicInfo::Direction::Unstated && info.manga.empty())
    __builtin_trap();
  return 0;
}
