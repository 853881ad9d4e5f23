/*
 * Writes a detection result as one line of JSON, appending every piece to one string. Records come
 * out in list order, and appendRect adds its four members without braces so that flags can share a
 * record's object.
 */
#include "formats/KomaJson.h"

#include <charconv>
#include <cmath>

namespace paxu {

std::string KomaJson::toJson(const KomaResult& result) {
  std::string out = "{\"komaSeqLength\": " + std::to_string(result.komaSeqLength);
  out += ", \"contentBox\": {";
  appendRect(out, result.contentBox);
  out += "}, \"komaDataArr\": [";
  bool firstRecord = true;
  for (auto it = result.komaDataArr.iterator(); it->hasNext();) {
    KomaDataPtr koma = it->next();
    if (!firstRecord) out += ", ";
    firstRecord = false;
    out += '{';
    appendRect(out, koma->rect);
    out += ", \"flags\": " + std::to_string(koma->flags) + '}';
  }
  out += "]}";
  return out;
}

void KomaJson::appendRect(std::string& out, const Rectangle& rect) {
  out += "\"x\": ";
  appendNumber(out, rect.x);
  out += ", \"y\": ";
  appendNumber(out, rect.y);
  out += ", \"width\": ";
  appendNumber(out, rect.width);
  out += ", \"height\": ";
  appendNumber(out, rect.height);
}

// Shortest text that reads back as the same double; whole values print without a fraction.
void KomaJson::appendNumber(std::string& out, double value) {
  // JSON has no NaN or infinity, so null takes their place.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  if (value == 0) value = 0;  // no "-0"
  // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308; to_chars
  // adds no terminator, so end gives the length.
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace paxu
