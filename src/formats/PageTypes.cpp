/*
 * Matches the tail of a name against PAGE_ENDINGS, either as a bare ending or as the text after
 * the last dot.
 */
#include "formats/PageTypes.h"

#include <algorithm>

namespace paxu {

namespace {
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Only text is folded, and only a to z, so upperCase must already be in capitals.
bool sameIgnoringCase(std::string_view text, std::string_view upperCase) {
  return text.size() == upperCase.size() &&
         std::equal(text.begin(), text.end(), upperCase.begin(),
                    [](char a, char b) { return upper(a) == b; });
}
}  // namespace

bool hasPageEnding(std::string_view name) {
  return std::any_of(std::begin(PAGE_ENDINGS), std::end(PAGE_ENDINGS), [&](std::string_view e) {
    // The length test comes first: for a shorter name the subtraction would wrap.
    return name.size() >= e.size() && sameIgnoringCase(name.substr(name.size() - e.size()), e);
  });
}

bool hasPageExtension(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = name.substr(dot + 1);
  return std::any_of(std::begin(PAGE_ENDINGS), std::end(PAGE_ENDINGS),
                     [&](std::string_view e) { return sameIgnoringCase(ext, e); });
}

}  // namespace paxu
