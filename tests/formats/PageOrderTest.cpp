/*
 * Checks the reading order that sortPageEntries gives to page names, by sorting a list in place
 * and comparing the outcome. Names compare as text with case folded, digits get no numeric
 * treatment, and ties keep their input order.
 */
#include <gtest/gtest.h>

#include "formats/PageOrder.h"

namespace paxu {
namespace {

std::vector<std::string> sorted(const std::vector<std::string>& names) {
  std::vector<PageEntry> pages;
  // The numbers are the same for each entry, so the name alone can decide the order.
  for (const std::string& n : names) pages.push_back({n, 0, 1, 0});
  sortPageEntries(pages);
  std::vector<std::string> out;
  for (const PageEntry& p : pages) out.push_back(p.id);
  return out;
}

TEST(PageOrder, SortsNamesTextuallyIgnoringCase) {
  struct Case {
    const char* what;
    std::vector<std::string> in, out;
  };
  // Folding to lower case puts Z (0x7A once folded) after _ (0x5F); upper case would put it
  // before. The emoji starts with the surrogate 0xD83D, below 0xE000, although its UTF-8 bytes
  // would sort last.
  const std::vector<Case> cases = {
      {"textual, not numeric", {"10.jpg", "2.jpg", "1.jpg"}, {"1.jpg", "10.jpg", "2.jpg"}},
      {"case ignored", {"B.jpg", "a.jpg", "C.jpg"}, {"a.jpg", "B.jpg", "C.jpg"}},
      {"folders count like the rest",
       {"ch2/01.jpg", "ch10/01.jpg", "ch1/99.jpg"},
       {"ch1/99.jpg", "ch10/01.jpg", "ch2/01.jpg"}},
      {"prefix first",
       {"page10.jpg", "page1.jpg", "page.jpg"},
       {"page.jpg", "page1.jpg", "page10.jpg"}},
      {"letters fold to lower case",
       {"Z.jpg", "_.jpg", "[.jpg", "a.jpg"},
       {"[.jpg", "_.jpg", "a.jpg", "Z.jpg"}},
      {"accented and Cyrillic capitals",
       {"É2.jpg", "é1.jpg", "Б.jpg", "а.jpg"},
       {"é1.jpg", "É2.jpg", "а.jpg", "Б.jpg"}},
      {"full-width letters", {"Ｂ.jpg", "ａ.jpg"}, {"ａ.jpg", "Ｂ.jpg"}},
      {"UTF-16 code units: astral characters before U+E000 and above",
       {"ｚ.jpg", "\xF0\x9F\x98\x80.jpg", "\xEE\x80\x80.jpg"},
       {"\xF0\x9F\x98\x80.jpg", "\xEE\x80\x80.jpg", "ｚ.jpg"}},
      {"names equal apart from case keep their order",
       {"x.JPG", "X.jpg", "x.jpg"},
       {"x.JPG", "X.jpg", "x.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sorted(c.in), c.out);
  }
}

// Position, size and compression value must travel with their name when entries swap places.
TEST(PageOrder, MovesWholeEntries) {
  std::vector<PageEntry> pages = {{"b.jpg", 10, 11, 8}, {"A.jpg", 20, 21, 0}};
  sortPageEntries(pages);
  EXPECT_EQ(pages, (std::vector<PageEntry>{{"A.jpg", 20, 21, 0}, {"b.jpg", 10, 11, 8}}));
}

}  // namespace
}  // namespace paxu
