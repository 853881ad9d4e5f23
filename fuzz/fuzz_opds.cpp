// The catalog feed and search description readers on any bytes: no crash, no document type read,
// and what they give is printed as the command line prints it.
#include <QByteArray>
#include <QUrl>
#include <cstddef>
#include <cstdint>

#include "formats/OpdsFeed.h"
#include "platform/OpdsXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
  const QUrl base("http://127.0.0.1:8080/opds/feed.xml");
  paxu::OpdsFeed feed;
  std::string error;
  const bool ok = paxu::opds::parseFeed(xml, base, feed, error);
  if (ok != error.empty()) __builtin_trap();
  // A document type is never read, whatever follows it.
  if (ok && xml.contains("<!DOCTYPE")) __builtin_trap();
  (void)paxu::opds::entriesJson(feed.entries);
  for (const auto& e : feed.entries) (void)e.kind();
  (void)paxu::opds::parseOpenSearch(xml, base, error);
  return 0;
}
