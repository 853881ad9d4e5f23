#include <gtest/gtest.h>

#include <algorithm>

#include "formats/ShelfOrder.h"

namespace paxu {
namespace {

TEST(ShelfOrderTest, NamesSortAsAReaderNumbersThem) {
  std::vector<std::string> names = {"Vol 10.cbz",  "vol 2.cbz", "Vol 1.cbz", "vol 02b.cbz",
                                    "Vol 007.cbz", "Vol 7.cbz", "Extra.cbz", "vol 2.cbr"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return shelfLess(a, b); });
  EXPECT_EQ(names,
            (std::vector<std::string>{"Extra.cbz", "Vol 1.cbz", "vol 2.cbr", "vol 2.cbz",
                                      "vol 02b.cbz", "Vol 7.cbz", "Vol 007.cbz", "Vol 10.cbz"}));
  // A total order: names equal but for case still have one order, either way round.
  EXPECT_NE(shelfLess("A.cbz", "a.cbz"), shelfLess("a.cbz", "A.cbz"));
  EXPECT_FALSE(shelfLess("a.cbz", "a.cbz"));
  // Numbers too long for any integer compare by their digits.
  EXPECT_TRUE(shelfLess("99999999999999999999998.cbz", "99999999999999999999999.cbz"));
}

TEST(ShelfOrderTest, TheNeighbourOfAComicAmongTheFolderFiles) {
  const std::vector<std::string> folder = {"c10.cbz",   "c9.cbr", "c1.pdf", "notes.txt",
                                           "cover.jpg", "c2.7z",  "c11.CBT"};
  struct Case {
    std::string current;
    bool forward;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"c1.pdf", true, "c2.7z"},
      {"c2.7z", true, "c9.cbr"},
      {"c9.cbr", true, "c10.cbz"},
      {"c10.cbz", true, "c11.CBT"},
      {"c11.CBT", true, {}},
      {"c1.pdf", false, {}},
      {"c10.cbz", false, "c9.cbr"},
      {"c11.CBT", false, "c10.cbz"},
      // A comic that has gone from the folder still has its place among the others.
      {"c5.cbz", true, "c9.cbr"},
      {"c5.cbz", false, "c2.7z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shelfNeighbour(folder, c.current, c.forward), c.expected)
        << c.current << (c.forward ? " forward" : " back");
  EXPECT_EQ(shelfNeighbour({"only.cbz"}, "only.cbz", true), std::nullopt);
  EXPECT_EQ(shelfNeighbour({"a.txt", "b.jpg"}, "a.cbz", true), std::nullopt);
}

}  // namespace
}  // namespace paxu
