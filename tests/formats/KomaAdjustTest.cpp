// The passes after detection: four-panel strips and partial views of large panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "formats/Koma.h"

namespace paxu {
namespace {

// Flattens the list in iterator order. The shared pointers are kept, so tests can tell an input
// record from a new one by comparing pointers.
std::vector<KomaDataPtr> records(const KomaLinkedList& list) {
  std::vector<KomaDataPtr> all;
  for (auto it = list.iterator(); it->hasNext();) all.push_back(it->next());
  return all;
}

// Every record gets the same rectangle, so the cases differ only in the centroid.
KomaDataPtr measured(double cx, double cy) {
  KomaDataPtr koma = KomaData::create({0, 0, 10, 10});
  koma->centroid = Point{cx, cy};
  return koma;
}

// Fractions between 0 and 1, not pixels.
struct Centre {
  double x, y;
};

// Positions of the input records in the output, or -1 for a record that is not one of them.
std::vector<int> order(const std::vector<Centre>& centres) {
  KomaLinkedList list;
  std::vector<KomaDataPtr> input;
  for (const Centre& c : centres) {
    input.push_back(measured(c.x, c.y));
    list.push(input.back());
  }
  std::vector<int> positions;
  // The size passed is that of a 200 x 400 page. Records are looked up by pointer, so a synthetic
  // cell is never mistaken for an input record and yields -1.
  for (const KomaDataPtr& koma : records(Koma::evaluate4Koma(list, 200, 400))) {
    auto it = std::find(input.begin(), input.end(), koma);
    positions.push_back(it == input.end() ? -1 : int(it - input.begin()));
  }
  return positions;
}

// Five matches are the threshold. With them, an upper wide mark exchanges the records at indices 2
// and 3, a lower one those at 1 and 2, and with neither mark the whole list gives way to the
// synthetic grid. For instance, upperWide with r1, r2 and r3 makes only four matches, so the order
// stays.
TEST(Evaluate4KomaTest, CountsCentresNearTheReferencePoints) {
  const Centre far = {0.1, 0.5};
  const Centre upperWide = {0.5, 0.27}, lowerWide = {0.5, 0.73};
  const Centre r1 = {0.75, 0.15}, r2 = {0.75, 0.4}, r3 = {0.75, 0.65}, r4 = {0.75, 0.89};
  // Near both point 1 and point 10: counts twice.
  const Centre twice = {0.755, 0.125};
  // Eight new cells, none of them an input record.
  const std::vector<int> grid(8, -1);
  struct Case {
    const char* name;
    std::vector<Centre> centres;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"upper wide panel swaps the third and fourth",
       {upperWide, r1, r2, r3, r4, far, far},
       {0, 1, 3, 2, 4, 5, 6}},
      {"lower wide panel swaps the second and third", {lowerWide, r1, r2, r3, r4}, {0, 2, 1, 3, 4}},
      {"upper wide mark wins over lower", {upperWide, lowerWide, r1, r2, r3}, {0, 1, 3, 2, 4}},
      {"four matches leave the list alone", {upperWide, r1, r2, r3, far}, {0, 1, 2, 3, 4}},
      {"just off a point does not count", {{0.75, 0.43}, r1, r2, r3, far}, {0, 1, 2, 3, 4}},
      {"five matches without a wide panel give the grid", {r1, r2, r3, r4, {0.25, 0.15}}, grid},
      {"one record can match two points", {twice, twice, twice}, grid},
      // Enough matches for a swap but fewer than five records to swap: unchanged.
      {"swap on a short list", {upperWide, twice, twice}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(order(c.centres), c.expected);
  }
}

TEST(Evaluate4KomaTest, GridIsTwoColumnsOfFourCellsRightColumnFirst) {
  std::vector<KomaDataPtr> cells = records(Koma::create4KomaList(200, 400));
  ASSERT_EQ(cells.size(), 8u);
  // The top cell takes 120 of the 400 pixels of height, and the other three share the remaining
  // 280, about 93.33 each. They start at 120, about 213.33 and about 306.67, so the last one ends
  // at 400.
  const double ys[4] = {0, 120, 120 + 280.0 / 3, 120 + 560.0 / 3};
  const double hs[4] = {120, 280.0 / 3, 280.0 / 3, 280.0 / 3};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i]->flags, 8);
    // The first four cells form the right column, starting at half of the width of 200; the next
    // four start at 0.
    EXPECT_EQ(cells[i]->rect.x, i < 4 ? 100 : 0);
    EXPECT_EQ(cells[i]->rect.width, 100);
    EXPECT_DOUBLE_EQ(cells[i]->rect.y, ys[i % 4]);
    EXPECT_DOUBLE_EQ(cells[i]->rect.height, hs[i % 4]);
    EXPECT_FALSE(cells[i]->centroid);
  }
}

