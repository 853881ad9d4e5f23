#pragma once
// Decoding of UTF-8 text that may not be well formed (entry names are outside input).
#include <cstddef>
#include <string_view>

namespace paxu::utf8 {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code point at s[i], advancing i past it. A byte that does not start a well-formed
// sequence decodes as U+FFFD and is passed over alone.
char32_t next(std::string_view s, std::size_t& i);

}  // namespace paxu::utf8
