#include <gtest/gtest.h>

#include <string>

#include "formats/QuarterTurn.h"

namespace paxu {
namespace {

// A 3 x 2 bitmap whose pixels are 1..6 row by row, turned, read back row by row.
std::string turned(int turns) {
  BitmapData src(3, 2, false, 0);
  for (int i = 0; i < 6; ++i) src.setPixel32(i % 3, i / 3, std::uint32_t(i + 1));
  const BitmapDataPtr out = turnedByQuarters(src, turns);
  std::string rows;
  for (int y = 0; y < out->height(); ++y) {
    if (y) rows += "|";
    for (int x = 0; x < out->width(); ++x) rows += std::to_string(out->getPixel(x, y));
  }
  return rows;
}

TEST(QuarterTurn, MovesEveryPixelExactly) {
  EXPECT_EQ(turned(0), "123|456");
  EXPECT_EQ(turned(1), "41|52|63");
  EXPECT_EQ(turned(2), "654|321");
  EXPECT_EQ(turned(3), "36|25|14");
  EXPECT_EQ(turned(-1), turned(3));
  EXPECT_EQ(turned(5), turned(1));
  // Larger than one tile of the turn, odd sizes: four turns give the page back.
  BitmapData big(131, 70, false, 0);
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 131; ++x) big.setPixel32(x, y, std::uint32_t(y * 1000 + x));
  BitmapDataPtr t = turnedByQuarters(big, 1);
  EXPECT_EQ(t->width(), 70);
  EXPECT_EQ(t->getPixel(69, 0), 0u);  // the top-left corner goes to the top right
  for (int i = 0; i < 3; ++i) t = turnedByQuarters(*t, 1);
  for (int y = 0; y < 70; y += 7)
    for (int x = 0; x < 131; x += 13) ASSERT_EQ(t->getPixel32(x, y), big.getPixel32(x, y));
}

}  // namespace
}  // namespace paxu