// ---- partial views ---------------------------------------------------------------------

struct View {
  double x, y, w, h;
  // In the tables below, 1 to 4 mark a panel left whole, 10 the whole panel shown along with its
  // pieces, 11 and 12 those pieces, and 21 and 22 the right and left parts of a split full-width
  // panel.
  int flags;
  bool original = false;  // the input record itself, moved
};

// Fills in by hand the measures that detection would supply. The default grey level of 0.5 is far
// from both black and white, so the brightness rules stay out of the way. The centroid is set so
// that expectViews can tell a fresh view, which has none. The height must not be zero.
KomaDataPtr panel(const Rectangle& r, int flags, double greyLevel = 0.5) {
  KomaDataPtr koma = KomaData::create(r, flags);
  koma->aspectRatio = r.width / r.height;
  koma->greyLevel = greyLevel;
  koma->centroid = Point{0.5, 0.5};
  return koma;
}

void expectViews(const KomaLinkedList& out, const KomaDataPtr& original,
                 const std::vector<View>& expected) {
  std::vector<KomaDataPtr> all = records(out);
  // A fatal failure returns from this helper only, but that is enough to keep the indexing of
  // expected within bounds.
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(all[i]->rect.x, expected[i].x);
    EXPECT_DOUBLE_EQ(all[i]->rect.y, expected[i].y);
    EXPECT_DOUBLE_EQ(all[i]->rect.width, expected[i].w);
    EXPECT_DOUBLE_EQ(all[i]->rect.height, expected[i].h);
    EXPECT_EQ(all[i]->flags, expected[i].flags);
    // Compares pointers: the whole panel must be the input record reused, and each piece a new
    // record.
    EXPECT_EQ(all[i] == original, expected[i].original);
    if (!expected[i].original) {
      EXPECT_FALSE(all[i]->centroid);
    }
  }
}

struct ViewCase {
  const char* name;
  KomaOptions options;
  Rectangle rect;
  double greyLevel;
  std::vector<View> views;
};

// Screen size in inches, then whether the screen is held in landscape.
const KomaOptions LARGE_PORTRAIT{6, false}, LARGE_LANDSCAPE{6, true};
const KomaOptions SMALL_PORTRAIT{5, false}, SMALL_LANDSCAPE{4, true};

// The flags choose the rule under test: 1 for the only panel of a page, 2 for a full-width one.
// Each case needs its own record and list, because the pass moves the record to the output list
// and may change its flags.
void runViewCases(int flags, const std::vector<ViewCase>& cases) {
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    KomaDataPtr koma = panel(c.rect, flags, c.greyLevel);
    KomaLinkedList list;
    list.push(koma);
    expectViews(Koma::adjustSingleKoma(list, c.options), koma, c.views);
  }
}

