#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {
namespace {

TEST(BitmapData, OpaqueBitmapForcesAlpha) {
  BitmapData bd(4, 3, false, 0x00123456);
  EXPECT_EQ(bd.getPixel32(0, 0), 0xFF123456u);
  bd.setPixel32(1, 1, 0x00ABCDEF);
  EXPECT_EQ(bd.getPixel32(1, 1), 0xFFABCDEFu);
  EXPECT_EQ(bd.getPixel32(4, 0), 0u);  // outside
  EXPECT_EQ(bd.getPixel(1, 1), 0xABCDEFu);
}

// An alpha bitmap is known opaque only from a check that found every pixel so, until the next
// write; one without alpha always is.
TEST(BitmapData, KnownOpaqueHoldsUntilTheNextWrite) {
  BitmapData page(70, 70, true, 0xFF808080);
  EXPECT_FALSE(page.knownOpaque());
  EXPECT_TRUE(page.checkOpaque());
  EXPECT_TRUE(page.knownOpaque());
  page.setPixel32(69, 69, 0xFF000000);  // still opaque, but not looked at again
  EXPECT_FALSE(page.knownOpaque());
  EXPECT_TRUE(page.checkOpaque());
  page.setPixel32(69, 69, 0x80000000);
  EXPECT_FALSE(page.checkOpaque());
  page.setPixel32(69, 69, 0xFF000000);
  page.data()[0] = 0x00FFFFFF;  // written in place, then touched as writers do
  page.touch();
  EXPECT_FALSE(page.checkOpaque());
  EXPECT_TRUE(BitmapData(4, 4, false, 0).knownOpaque());
  page.dispose();
  EXPECT_FALSE(page.knownOpaque());
}

// A page-sized buffer given back serves the next bitmap of its size, which still starts as it
// is asked to; small buffers are not kept, and what is kept stays within a few pages.
TEST(BitmapData, PageBuffersAreReusedForTheNextBitmapOfTheirSize) {
  const std::uint32_t* first;
  {
    BitmapData page(600, 850, true, 0xFF102030);
    first = page.data();
  }
  EXPECT_EQ(BitmapData::recycledBytes(), 600u * 850 * 4);
  BitmapData other(850, 600, true, 0xFFFFFFFF);  // as many bytes: reused as well
  EXPECT_EQ(other.data(), first);
  EXPECT_EQ(other.getPixel32(849, 599), 0xFFFFFFFFu);
  EXPECT_EQ(BitmapData::recycledBytes(), 0u);
  { BitmapData icon(20, 20); }
  EXPECT_EQ(BitmapData::recycledBytes(), 0u);
  for (int i = 0; i < 12; ++i) BitmapData::createUninitialized(1000, 1000 + i, true);
  EXPECT_GT(BitmapData::recycledBytes(), 0u);
  EXPECT_LE(BitmapData::recycledBytes(), 4u * 1000 * 1012 * 4);
  BitmapData::dropRecycled();
  EXPECT_EQ(BitmapData::recycledBytes(), 0u);
}

TEST(BitmapData, RejectsAbsurdSizes) {
  EXPECT_THROW(BitmapData(0, 10), std::invalid_argument);
  EXPECT_THROW(BitmapData(100000, 100000), std::invalid_argument);
  EXPECT_NO_THROW(BitmapData::createUninitialized(800, 52518, false));
}

TEST(BitmapData, CopyPixelsClipsAtEveryEdge) {
  BitmapData src(4, 4, true, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.setPixel32(x, y, 0xFF000000u | (y * 4 + x));
  BitmapData dst(3, 3, true, 0x11111111);
  dst.copyPixels(src, {1, 1, 4, 4}, {-1, 0});
  // Source (2,1) lands at (0,0): the column clipped at the left moves with the destination.
  EXPECT_EQ(dst.getPixel32(0, 0), 0xFF000000u | 6);
  EXPECT_EQ(dst.getPixel32(1, 2), 0xFF000000u | 15);
  EXPECT_EQ(dst.getPixel32(2, 0), 0x11111111u);
}

TEST(BitmapData, ThresholdComparesWholeUnsignedValues) {
  BitmapData bw(6, 1, true, 0);
  const uint32_t in[] = {0xFF0000FF, 0xFFFF0000, 0xFF808080, 0xFFC0C0C0, 0xFFAA00FF, 0xFFAAAAAA};
  for (int i = 0; i < 6; ++i) bw.setPixel32(i, 0, in[i]);
  bw.threshold(bw, bw.rect(), {0, 0}, "<", 0xFFAAAAAA, 0xFF000000);
  bw.threshold(bw, bw.rect(), {0, 0}, ">", 0xFFAAAAAA, 0xFFFFFFFF);
  const uint32_t out[] = {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFAAAAAA};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bw.getPixel32(i, 0), out[i]) << i;
}

TEST(BitmapData, DisposedBitmapReadsZero) {
  BitmapData bd(2, 2);
  bd.dispose();
  EXPECT_TRUE(bd.disposed());
  EXPECT_EQ(bd.getPixel32(0, 0), 0u);
  bd.setPixel32(0, 0, 1);  // no crash
}

// A fill is written out only when the pixels are asked for; every way in sees the fill, and a
// write to one pixel leaves the others filled.
TEST(BitmapData, AFillIsWrittenOutWhenThePixelsAreAskedFor) {
  BitmapData clear(5, 4, true, 0x00FFFFFF);
  EXPECT_TRUE(clear.uniform());
  EXPECT_FALSE(clear.disposed());
  EXPECT_EQ(clear.getPixel32(4, 3), 0x00FFFFFFu);
  EXPECT_EQ(clear.getPixel32(5, 0), 0u);  // outside
  EXPECT_FALSE(clear.checkOpaque());
  const std::uint64_t before = clear.version();
  clear.setPixel32(2, 1, 0xFF102030);
  EXPECT_FALSE(clear.uniform());
  EXPECT_GT(clear.version(), before);
  EXPECT_EQ(clear.getPixel32(2, 1), 0xFF102030u);
  for (int i : {0, 6, 8, 19}) EXPECT_EQ(clear.data()[i], 0x00FFFFFFu) << i;

  const BitmapData white(3, 3, false, 0x00FFFFFF);  // alpha forced, read through const
  EXPECT_TRUE(white.knownOpaque());
  EXPECT_EQ(white.row(2)[2], 0xFFFFFFFFu);

  BitmapData grey(3, 2, true, 0xFF808080);
  EXPECT_TRUE(grey.checkOpaque());
  auto copy = grey.clone();
  EXPECT_TRUE(copy->uniform());
  EXPECT_EQ(copy->getPixel32(2, 1), 0xFF808080u);
  BitmapData dst(4, 2, true, 0);
  dst.copyPixels(grey, {1, 0, 2, 2}, {2, 0});
  EXPECT_EQ(dst.getPixel32(3, 1), 0xFF808080u);
  EXPECT_EQ(dst.getPixel32(1, 1), 0u);
  grey.dispose();
  EXPECT_TRUE(grey.disposed());
  EXPECT_EQ(grey.getPixel32(0, 0), 0u);
}

// Filling the whole bitmap replaces whatever was drawn, a part of it only that part.
TEST(BitmapData, FillingTheWholeBitmapForgetsWhatWasDrawn) {
  BitmapData bd(4, 4, true, 0);
  bd.setPixel32(1, 1, 0xFF0000FF);
  bd.fillRect({-2, -2, 10, 10}, 0x00FFFFFF);
  EXPECT_TRUE(bd.uniform());
  EXPECT_EQ(bd.getPixel32(1, 1), 0x00FFFFFFu);
  bd.fillRect({0, 0, 2, 4}, 0xFF00FF00);
  EXPECT_FALSE(bd.uniform());
  EXPECT_EQ(bd.getPixel32(1, 1), 0xFF00FF00u);
  EXPECT_EQ(bd.getPixel32(3, 3), 0x00FFFFFFu);
  EXPECT_EQ(bd.data()[0], 0xFF00FF00u);
}

// Workers that read one fresh bitmap at once all see its fill.
TEST(BitmapData, ReadersOnSeveralThreadsSeeTheFill) {
  for (int round = 0; round < 20; ++round) {
    const BitmapData bd(300, 200, true, 0x00FFFFFF);
    std::vector<std::uint64_t> sums(4);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
      readers.emplace_back([&bd, &sums, t] {
        for (int y = t; y < bd.height(); y += 4)
          for (int x = 0; x < bd.width(); ++x) sums[t] += bd.row(y)[x];
      });
    for (auto& r : readers) r.join();
    for (int t = 0; t < 4; ++t) ASSERT_EQ(sums[t], 50ull * 300 * 0x00FFFFFFu) << t;
  }
}

}  // namespace
}  // namespace paxu
