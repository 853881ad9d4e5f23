/*
 * Decodes one code point per call from possibly malformed bytes. The lead byte fixes the length
 * and the range allowed for the second byte; each failure consumes one byte, so a loop over the
 * text keeps advancing.
 */
#include "formats/Utf8.h"

#include <cstdint>

namespace paxu::utf8 {

// i must be below s.size(): the lead byte is read without a check.
char32_t next(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t lead = byte(i);
  std::size_t length;
  char32_t cp;
  std::uint8_t secondLow = 0x80, secondHigh = 0xBF;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;   // overlong
    if (lead == 0xED) secondHigh = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;   // overlong
    if (lead == 0xF4) secondHigh = 0x8F;  // above U+10FFFF
  } else {
    ++i;
    return REPLACEMENT_CHARACTER;
  }
  // The length test comes first, so byte(i + 1) stays inside s.
  if (i + length > s.size() || byte(i + 1) < secondLow || byte(i + 1) > secondHigh) {
    ++i;
    return REPLACEMENT_CHARACTER;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return REPLACEMENT_CHARACTER;
    }
    // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  i += length;
  return cp;
}

}  // namespace paxu::utf8