// The only panel of a page, 100 x 200 (tall) or 200 x 100, at (10, 20).
TEST(AdjustSingleKomaTest, OnlyPanelOfAPageIsShownPieceByPiece) {
  const Rectangle tall{10, 20, 100, 200}, wide{10, 20, 200, 100};
  // Three strips of 3/7 of the height start at 0, 2/7 and 4/7, so neighbours overlap by 1/7. With
  // a height of 200 they are about 85.71 high and start at 0, 57.14 and 114.29, and the last ends
  // exactly at the bottom.
  const double s3 = 200.0 / 7 * 3, s2 = 200.0 / 7 * 2, s4 = 200.0 / 7 * 4;
  // The same sevenths for the wide panel, whose height is 100.
  const double w3 = 100.0 / 7 * 3, w2 = 100.0 / 7 * 2, w4 = 100.0 / 7 * 4;
  // Cuts into two along a side use pieces of 3/5 that overlap by 1/5: a height of 200 gives pieces
  // of 120, at 20 and at 20 + 80 = 100. The large landscape screen shows the pieces first and the
  // whole panel last, while the small screens begin with the whole panel.
  const std::vector<ViewCase> cases = {
      {"large portrait", LARGE_PORTRAIT, tall, 0.5, {{10, 20, 100, 200, 1, true}}},
      {"large landscape, tall",
       LARGE_LANDSCAPE,
       tall,
       0.5,
       {{10, 20, 100, 120, 11}, {10, 100, 100, 120, 12}, {10, 20, 100, 200, 10, true}}},
      {"large landscape, wide",
       LARGE_LANDSCAPE,
       wide,
       0.5,
       {{90, 20, 120, 100, 11}, {10, 20, 120, 100, 12}, {10, 20, 200, 100, 10, true}}},
      {"small landscape, tall",
       SMALL_LANDSCAPE,
       tall,
       0.5,
       {{10, 20, 100, 200, 10, true},
        {10, 20, 100, s3, 11},
        {10, 20 + s2, 100, s3, 11},
        {10, 20 + s4, 100, s3, 12}}},
      {"small landscape, wide",
       SMALL_LANDSCAPE,
       wide,
       0.5,
       {{10, 20, 200, 100, 10, true},
        {110, 20, 100, w3, 11},
        {110, 20 + w2, 100, w3, 11},
        {110, 20 + w4, 100, w3, 11},
        {10, 20, 100, w3, 12},
        {10, 20 + w2, 100, w3, 12},
        {10, 20 + w4, 100, w3, 12}}},
      // Exactly 5 inches is a small screen.
      {"small portrait, tall",
       SMALL_PORTRAIT,
       tall,
       0.5,
       {{10, 20, 100, 200, 10, true},
        {50, 20, 60, 120, 11},
        {10, 20, 60, 120, 12},
        {50, 100, 60, 120, 11},
        {10, 100, 60, 120, 12}}},
      {"small portrait, wide",
       SMALL_PORTRAIT,
       wide,
       0.5,
       {{10, 20, 200, 100, 10, true}, {110, 20, 100, 100, 11}, {10, 20, 100, 100, 12}}},
      // Square counts as not tall.
      {"small portrait, square",
       SMALL_PORTRAIT,
       {0, 0, 100, 100},
       0.5,
       {{0, 0, 100, 100, 10, true}, {50, 0, 50, 100, 11}, {0, 0, 50, 100, 12}}},
  };
  runViewCases(1, cases);
}

