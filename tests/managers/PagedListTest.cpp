// The paging of the browsers' lists, without a panel: three rows a page throughout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "managers/PagedList.h"

namespace paxu {
namespace {

constexpr int N = 3;
using Change = ListPaging::Change;
const Change NOTHING{}, ROW{false, true}, PAGE{true, false}, BOTH{true, true};

std::vector<std::string> names(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back("e" + std::to_string(i));
  return out;
}

// A list of count entries with the given page shown and row selected.
PagedList<std::string> listAt(int count, int page, int row) {
  PagedList<std::string> list;
  list.setRowsPerPage(N);
  list.setEntries(names(count));
  for (int p = 0; p < page; ++p) list.step(ListPaging::Step::PageDown);
  list.select(row);
  return list;
}

// One input by name: a list button, w+ / w- (the wheel forward / backward), s- / s+ (a swipe
// up / down), t:R (a tap on row R), v:V (the slider at V).
Change input(PagedList<std::string>& list, const std::string& in) {
  if (in == "w+") return list.wheel(120);
  if (in == "w-") return list.wheel(-120);
  if (in == "s-") return list.swipe(-1);
  if (in == "s+") return list.swipe(+1);
  if (in.rfind("t:", 0) == 0) return list.tap(std::stoi(in.substr(2)));
  if (in.rfind("v:", 0) == 0) return list.slide(std::stoi(in.substr(2)));
  const auto step = ListPaging::stepOf(in);
  EXPECT_TRUE(step) << in;
  return step ? list.step(*step) : Change{};
}

struct Case {
  const char* what;
  int count, page, row;  // the list and where it starts
  std::vector<std::string> inputs;
  int wantPage, wantRow;
  Change last;  // what the last input asks to draw again
};

void run(const Case& c) {
  SCOPED_TRACE(c.what);
  auto list = listAt(c.count, c.page, c.row);
  ASSERT_EQ(list.page(), c.page);
  ASSERT_EQ(list.selectedRow(), c.row);
  Change last;
  for (const auto& in : c.inputs) last = input(list, in);
  EXPECT_EQ(list.page(), c.wantPage);
  EXPECT_EQ(list.selectedRow(), c.wantRow);
  EXPECT_TRUE(last == c.last) << "page " << last.page << " selection " << last.selection;
}

// Seven entries: pages 0 and 1 full, page 2 with e6 alone above two empty rows.
TEST(PagedList, ButtonsWrapAroundTheList) {
  const Case cases[] = {
      {"NEXT moves down a row", 7, 0, 0, {"NEXT"}, 0, 1, ROW},
      {"NEXT from the last row turns the page", 7, 0, 2, {"NEXT"}, 1, 0, BOTH},
      {"NEXT walks the empty rows, then wraps", 7, 2, 0, {"NEXT", "NEXT", "NEXT"}, 0, 0, BOTH},
      {"PREV from the first row wraps to the last row", 7, 0, 0, {"PREV"}, 2, 2, BOTH},
      {"PREV from a page's first row", 7, 1, 0, {"PREV"}, 0, 2, BOTH},
      {"LISTDOWN on the last page shows the first", 7, 2, 1, {"LISTDOWN"}, 0, 0, BOTH},
      {"LISTUP on the first page shows the last", 7, 0, 1, {"LISTUP"}, 2, 0, BOTH},
      {"an empty list has one page", 0, 0, 0, {"LISTDOWN", "LISTUP"}, 0, 0, BOTH},
      {"PREV on an empty list", 0, 0, 0, {"PREV"}, 0, N - 1, BOTH},
  };
  for (const auto& c : cases) run(c);
}

TEST(PagedList, TheWheelStopsAtTheEndsOfTheList) {
  const Case cases[] = {
      {"backward moves down a row", 7, 0, 1, {"w-"}, 0, 2, ROW},
      {"backward turns the page", 7, 1, 2, {"w-"}, 2, 0, BOTH},
      {"backward stops at the last entry, short page", 7, 2, 0, {"w-", "w-"}, 2, 0, NOTHING},
      {"backward stops at the last entry, full page", 6, 1, 2, {"w-"}, 1, 2, NOTHING},
      {"backward stays on an empty row", 7, 2, 2, {"w-"}, 2, 2, NOTHING},
      {"backward on an empty list", 0, 0, 0, {"w-"}, 0, 0, NOTHING},
      {"forward moves up a row", 7, 1, 2, {"w+"}, 1, 1, ROW},
      {"forward turns back a page", 7, 2, 0, {"w+"}, 1, 2, BOTH},
      {"forward stops at the first row", 7, 0, 1, {"w+", "w+"}, 0, 0, NOTHING},
      {"forward from an empty row is to the last entry", 7, 2, 2, {"w+"}, 2, 0, ROW},
  };
  for (const auto& c : cases) run(c);
}

TEST(PagedList, SwipesAndTheSliderPickAPage) {
  const Case cases[] = {
      {"a swipe up shows the next page", 7, 0, 2, {"s-"}, 1, 0, BOTH},
      {"a swipe up on the last page stays there", 7, 2, 0, {"s-"}, 2, 0, BOTH},
      {"a swipe down shows the previous page", 7, 2, 0, {"s+"}, 1, N - 1, BOTH},
      {"a swipe down on the first page stays there", 7, 0, 0, {"s+"}, 0, N - 1, BOTH},
      {"the slider keeps the selected row", 7, 0, 1, {"v:50"}, 1, 1, PAGE},
      {"the slider's top", 7, 2, 0, {"v:0"}, 0, 0, PAGE},
      {"a third of the way is the second page", 7, 0, 0, {"v:34"}, 1, 0, PAGE},
      {"just short of a third", 7, 1, 0, {"v:33"}, 0, 0, PAGE},
      {"the slider's end is the last page", 7, 0, 0, {"v:100"}, 2, 0, PAGE},
      {"the slider on an empty list", 0, 0, 0, {"v:100"}, 0, 0, PAGE},
  };
  for (const auto& c : cases) run(c);
}

TEST(PagedList, TapsSelectOnlyRowsThatShowAnEntry) {
  const Case cases[] = {
      {"a row with an entry", 7, 1, 0, {"t:2"}, 1, 2, ROW},
      {"an empty row of the last page", 7, 2, 0, {"t:1"}, 2, 0, NOTHING},
      {"a row of no page", 7, 0, 1, {"t:3"}, 0, 1, NOTHING},
  };
  for (const auto& c : cases) run(c);

  auto list = listAt(7, 2, 0);
  EXPECT_EQ(*list.selected(), "e6");
  EXPECT_EQ(list.at(1), nullptr);
  list.select(1);
  EXPECT_EQ(list.selected(), nullptr) << "a selected empty row has no entry";
  EXPECT_EQ(list.selectedIndex(), -1);
}

TEST(PagedList, NothingMovesBeforeAListArrives) {
  PagedList<std::string> list;
  list.setRowsPerPage(N);
  for (const char* in : {"NEXT", "PREV", "LISTUP", "LISTDOWN", "w+", "w-", "s-", "s+", "v:100"})
    EXPECT_TRUE(input(list, in) == NOTHING) << in;
  EXPECT_FALSE(list.hasList());
  EXPECT_EQ(list.page(), 0);
  EXPECT_EQ(list.selectedRow(), 0);

  EXPECT_TRUE(list.setEntries(names(2), 1) == BOTH);
  EXPECT_TRUE(list.hasList());
  EXPECT_EQ(list.selectedRow(), 1) << "the row asked for";
  list.setEntries(names(9), 2);
  list.step(ListPaging::Step::PageDown);
  list.setEntries(names(9), N);
  EXPECT_EQ(list.page(), 0) << "a new list starts on its first page";
  EXPECT_EQ(list.selectedRow(), 0) << "a row the page lacks";
}

// A panel that makes its rows again (a rotation) keeps the list and the selection, but its
// new rows are empty until a page is shown: until then they select nothing.
TEST(PagedList, NewRowsShowNothingUntilAPageIsShown) {
  auto list = listAt(7, 1, 2);
  list.setRowsPerPage(5);
  list.rowsCleared();
  EXPECT_EQ(list.pageCount(), 2);
  EXPECT_EQ(list.page(), 1);
  EXPECT_EQ(list.selectedRow(), 2);
  EXPECT_FALSE(list.showsEntry(0));
  EXPECT_TRUE(list.tap(0) == NOTHING);
  EXPECT_EQ(list.selected(), nullptr);
  EXPECT_TRUE(list.step(ListPaging::Step::PageDown) == BOTH);
  EXPECT_EQ(*list.selected(), "e0");

  // Fewer rows: the page and the row come back inside the list.
  auto shorter = listAt(7, 2, 2);
  shorter.setRowsPerPage(5);
  EXPECT_EQ(shorter.page(), 1) << "the last page there is";
  EXPECT_EQ(shorter.selectedRow(), 2);
  shorter.setRowsPerPage(2);
  EXPECT_EQ(shorter.page(), 1);
  EXPECT_EQ(shorter.selectedRow(), 0);
  EXPECT_EQ(*shorter.selected(), "e2");
  shorter.setRowsPerPage(0);
  EXPECT_EQ(shorter.rowsPerPage(), 1);
}

TEST(PagedList, TheSliderThumbStandsForThePage) {
  struct Thumb {
    int count, page;
    double track, least, length, percent;
  };
  const Thumb cases[] = {
      {0, 0, 300, 48, 296, 0},         // no entries: the whole track less the gap
      {2, 0, 300, 48, 296, 0},         // one page
      {9, 1, 300, 48, 96, 100.0 / 3},  // a third of the track less the gap
      {9, 2, 300, 48, 96, 200.0 / 3},  //
      {300, 99, 300, 48, 48, 99},      // never shorter than the least length
      {6 * N, 0, 300, 50, 50, 0},      // a share of exactly the least length is too short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const auto t = listAt(c.count, c.page, 0).thumb(c.track, c.least);
    EXPECT_DOUBLE_EQ(t.length, c.length);
    EXPECT_DOUBLE_EQ(t.percent, c.percent);
  }
}

}  // namespace
}  // namespace paxu
