/*
 * Draws comic pages with known frames, cuts them into panels with Koma::analyzeSobel and checks
 * the result. The page bitmap serves as both bitmap arguments. Layout tables match records to
 * drawn panels by centre, through coveredPanels, so record edges may lie in the gutters; other
 * tests pin exact coordinates, flags and profile lengths. Drawn rectangles and reported records
 * are in page pixels, while komasH stays relative to the corner of contentBox.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/Koma.h"
#include "support/TestPage.h"

namespace paxu {
namespace {

using test::TestPage;
using Groups = std::vector<std::vector<int>>;

std::vector<KomaDataPtr> records(const KomaResult& result) {
  std::vector<KomaDataPtr> all;
  for (auto it = result.komaDataArr.iterator(); it->hasNext();) all.push_back(it->next());
  return all;
}

// For every record in reading order, the drawn panels whose centres it contains.
Groups coveredPanels(const KomaResult& result, const std::vector<Rectangle>& drawn) {
  // Groups follow record order and hold panel indices in ascending order, so a merged record must
  // be expected as {0, 1}, not {1, 0}. A panel whose centre lies in no record is missing from the
  // groups, and one in two overlapping records appears twice; both break the comparison.
  Groups groups;
  for (const KomaDataPtr& koma : records(result)) {
    std::vector<int> covered;
    for (int i = 0; i < int(drawn.size()); ++i) {
      const Rectangle& p = drawn[i];
      if (koma->rect.contains(p.x + p.width / 2, p.y + p.height / 2)) covered.push_back(i);
    }
    groups.push_back(covered);
  }
  return groups;
}

bool inside(const Rectangle& r, const Rectangle& box) {
  // Sums such as x + width can round, so an edge that should just touch the box still counts as
  // inside.
  constexpr double EPS = 1e-9;
  return r.x >= box.x - EPS && r.y >= box.y - EPS && r.right() <= box.right() + EPS &&
         r.bottom() <= box.bottom() + EPS;
}

std::vector<int> flagsOf(const KomaResult& result) {
  std::vector<int> flags;
  for (const KomaDataPtr& koma : records(result)) flags.push_back(koma->flags);
  return flags;
}

// A right-hand column whose left border steps right by `step` pixels half way down, with
// no horizontal line across the column at the step.
TestPage steppedRightColumn(int step) {
  // With a step of 12 the upper left border covers x 144 to 145 down to y 201, the lower one x 156
  // to 157 from y 200, and a bar of 14 pixels at y 200 joins the two. The bar spans only the jog;
  // the rest of the column stays open there.
  TestPage page;
  page.frames({{20, 20, 116, 176}, {20, 204, 116, 176}});
  page.fill({144, 20, 116, 2}, test::BLACK)
      .fill({258, 20, 2, 360}, test::BLACK)
      .fill({144.0 + step, 378, 116.0 - step, 2}, test::BLACK)
      .fill({144, 20, 2, 182}, test::BLACK)
      .fill({144, 200, step + 2.0, 2}, test::BLACK)
      .fill({144.0 + step, 200, 2, 180}, test::BLACK);
  return page;
}

// With these options the reading order cases yield exactly one record per detected panel, whereas
// {4.0, false} in SeqLengthCountsPanelsBeforeTheAdjustments turns one panel into five records.
const KomaOptions LARGE_LANDSCAPE{6.0, true};

struct LayoutCase {
  const char* name;
  TestPage page;
  std::vector<Rectangle> drawn;  // the panels to recognise, by index
  Groups expected;
};

std::vector<LayoutCase> readingOrderCases() {
  const std::vector<Rectangle> grid = {
      {20, 20, 116, 176}, {144, 20, 116, 176}, {20, 204, 116, 176}, {144, 204, 116, 176}};
  const std::vector<Rectangle> tallRight = {
      {20, 20, 116, 176}, {144, 20, 116, 360}, {20, 204, 116, 176}};
  // The tall left panel comes last: both right-hand panels, 1 and 2, are read before it, although
  // it starts level with the first.
  const std::vector<Rectangle> tallLeft = {
      {20, 20, 116, 360}, {144, 20, 116, 176}, {144, 204, 116, 176}};
  const std::vector<Rectangle> threeColumns = {{20, 20, 74, 176},
                                               {102, 20, 76, 360},
                                               {186, 20, 74, 176},
                                               {20, 204, 74, 176},
                                               {186, 204, 74, 176}};
  // Rectangles for steppedRightColumn(12). The box is 245 wide and 3 % of that is 7.35, so 12 px
  // keeps panels 1 and 3 apart, while the 4 px of nearlyAligned leaves them in one record.
  const std::vector<Rectangle> stepped = {
      {20, 20, 116, 176}, {144, 20, 116, 180}, {20, 204, 116, 176}, {156, 200, 104, 180}};
  const std::vector<Rectangle> nearlyAligned = {
      {20, 20, 116, 176}, {144, 20, 116, 180}, {20, 204, 116, 176}, {148, 200, 112, 180}};
  return {
      {"2 x 2 grid", TestPage().frames(grid), grid, {{1}, {0}, {3}, {2}}},
      {"tall right panel", TestPage().frames(tallRight), tallRight, {{1}, {0}, {2}}},
      {"tall left panel", TestPage().frames(tallLeft), tallLeft, {{1}, {2}, {0}}},
      {"three columns", TestPage().frames(threeColumns), threeColumns, {{2}, {4}, {1}, {0}, {3}}},
      // Left edges 12 px apart (more than 3 % of the box) are two panels, whatever is between.
      {"stacked panels offset by 12 px", steppedRightColumn(12), stepped, {{1}, {0}, {3}, {2}}},
      {"stacked panels offset by 4 px", steppedRightColumn(4), nearlyAligned, {{1, 3}, {0}, {2}}},
  };
}

TEST(KomaTest, ReadsRowsTopDownAndEachRowRightToLeft) {
  for (const LayoutCase& c : readingOrderCases()) {
    SCOPED_TRACE(c.name);
    KomaResult result = Koma::analyzeSobel(c.page.bitmap(), c.page.bitmap(), LARGE_LANDSCAPE);
    EXPECT_EQ(coveredPanels(result, c.drawn), c.expected);
    EXPECT_EQ(result.komaSeqLength, int(c.expected.size()));
  }
}

// Rows of panels reach down to the next row and panels across to the next panel, so where
// stacked panels share their left edge the records tile the content box.
TEST(KomaTest, PanelsTileTheContentBox) {
  for (const LayoutCase& c : readingOrderCases()) {
    // The skip goes by name, so an offset case must keep this prefix to stay out of the tiling
    // check.
    if (std::string(c.name).starts_with("stacked panels offset")) continue;
    SCOPED_TRACE(c.name);
    KomaResult result = Koma::analyzeSobel(c.page.bitmap(), c.page.bitmap(), LARGE_LANDSCAPE);
    std::vector<KomaDataPtr> all = records(result);
    // Tiling is shown in three parts: the records lie inside the box, no two overlap, and their
    // areas add up to that of the box, which leaves no room for a gap.
    double areaRatios = 0, area = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      areaRatios += all[i]->areaRatio;
      area += all[i]->rect.width * all[i]->rect.height;
      EXPECT_TRUE(inside(all[i]->rect, result.contentBox)) << i;
      for (std::size_t j = i + 1; j < all.size(); ++j)
        EXPECT_TRUE(all[i]->rect.intersection(all[j]->rect).isEmpty()) << i << " and " << j;
    }
    EXPECT_DOUBLE_EQ(areaRatios, 1.0);
    EXPECT_DOUBLE_EQ(area, result.contentBox.width * result.contentBox.height);
  }
}

void expectLayouts(const std::vector<LayoutCase>& cases) {
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    KomaResult result = Koma::analyzeSobel(c.page.bitmap(), c.page.bitmap(), LARGE_LANDSCAPE);
    EXPECT_EQ(coveredPanels(result, c.drawn), c.expected);
  }
}

TEST(KomaTest, TooThinStripsJoinANeighbour) {
  // A row band runs down to the next row, so the middle strip takes about 206 - 178 = 28 of the
  // box's 365 rows, 7.7 % and under the limit of 9 %. The record it joins then holds the centres
  // of panels 0 and 1.
  const std::vector<Rectangle> thinMiddleRow = {
      {20, 20, 240, 150}, {20, 178, 240, 20}, {20, 206, 240, 174}};
  const std::vector<Rectangle> thinTopRow = {
      {20, 20, 240, 20}, {20, 48, 240, 150}, {20, 206, 240, 174}};
  // The strip is about 158 - 128 = 30 of 245 columns wide, or 12.2 %, so it joins panel 0; the
  // right panel is still read first.
  const std::vector<Rectangle> narrowMiddle = {
      {20, 20, 100, 360}, {128, 20, 22, 360}, {158, 20, 102, 360}};
  const std::vector<Rectangle> narrowLeft = {
      {20, 20, 22, 360}, {50, 20, 100, 360}, {158, 20, 102, 360}};
  expectLayouts({
      // A row band of at most 9 % of the box height.
      {"thin row joins the row above",
       TestPage().frames(thinMiddleRow),
       thinMiddleRow,
       {{0, 1}, {2}}},
      {"thin top row joins the row below",
       TestPage().frames(thinTopRow),
       thinTopRow,
       {{0, 1}, {2}}},
      // A column strip of at most 15 % of the box width.
      {"narrow panel joins its left neighbour",
       TestPage().frames(narrowMiddle),
       narrowMiddle,
       {{2}, {0, 1}}},
      {"narrow panel at the left edge joins its right neighbour",
       TestPage().frames(narrowLeft),
       narrowLeft,
       {{2}, {0, 1}}},
  });
}

// Beside a panel as tall as the page no row is blank, so the rows come from profile steps.
// Steps within 5 % of the band's top or bottom (here the page's own border) are no cuts, so a
// panel just over 9 % of the box high keeps a row of its own there.
TEST(KomaTest, StepsAtTheEdgeOfABandAreNoCuts) {
  // The page border at y 20 lies 3 rows below the box top, well within 5 % of 365, which is 18.25
  // rows. The panel's 33 rows are 9.04 % of the box, barely over the limit, and it still gets its
  // own record.
  const std::vector<Rectangle> shortTop = {
      {20, 20, 116, 33}, {20, 61, 116, 150}, {20, 219, 116, 161}, {144, 20, 116, 360}};
  const std::vector<Rectangle> shortBottom = {
      {20, 20, 116, 150}, {20, 178, 116, 162}, {20, 348, 116, 32}, {144, 20, 116, 360}};
  expectLayouts({
      {"short top panel", TestPage().frames(shortTop), shortTop, {{3}, {0}, {1}, {2}}},
      {"short bottom panel", TestPage().frames(shortBottom), shortBottom, {{3}, {0}, {1}, {2}}},
  });
}

TEST(KomaTest, FlagsMarkSingleFullWidthAndUniformPanels) {
  // Flags are listed per record in reading order, so the length of the list fixes the record count
  // too: {2, 0, 0} means three records. The blank and the black page share one value, so
  // uniformity counts here, not brightness.
  struct Case {
    const char* name;
    TestPage page;
    KomaOptions options;
    std::vector<int> flags;
  };
  const Case cases[] = {
      {"textured single panel", TestPage().checker({0, 0, 280, 400}), {}, {1}},
      {"framed, nearly blank single panel", TestPage().frame({20, 20, 240, 360}), {}, {3}},
      {"blank page", TestPage(), {}, {4}},
      {"black page", TestPage().fill({0, 0, 280, 400}, test::BLACK), {}, {4}},
      {"full-width panel over two",
       TestPage().frames({{20, 20, 240, 176}, {20, 204, 116, 176}, {144, 204, 116, 176}}),
       LARGE_LANDSCAPE,
       {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KomaResult result = Koma::analyzeSobel(c.page.bitmap(), c.page.bitmap(), c.options);
    EXPECT_EQ(flagsOf(result), c.flags);
  }
}

TEST(KomaTest, MeasuresAreRelativeToTheContentBox) {
  TestPage page;
  page.frames({{20, 20, 116, 176}, {144, 20, 116, 176}, {20, 204, 116, 176}, {144, 204, 116, 176}});
  page.fill({150, 26, 104, 82}, test::BLACK);  // the upper half of the top right panel's inside
  KomaResult result = Koma::analyzeSobel(page.bitmap(), page.bitmap());
  KomaDataPtr topRight = result.komaDataArr.first;
  ASSERT_TRUE(topRight->centroid);
  const Rectangle& box = result.contentBox;
  // Centroid and ratios are fractions of the content box while rect is in page pixels, so the box
  // corner comes off first. With x 125 and width 120 in a box 245 wide, the centroid x is 185 /
  // 245, about 0.755.
  Rectangle inBox{topRight->rect.x - box.x, topRight->rect.y - box.y, topRight->rect.width,
                  topRight->rect.height};
  EXPECT_DOUBLE_EQ(topRight->centroid->x, (inBox.x + inBox.width / 2) / box.width);
  EXPECT_DOUBLE_EQ(topRight->centroid->y, (inBox.y + inBox.height / 2) / box.height);
  EXPECT_DOUBLE_EQ(topRight->aspectRatio, inBox.width / inBox.height);
  EXPECT_DOUBLE_EQ(topRight->areaRatio, inBox.width * inBox.height / (box.width * box.height));
  // The estimate counts just the filled 104 * 82 = 8528 pixels as black; the frame lines darken
  // the panel a little more, which the tolerance absorbs.
  EXPECT_NEAR(topRight->greyLevel, 1 - 104.0 * 82 / (inBox.width * inBox.height), 0.06);
  EXPECT_LT(topRight->greyLevel, result.komaDataArr.last->greyLevel);
  EXPECT_EQ(topRight->relativePos, "");
  EXPECT_TRUE(topRight->children.empty());
}

TEST(KomaTest, ResultsAreMovedBackByTheContentBoxOnce) {
  TestPage page;
  page.frames({{20, 20, 116, 176}, {144, 20, 116, 176}, {20, 204, 116, 176}, {144, 204, 116, 176}});
  KomaResult result = Koma::analyzeSobel(page.bitmap(), page.bitmap());
  EXPECT_EQ(result.contentBox, (Rectangle{17, 17, 245, 365}));

  // The levels stay in content-box coordinates; the records are those plus the box corner.
  std::vector<Rectangle> inReadingOrder;
  // Panels within a level run from left to right, so walking each level backwards gives the
  // reading order.
  for (const auto& level : result.komasH)
    for (auto it = level.rbegin(); it != level.rend(); ++it)
      inReadingOrder.push_back({it->x + 17, it->y + 17, it->width, it->height});
  std::vector<Rectangle> reported;
  for (const KomaDataPtr& koma : records(result)) reported.push_back(koma->rect);
  EXPECT_EQ(reported, inReadingOrder);
  EXPECT_EQ(result.komaSeqArr, reported);
  ASSERT_EQ(result.komasH.size(), 2u);
  EXPECT_EQ(result.komasH[0][1].x, 125);
  // 125 + 17 = 142; adding the corner a second time would give 159.
  EXPECT_EQ(reported[0].x, 142);
  EXPECT_EQ(reported[0].y, 17);
}

TEST(KomaTest, SeqLengthCountsPanelsBeforeTheAdjustments) {
  TestPage single;
  single.checker({0, 0, 280, 400});
  KomaResult split = Koma::analyzeSobel(single.bitmap(), single.bitmap(), {4.0, false});
  // The count stays at the one detected panel although five records follow, so komaSeqLength is
  // not the length of komaSeqArr or of the record list.
  EXPECT_EQ(split.komaSeqLength, 1);
  EXPECT_EQ(flagsOf(split), (std::vector<int>{10, 11, 12, 11, 12}));
  std::vector<Rectangle> rects;
  for (const KomaDataPtr& koma : records(split)) rects.push_back(koma->rect);
  EXPECT_EQ(split.komaSeqArr, rects);
  // The overview is the whole content box; the views lie inside it.
  EXPECT_EQ(rects[0], split.contentBox);
  for (const Rectangle& r : rects) EXPECT_TRUE(inside(r, split.contentBox));
}

// Two columns of four stacked panels: the detected panels give way to the fixed grid.
TEST(KomaTest, FourPanelStripPageBecomesTheGrid) {
  TestPage page;
  for (double x : {20.0, 144.0})
    page.frames({{x, 20, 116, 82}, {x, 110, 116, 82}, {x, 200, 116, 82}, {x, 290, 116, 90}});
  KomaResult result = Koma::analyzeSobel(page.bitmap(), page.bitmap());
  EXPECT_EQ(result.komaSeqLength, 8);
  EXPECT_EQ(flagsOf(result), std::vector<int>(8, 8));

  const Rectangle& box = result.contentBox;
  std::vector<Rectangle> expected;
  KomaLinkedList grid = Koma::create4KomaList(box.width, box.height);
  for (auto it = grid.iterator(); it->hasNext();) {
    Rectangle r = it->next()->rect;
    expected.push_back({r.x + box.x, r.y + box.y, r.width, r.height});
  }
  EXPECT_EQ(result.komaSeqArr, expected);
  // 0.3 * 365 is 109.5, far from the drawn height of 82, and the start at half the width is 17 +
  // 122.5 = 139.5, so both values show the fixed grid and not the drawn frames.
  EXPECT_DOUBLE_EQ(result.komaDataArr.first->rect.height, 0.3 * box.height);
  EXPECT_EQ(result.komaDataArr.first->rect.x, box.x + box.width / 2);
}

TEST(KomaTest, ReportsItsConstantsAndProfiles) {
  TestPage page;
  page.frames({{20, 20, 116, 176}, {144, 20, 116, 176}, {20, 204, 116, 176}, {144, 204, 116, 176}});
  KomaResult result = Koma::analyzeSobel(page.bitmap(), page.bitmap());
  EXPECT_EQ(result.threshold_H, 200);
  EXPECT_EQ(result.threshold_V, 100);
  EXPECT_EQ(result.haba_H, 0.15);
  EXPECT_EQ(result.haba_V, 0.09);
  // One value per row of the 365-row box. diffV is two shorter, as after two difference passes
  // that each drop one value. The subregion arrays hold one profile for each of the two panel
  // rows, with 245 columns, again two shorter once differenced.
  EXPECT_EQ(result.colorArray1.size(), 365u);
  EXPECT_EQ(result.diffV.size(), 363u);
  ASSERT_EQ(result.subregionHistArr.size(), 2u);
  ASSERT_EQ(result.subregionDiffArr.size(), 2u);
  EXPECT_EQ(result.subregionHistArr[0].size(), 245u);
  EXPECT_EQ(result.subregionDiffArr[1].size(), 243u);
  EXPECT_GE(result.performance.countColorArray1, 0);
}

}  // namespace
}  // namespace paxu
