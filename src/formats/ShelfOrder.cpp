/*
 * Sorts file names so that digit runs compare by value and letters without case, then uses that
 * order to step from one comic to the next. shelfLess takes the verdict of compareLoosely first
 * and falls back on finer differences only when that finds none. shelfNeighbour filters and sorts
 * its own copy of the names, then finds the place of the current one by binary search.
 */
#include "formats/ShelfOrder.h"

#include <algorithm>
#include <cctype>

namespace paxu {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The cast matters: std::tolower is undefined for negative values, which a plain char can hold for
// bytes above 127.
char folded(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// The digits from i on, leading zeros left out of `value`.
struct Number {
  std::string_view value;
  std::size_t length;
};

Number numberAt(std::string_view s, std::size_t i) {
  std::size_t end = i;
  while (end < s.size() && isDigit(s[end])) ++end;
  // Stops one short of the end, so a run of zeros keeps its last digit: "007" gives value "7" and
  // length 3, "000" gives "0".
  std::size_t first = i;
  while (first + 1 < end && s[first] == '0') ++first;
  return {s.substr(first, end - first), end - i};
}

// <0, 0, >0 as a against b, numbers by value and letters folded; 0 for names that differ only
// in case or in leading zeros.
int compareLoosely(std::string_view a, std::string_view b, int& zerosFirst) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const Number x = numberAt(a, i), y = numberAt(b, j);
      // With leading zeros gone, the longer run is the larger number, and equal lengths compare as
      // text. Nothing is converted to an integer, so no run of digits can overflow.
      if (x.value.size() != y.value.size()) return x.value.size() < y.value.size() ? -1 : 1;
      if (const int c = x.value.compare(y.value); c != 0) return c;
      // Only the first run that differs in zeros counts, and the shorter goes first; a later
      // difference in the names still outweighs it.
      if (zerosFirst == 0 && x.length != y.length) zerosFirst = x.length < y.length ? -1 : 1;
      i += x.length;
      j += y.length;
      continue;
    }
    const char x = folded(a[i]), y = folded(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool endsWithFolded(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(),
                    [](char a, char b) { return folded(a) == folded(b); });
}

}  // namespace

bool shelfLess(std::string_view a, std::string_view b) {
  int zerosFirst = 0;
  if (const int c = compareLoosely(a, b, zerosFirst); c != 0) return c < 0;
  if (zerosFirst != 0) return zerosFirst < 0;
  // Reached by names that differ at most in case; comparing bytes keeps them distinct, so "A.cbz"
  // sorts before "a.cbz".
  return a < b;
}

bool isShelfComic(std::string_view name) {
  for (std::string_view ext :
       {".cbz", ".zip", ".cbr", ".rar", ".cb7", ".7z", ".cbt", ".tar", ".pdf"})
    if (endsWithFolded(name, ext)) return true;
  return false;
}

std::optional<std::string> shelfNeighbour(std::vector<std::string> names,
                                          const std::string& current, bool forward) {
  // With the current name taken out, neither search below can return it, even if it was listed
  // twice.
  names.erase(
      std::remove_if(names.begin(), names.end(),
                     [&](const std::string& n) { return !isShelfComic(n) || n == current; }),
      names.end());
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return shelfLess(a, b); });
  if (forward) {
    auto it = std::upper_bound(
        names.begin(), names.end(), current,
        [](const std::string& a, const std::string& b) { return shelfLess(a, b); });
    if (it == names.end()) return std::nullopt;
    return *it;
  }
  auto it =
      std::lower_bound(names.begin(), names.end(), current,
                       [](const std::string& a, const std::string& b) { return shelfLess(a, b); });
  if (it == names.begin()) return std::nullopt;
  return *std::prev(it);
}

}  // namespace paxu
