// The client's reading of what a server sends: the handshake's numbers and strings, the payload
// size against its limit, and the folder list payload (raw DEFLATE, then AMF3).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/RemoteProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace paxu::remote;
  if (size >= 4) {
    (void)payloadLimit(getInt32(data));
    (void)getUint32(data);
  }
  std::string s;
  (void)readUtf(data, size, s);
  std::string dir, error;
  std::vector<std::string> names;
  if (size > 0 && data[size - 1] == EOT) decodeList(data, size - 1, dir, names, &error);
  decodeList(data, size, dir, names, &error);
  std::string host;
  std::uint16_t port = 0;
  parseServerAddress(std::string_view(reinterpret_cast<const char*>(data), size), host, port);
  return 0;
}
