/*
 * Turns the values of the remote exchange into bytes and back, and parses the address a reader
 * types. The put functions append to a growing buffer; the get functions read from a bare pointer
 * and leave the length check to their caller. encodeRequest builds on the put functions, while
 * encodeList and decodeList pass a folder's path and names through AMF3 and DEFLATE in opposite
 * orders. encodeList appends the EOT, which must be gone before decodeList sees the data.
 */
#include "formats/RemoteProtocol.h"

#include <libdeflate.h>

#include <memory>

#include "formats/Amf3.h"
#include "formats/Inflate.h"

namespace paxu::remote {

bool parseServerAddress(std::string_view text, std::string& host, std::uint16_t& port) {
  std::string_view h = text, p;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    h = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      p = rest.substr(1);
      // A colon promises a port, so "[::1]:" is refused while "[::1]" takes the default.
      if (p.empty()) return false;
    }
  } else if (const std::size_t colon = text.find(':');
             colon != std::string_view::npos &&
             text.find(':', colon + 1) == std::string_view::npos) {
    h = text.substr(0, colon);
    p = text.substr(colon + 1);
    if (p.empty()) return false;
  }
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\' || c == 0x7F) return false;
  unsigned value = DEFAULT_PORT;
  if (!p.empty()) {
    value = 0;
    for (char c : p) {
      // Testing value before it grows keeps it at 655359 or less, so a long run of digits cannot
      // wrap round to a valid port.
      if (c < '0' || c > '9' || value > 65535) return false;
      value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535) return false;
  }
  // host and port are written only here, so a refused address leaves both as they were.
  host.assign(h);
  port = std::uint16_t(value);
  return true;
}

std::uint32_t payloadLimit(std::int32_t mode) {
  switch (mode) {
    case REQ_ZIPFILE:
      return MAX_ARCHIVE_BYTES;
    case GET_FILEPAGE:
      return MAX_PAGE_BYTES;
    default:
      // Any other mode, answer codes such as ZIPFILE included, gets the list limit.
      return MAX_LIST_BYTES;
  }
}

void putUint32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

void putInt32(std::vector<std::uint8_t>& out, std::int32_t v) { putUint32(out, std::uint32_t(v)); }

void putUtf(std::vector<std::uint8_t>& out, std::string_view s) {
  // Longer text is cut to what the 16-bit count can hold, so count and bytes agree.
  const std::size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
  out.push_back(std::uint8_t(n >> 8));
  out.push_back(std::uint8_t(n));
  out.insert(out.end(), s.begin(), s.begin() + n);
}

std::uint32_t getUint32(const std::uint8_t* p) {
  // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
  // shifted into the sign bit.
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

std::int32_t getInt32(const std::uint8_t* p) { return std::int32_t(getUint32(p)); }

std::uint16_t getUint16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

bool readUtf(const std::uint8_t* p, std::size_t size, std::string& out) {
  // The size test must come first: it guards the two bytes getUint16 reads and keeps size - 2 from
  // wrapping.
  if (size < 2 || size - 2 != getUint16(p)) return false;
  out.assign(reinterpret_cast<const char*>(p + 2), size - 2);
  return true;
}

std::vector<std::uint8_t> encodeRequest(std::int32_t code, std::string_view separator,
                                        std::string_view path) {
  std::vector<std::uint8_t> out;
  putInt32(out, code);
  if (code != REQ_ZIPFILE && code != REQ_ZIPINFO) return out;
  putUtf(out, separator);
  std::vector<std::uint8_t> utf;
  putUtf(utf, path);
  // This length covers the path's own two count bytes too: "/a/b.zip" has 8 bytes, so 10 is
  // written, then the count 8, then the text.
  putUint32(out, std::uint32_t(utf.size()));
  out.insert(out.end(), utf.begin(), utf.end());
  return out;
}

namespace {
struct Compressor {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  ~Compressor() {
    if (c) libdeflate_free_compressor(c);
  }
};
}  // namespace

std::vector<std::uint8_t> encodeList(const std::string& directoryPath,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> items;
  items.reserve(names.size() + 1);
  items.push_back(directoryPath);
  items.insert(items.end(), names.begin(), names.end());
  const std::vector<std::uint8_t> amf = Amf3::writeStringArray(items);
  Compressor comp;
  std::vector<std::uint8_t> out;
  if (!comp.c) return out;
  // The extra byte is room for the EOT, and the compressor is told of one byte less. Given its own
  // bound, libdeflate has space for any result.
  out.resize(libdeflate_deflate_compress_bound(comp.c, amf.size()) + 1);
  const std::size_t n =
      libdeflate_deflate_compress(comp.c, amf.data(), amf.size(), out.data(), out.size() - 1);
  out.resize(n);
  out.push_back(EOT);
  return out;
}

bool decodeList(const std::uint8_t* data, std::size_t size, std::string& directoryPath,
                std::vector<std::string>& names, std::string* error) {
  std::vector<std::uint8_t> plain;
  std::string why;
  if (!Inflate::raw(data, size, plain, &why, MAX_LIST_INFLATED_BYTES)) {
    if (error) *error = "list is not raw DEFLATE: " + why;
    return false;
  }
  std::vector<std::string> items;
  if (!Amf3::readStringArray(plain.data(), plain.size(), items, &why,
                             MAX_LIST_INFLATED_BYTES)) {
    if (error) *error = "list is not an AMF3 array of strings: " + why;
    return false;
  }
  if (items.empty()) {
    if (error) *error = "list holds no folder path";
    return false;
  }
  // Moved, never copied: the names leave in the vector they were read into.
  directoryPath = std::move(items.front());
  items.erase(items.begin());
  names = std::move(items);
  return true;
}

}  // namespace paxu::remote
