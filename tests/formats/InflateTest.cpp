/*
 * Checks that raw deflate data unpacks byte for byte, and that damaged, cut-off or oversized input
 * is refused.
 */
#include <gtest/gtest.h>

#include "formats/Inflate.h"
#include "support/ZipBuilder.h"

namespace paxu {
namespace {

using ziptest::Bytes;

TEST(Inflate, WholeEntriesDamagedDataAndTheOutputCeiling) {
  Bytes text(300000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = std::uint8_t(i % 7 == 0 ? i : 'a');
  const Bytes packed = ziptest::deflateRaw(text);
  Bytes zeros = ziptest::deflateRaw(Bytes(50'000'000, 0));  // 1000:1, a small bomb

  Bytes out;
  std::string error;
  EXPECT_TRUE(Inflate::raw(packed.data(), packed.size(), out, &error));
  EXPECT_EQ(out, text);

  Bytes damaged = packed;
  damaged[0] = 0xFF;  // reserved block type
  EXPECT_FALSE(Inflate::raw(damaged.data(), damaged.size(), out, &error));
  // The call before left 300000 bytes here, so an empty buffer shows that a failed call clears it.
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(Inflate::raw(packed.data(), packed.size() / 2, out, &error));

  EXPECT_FALSE(Inflate::raw(zeros.data(), zeros.size(), out, &error, 10'000'000));
  EXPECT_NE(error.find("limit"), std::string::npos);
  // The same data passes without the explicit limit, so the refusal above came from the ceiling
  // alone.
  EXPECT_TRUE(Inflate::raw(zeros.data(), zeros.size(), out, &error));
  EXPECT_EQ(out.size(), 50'000'000u);
}

}  // namespace
}  // namespace paxu
