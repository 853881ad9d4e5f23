/*
 * Sorts page entries by keys built once per entry instead of inside the comparison. Each id is
 * decoded from UTF-8, folded one code point at a time and stored as UTF-16; the keys then order a
 * list of indices, and the entries are moved into that order at the end.
 */
#include "formats/PageOrder.h"

#include <algorithm>
#include <numeric>

#include "formats/Utf8.h"

namespace paxu {
namespace {

// Simple lower-case mapping of the cased alphabets that turn up in comic file names: Latin
// (basic and Latin-1), Greek, Cyrillic and the full-width Latin letters of CJK text.
char32_t foldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xC0) return c;
  // 0xD7 is the multiplication sign, which has no lower case.
  if (c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 0x20;
  return c;
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves 0xF600 here and becomes 0xD83D 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::u16string pageSortKey(std::string_view id) {
  std::u16string key;
  key.reserve(id.size());
  for (std::size_t i = 0; i < id.size();) appendUtf16(key, foldCase(utf8::next(id, i)));
  return key;
}

void sortPageEntries(std::vector<PageEntry>& pages) {
  std::vector<std::u16string> keys;
  keys.reserve(pages.size());
  for (const PageEntry& p : pages) keys.push_back(pageSortKey(p.id));
  std::vector<std::size_t> order(pages.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Only indices move, so keys[a] still belongs to pages[a] during the sort.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<PageEntry> sorted;
  sorted.reserve(pages.size());
  for (std::size_t i : order) sorted.push_back(std::move(pages[i]));
  pages = std::move(sorted);
}

}  // namespace paxu
