// The content box of a page: plain margins go, art is never cut.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "formats/MarginCrop.h"

namespace paxu {
namespace {

constexpr std::uint32_t WHITE = 0xFFFFFFFF, BLACK = 0xFF000000, GREY = 0xFF808080;

void fill(BitmapData& bd, int x, int y, int w, int h, std::uint32_t c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) bd.setPixel32(i, j, c);
}

// A page of 200 x 300 with its art a grey box with some detail in it.
BitmapDataPtr page(std::uint32_t margin, int left, int top, int right, int bottom) {
  auto bd = std::make_shared<BitmapData>(200, 300, false, margin);
  fill(*bd, left, top, 200 - left - right, 300 - top - bottom, GREY);
  fill(*bd, left + 10, top + 10, 20, 20, BLACK);
  return bd;
}

TEST(MarginCrop, UniformMarginsGoOneLineKept) {
  struct Case {
    const char* what;
    BitmapDataPtr bd;
    std::optional<Rectangle> box;
  };
  const std::vector<Case> cases = {
      {"white margins", page(WHITE, 20, 30, 10, 40), Rectangle{19, 29, 172, 232}},
      {"black margins", page(BLACK, 15, 15, 15, 15), Rectangle{14, 14, 172, 272}},
      {"one side only", page(WHITE, 0, 0, 0, 50), Rectangle{0, 0, 200, 251}},
      {"no margin", page(WHITE, 0, 0, 0, 0), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MarginCrop::contentBox(*c.bd), c.box);
  }
}

TEST(MarginCrop, ScannerBorderAndWhiteMarginGoTogether) {
  // A black scanner edge 6 pixels wide around a white margin of 14, dust specks in the margin.
  auto bd = page(WHITE, 20, 20, 20, 20);
  fill(*bd, 0, 0, 200, 6, BLACK);
  fill(*bd, 0, 294, 200, 6, BLACK);
  fill(*bd, 0, 0, 6, 300, BLACK);
  fill(*bd, 194, 0, 6, 300, BLACK);
  bd->setPixel32(100, 10, BLACK);
  bd->setPixel32(12, 150, GREY);
  EXPECT_EQ(MarginCrop::contentBox(*bd), (Rectangle{19, 19, 162, 262}));
  // A reduced scan smooths the border's inner edge into a line of grey: still border.
  fill(*bd, 6, 6, 1, 288, 0xFFBFBFBF);
  fill(*bd, 6, 6, 188, 1, 0xFFBFBFBF);
  EXPECT_EQ(MarginCrop::contentBox(*bd), (Rectangle{19, 19, 162, 262}));
}

TEST(MarginCrop, AGreyBandAtTheEdgeIsArtNotABorder) {
  // Uniform grey reaching the edge (a flat sky, a toned band) with no black border before it.
  auto bd = page(WHITE, 30, 30, 30, 30);
  fill(*bd, 0, 0, 8, 300, GREY);
  EXPECT_EQ(MarginCrop::contentBox(*bd)->x, 0);
}

TEST(MarginCrop, ArtTouchingAnEdgeKeepsThatEdge) {
  // White margins on three sides; a figure runs off the left edge over a fifth of its height.
  auto bd = page(WHITE, 30, 30, 30, 30);
  fill(*bd, 0, 100, 30, 60, GREY);
  const auto box = MarginCrop::contentBox(*bd);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->x, 0);
  EXPECT_EQ(box->y, 29);
  EXPECT_EQ(box->right(), 171);
  // A thin line of art along the whole top edge is art too.
  auto lined = page(WHITE, 30, 30, 30, 30);
  for (int x = 0; x < 200; x += 3) lined->setPixel32(x, 0, BLACK);
  EXPECT_EQ(MarginCrop::contentBox(*lined)->y, 0);
}

TEST(MarginCrop, MostlyBlankOrBlackPagesKeepTheirMargins) {
  // A black page with a small caption in its middle: a content box of a tenth is no content box.
  auto dark = std::make_shared<BitmapData>(200, 300, false, BLACK);
  fill(*dark, 80, 140, 40, 20, WHITE);
  fill(*dark, 90, 145, 20, 10, GREY);
  EXPECT_FALSE(MarginCrop::contentBox(*dark));
  EXPECT_FALSE(MarginCrop::contentBox(BitmapData(200, 300, false, WHITE)));
  EXPECT_FALSE(MarginCrop::contentBox(BitmapData(200, 300, false, BLACK)));
}

}  // namespace
}  // namespace paxu
