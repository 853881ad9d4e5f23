/*
 * Writes JSON by plain string concatenation. The page list puts its numbers out directly and sends
 * each id through jsonString, which steps through the text by code point, escapes ASCII and copies
 * longer valid sequences byte for byte.
 */
#include "formats/ZFileJson.h"

#include <cstdint>
#include <cstdio>

#include "formats/Utf8.h"

namespace paxu {
namespace {

// clang-format off
const char* shortEscape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}
// clang-format on

void appendEscapedAscii(std::string& out, char c) {
  if (const char* escape = shortEscape(c)) {
    out += escape;
  } else if (static_cast<unsigned char>(c) < 0x20) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
    out += buf;
  } else {
    out += c;
  }
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = utf8::next(text, i);
    if (cp < 0x80) {
      appendEscapedAscii(out, static_cast<char>(cp));
    } else if (cp == utf8::REPLACEMENT_CHARACTER && i - start == 1) {
      // A step of one byte marks a byte that could not be decoded. A genuine U+FFFD in the input
      // is three bytes long, so it goes to the branch below and is copied.
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  out += '"';
  return out;
}

std::string pageEntriesToJson(const std::vector<PageEntry>& pages) {
  std::string out = "[";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PageEntry& p = pages[i];
    if (i > 0) out += ',';
    out += "{\"id\":" + jsonString(p.id) + ",\"position\":" + std::to_string(p.position) +
           ",\"size\":" + std::to_string(p.size) + ",\"isComp\":" + std::to_string(p.isComp) + "}";
  }
  out += ']';
  return out;
}

}  // namespace paxu
