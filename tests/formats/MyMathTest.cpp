/*
 * Pins the difference filters on short waves: the result is one shorter than the input but never
 * empty, its first slot stays 0, and diffWave2 gives the magnitudes of what diffWave1 gives with
 * signs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/MyMath.h"

namespace paxu {
namespace {

using Wave = std::vector<double>;

TEST(MyMathTest, ForwardDifferencesSkipTheFirstPair) {
  struct Case {
    Wave input, diff1, diff2;
  };
  const Case cases[] = {
      {{10, 20, 40, 70}, {0, 20, 30}, {0, 20, 30}},
      {{0, 5, 1, 1}, {0, -4, 0}, {0, 4, 0}},
      {{5, 3, 8}, {0, 5}, {0, 5}},  // 3 - 5 is never formed
      {{7, 9}, {0}, {0}},
      {{7}, {0}, {0}},
      {{}, {0}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(MyMath::diffWave1(c.input), c.diff1);
    EXPECT_EQ(MyMath::diffWave2(c.input), c.diff2);
  }
}

TEST(MyMathTest, AppliedTwiceGivesTheSecondDifference) {
  EXPECT_EQ(MyMath::diffWave1(MyMath::diffWave1({10, 20, 40, 70})), (Wave{0, 10}));
  // |a[i+2] - 2 a[i+1] + a[i]| for i >= 1: a dip of 200 at index 3.
  Wave dip = {255, 255, 255, 55, 255, 255};
  // The inner pass must keep signs: {0, 0, -200, 200, 0} makes the middle 200 + 200 = 400, while
  // magnitudes would cancel to 0.
  EXPECT_EQ(MyMath::diffWave2(MyMath::diffWave1(dip)), (Wave{0, 200, 400, 200}));
  EXPECT_EQ(MyMath::diffWave1(MyMath::diffWave1(dip)), (Wave{0, -200, 400, -200}));
}

}  // namespace
}  // namespace paxu