TEST(AdjustSingleKomaTest, FullWidthPanelIsSplitOnPortraitScreens) {
  const Rectangle aspect2{10, 20, 200, 100};
  // Each part is 3/5 of the width, 120 of 200. The right one starts at 10 + 80 = 90 and comes
  // first, and the two share the 40 pixels from 90 to 130.
  const std::vector<View> split2 = {{90, 20, 120, 100, 21}, {10, 20, 120, 100, 22}};
  // On a large portrait screen only aspects strictly between 1.5 and 3.0 are split, as the cases
  // on both bounds show. Brightness goes before the split: aspect 2 at grey 0.97 or 0.03 stays
  // whole with flags 3, at 0.995 or 0.0 with flags 4. On the small screen the quarters are half
  // the width and 3/5 of the height. A tall panel is read row by row, right before left, but at
  // aspects 0.85 and 1 the right column is finished first.
  const std::vector<ViewCase> cases = {
      {"landscape, large", LARGE_LANDSCAPE, aspect2, 0.5, {{10, 20, 200, 100, 2, true}}},
      {"landscape, small", SMALL_LANDSCAPE, {0, 0, 100, 200}, 0.5, {{0, 0, 100, 200, 2, true}}},
      {"large, aspect 2.0", LARGE_PORTRAIT, aspect2, 0.5, split2},
      {"large, aspect 1.8",
       LARGE_PORTRAIT,
       {0, 0, 180, 100},
       0.5,
       {{72, 0, 108, 100, 21}, {0, 0, 108, 100, 22}}},
      {"large, aspect 2.5",
       LARGE_PORTRAIT,
       {0, 0, 250, 100},
       0.5,
       {{100, 0, 150, 100, 21}, {0, 0, 150, 100, 22}}},
      {"large, aspect 3.0", LARGE_PORTRAIT, {0, 0, 300, 100}, 0.5, {{0, 0, 300, 100, 2, true}}},
      {"large, aspect 1.5", LARGE_PORTRAIT, {0, 0, 150, 100}, 0.5, {{0, 0, 150, 100, 2, true}}},
      {"large, nearly blank", LARGE_PORTRAIT, aspect2, 0.97, {{10, 20, 200, 100, 3, true}}},
      {"large, blank", LARGE_PORTRAIT, aspect2, 0.995, {{10, 20, 200, 100, 4, true}}},
      {"large, nearly black", LARGE_PORTRAIT, aspect2, 0.03, {{10, 20, 200, 100, 3, true}}},
      {"large, black", LARGE_PORTRAIT, aspect2, 0.0, {{10, 20, 200, 100, 4, true}}},
      {"small, wide", SMALL_PORTRAIT, aspect2, 0.5, split2},
      {"small, wide and nearly blank",
       SMALL_PORTRAIT,
       aspect2,
       0.96,
       {{10, 20, 200, 100, 3, true}}},
      {"small, wide and blank", SMALL_PORTRAIT, aspect2, 1.0, {{10, 20, 200, 100, 4, true}}},
      // Tall and square panels are split into quarters whatever their brightness.
      {"small, tall",
       SMALL_PORTRAIT,
       {10, 20, 100, 200},
       1.0,
       {{60, 20, 50, 120, 11},
        {10, 20, 50, 120, 12},
        {60, 100, 50, 120, 11},
        {10, 100, 50, 120, 12},
        {10, 20, 100, 200, 10, true}}},
      {"small, square",
       SMALL_PORTRAIT,
       {10, 20, 100, 100},
       0.5,
       {{60, 20, 50, 60, 11},
        {60, 60, 50, 60, 11},
        {10, 20, 50, 60, 12},
        {10, 60, 50, 60, 12},
        {10, 20, 100, 100, 10, true}}},
      {"small, aspect 0.85",
       SMALL_PORTRAIT,
       {0, 0, 85, 100},
       0.5,
       {{42.5, 0, 42.5, 60, 11},
        {42.5, 40, 42.5, 60, 11},
        {0, 0, 42.5, 60, 12},
        {0, 40, 42.5, 60, 12},
        {0, 0, 85, 100, 10, true}}},
  };
  runViewCases(2, cases);
}

TEST(AdjustSingleKomaTest, OtherPanelsPassThroughInOrder) {
  KomaLinkedList list;
  // The last four panels all have aspect 2, which would be split under flags 2, so there the flags
  // alone decide. The second has flags 2 but is too wide, at aspect 3.
  std::vector<KomaDataPtr> input = {panel({0, 0, 50, 100}, 0),  panel({0, 0, 300, 100}, 2),
                                    panel({0, 0, 200, 100}, 3), panel({0, 0, 200, 100}, 4),
                                    panel({0, 0, 200, 100}, 2), panel({0, 0, 200, 100}, 8)};
  for (auto& k : input) list.push(k);
  std::vector<KomaDataPtr> out = records(Koma::adjustSingleKoma(list, LARGE_PORTRAIT));
  // Only the flags-2 panel of aspect 2 is replaced, by its two views; the others stay, and
  // nearly blank panels keep their flags.
  ASSERT_EQ(out.size(), 7u);
  // Pointer equality shows that untouched panels are passed on as the same records, not as copies.
  EXPECT_EQ(out[0], input[0]);
  EXPECT_EQ(out[1], input[1]);
  EXPECT_EQ(out[2], input[2]);
  EXPECT_EQ(out[3], input[3]);
  // The two views take the place of input[4], which pushes input[5] to index 6.
  EXPECT_EQ(out[4]->flags, 21);
  EXPECT_EQ(out[5]->flags, 22);
  EXPECT_EQ(out[6], input[5]);
  EXPECT_EQ(out[2]->flags, 3);
  EXPECT_EQ(out[3]->flags, 4);
}

}  // namespace
}  // namespace paxu
