/*
 * Checks the AMF3 string-array codec, then the remote protocol's requests and list payloads. Round
 * trips alone would miss a mistake that writer and reader share, so expected bytes are also
 * spelled out and malformed input goes straight to the readers. Refusals are mostly matched on a
 * fragment of the error text, which ties the tests to its wording.
 */
#include <gtest/gtest.h>

#include "formats/Amf3.h"
#include "formats/RemoteProtocol.h"
#include "support/HostileList.h"

namespace paxu {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Amf3, StringArrayRoundTripsWithReferences) {
  // Table indexes follow the order of first writing, so "/a/" is 0 and "b/" is 1. A string
  // header's low bit is clear for a reference, which makes index 1 the byte 1 << 1 = 0x02.
  const std::vector<std::string> items{"/a/", "b/", "x.cbz", "b/", "", "x.cbz"};
  const Bytes b = Amf3::writeStringArray(items);
  // The repeated names are references: two bytes each instead of a copy.
  const Bytes ref{0x06, 0x02};  // string marker, reference 1 ("b/")
  EXPECT_NE(std::search(b.begin(), b.end(), ref.begin(), ref.end()), b.end());
  std::vector<std::string> out;
  std::string error;
  ASSERT_TRUE(Amf3::readStringArray(b.data(), b.size(), out, &error)) << error;
  EXPECT_EQ(out, items);
}

TEST(Amf3, U29UsesOneToFourBytes) {
  struct Case {
    std::uint32_t v;
    Bytes bytes;
  };
  // Leading bytes carry seven bits under a continuation flag, but a fourth byte carries eight,
  // which is how 29 bits fit. 0x200000 splits into 0, 0x40, 0 and a final 0, giving 80 C0 80 00.
  for (const Case& c : std::vector<Case>{{0, {0x00}},
                                         {0x7F, {0x7F}},
                                         {0x80, {0x81, 0x00}},
                                         {0x3FFF, {0xFF, 0x7F}},
                                         {0x4000, {0x81, 0x80, 0x00}},
                                         {0x200000, {0x80, 0xC0, 0x80, 0x00}},
                                         {Amf3::MAX_U29, {0xFF, 0xFF, 0xFF, 0xFF}}}) {
    Bytes out;
    Amf3::writeU29(out, c.v);
    EXPECT_EQ(out, c.bytes) << c.v;
  }
  // A long string's length goes through the two-byte form and reads back.
  const std::string longName(300, 'n');
  const Bytes b = Amf3::writeStringArray({longName});
  std::vector<std::string> out;
  ASSERT_TRUE(Amf3::readStringArray(b.data(), b.size(), out, nullptr));
  EXPECT_EQ(out.at(0), longName);
}

TEST(Amf3, RefusesWhatAListIsNot) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  // An array is 0x09, then count << 1 | 1, then the named members, closed by the empty key 0x01.
  // The count over the limit decodes to 0x3FFFFFF >> 1 = 33554431 with no elements behind it, so
  // the limit has to be checked before elements are read.
  const std::vector<Case> cases{
      {"empty", {}, "ends early"},
      {"a string, not an array", {0x06, 0x03, 'a'}, "not an array"},
      {"an integer element", {0x09, 0x03, 0x01, 0x04, 0x05}, "not a string"},
      {"a nested array", {0x09, 0x03, 0x01, 0x09, 0x01, 0x01}, "not a string"},
      {"named members", {0x09, 0x01, 0x03, 'k', 0x06, 0x01, 0x01}, "named members"},
      {"array reference", {0x09, 0x00}, "references"},
      {"reference past the table", {0x09, 0x03, 0x01, 0x06, 0x04}, "out of range"},
      {"string past the end", {0x09, 0x03, 0x01, 0x06, 0x09, 'a'}, "past the end"},
      {"count over the limit", {0x09, 0x8F, 0xFF, 0xFF, 0xFF, 0x01}, "longer than the limit"},
      {"trailing bytes", {0x09, 0x01, 0x01, 0x00}, "after the AMF3 value"},
      {"cut in a U29", {0x09, 0x83}, "ends early"},
  };
  for (const Case& c : cases) {
    // Starts non-empty to catch a reader that fails without clearing its output.
    std::vector<std::string> out{"stale"};
    std::string error;
    EXPECT_FALSE(Amf3::readStringArray(c.bytes.data(), c.bytes.size(), out, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

TEST(Amf3, StringOverTheLengthLimitIsRefused) {
  Bytes b{0x09, 0x03, 0x01, 0x06};
  Amf3::writeU29(b, std::uint32_t(Amf3::MAX_STRING_BYTES + 1) << 1 | 1);
  // The text is there in full, one byte over the limit, so the refusal cannot come from input that
  // ends early.
  b.resize(b.size() + Amf3::MAX_STRING_BYTES + 1, 'x');
  std::vector<std::string> out;
  std::string error;
  EXPECT_FALSE(Amf3::readStringArray(b.data(), b.size(), out, &error));
  EXPECT_NE(error.find("longer than the limit"), std::string::npos) << error;
}

TEST(Amf3, ReferencesCountLikeTheStringTheyRepeat) {
  std::vector<std::string> out;
  std::string error;
  const Bytes hostile = testsupport::repeatedLongNameList();
  EXPECT_FALSE(Amf3::readStringArray(hostile.data(), hostile.size(), out, &error));
  EXPECT_NE(error.find("strings together longer than the limit"), std::string::npos) << error;
  EXPECT_TRUE(out.empty());

  // Under the limit references still read, up to the last byte it allows.
  const std::vector<std::string> items{"0123456789", "0123456789", "0123456789"};
  const Bytes b = Amf3::writeStringArray(items);
  // Three times ten bytes is 30, and the limit is inclusive: 30 passes, 29 does not.
  ASSERT_TRUE(Amf3::readStringArray(b.data(), b.size(), out, &error, 30)) << error;
  EXPECT_EQ(out, items);
  EXPECT_FALSE(Amf3::readStringArray(b.data(), b.size(), out, &error, 29));
  // And never more than MAX_EXPANSION times the encoding, whatever limit is given.
  Bytes many{Amf3::ARRAY_MARKER};
  // One 100-byte name and 1999 two-byte references take 4105 bytes but read as 200000. SIZE_MAX
  // takes the caller's limit out of play.
  Amf3::writeU29(many, 2000u << 1 | 1);
  many.insert(many.end(), {0x01, Amf3::STRING_MARKER});
  Amf3::writeU29(many, 100u << 1 | 1);
  many.resize(many.size() + 100, 'x');
  for (int i = 1; i < 2000; ++i) many.insert(many.end(), {Amf3::STRING_MARKER, 0x00});
  EXPECT_FALSE(Amf3::readStringArray(many.data(), many.size(), out, &error, SIZE_MAX));
  // Guards the test's own premise: the ratio is about 48.7, so a MAX_EXPANSION of 49 would no
  // longer refuse this list.
  EXPECT_GT(2000u * 100, many.size() * Amf3::MAX_EXPANSION);
  // The writer never makes such a list: a long name repeated is written again in full, and what
  // it writes reads back, references to the short names included.
  std::vector<std::string> repeated(2000, std::string(100, 'x'));
  // In AMF3 each non-empty string written in full takes a table slot. The writer must count its
  // repeated long copies too, or its references to "a/" would point at the wrong entry.
  repeated.insert(repeated.begin() + 7, {"a/", "a/", "a/"});
  const Bytes again = Amf3::writeStringArray(repeated);
  ASSERT_TRUE(Amf3::readStringArray(again.data(), again.size(), out, &error)) << error;
  EXPECT_EQ(out, repeated);
}

TEST(RemoteProtocol, RequestBytes) {
  struct Case {
    std::int32_t code;
    const char* path;
    Bytes bytes;
  };
  // The four-byte size after the separator covers the path and its own two-byte length: 2 + 8 = 10
  // for "/c/a.zip", 2 + 3 = 5 for "/b/". With code 50 and an empty path the code is the whole
  // request.
  const std::vector<Case> cases{
      {50, "", {0, 0, 0, 0x32}},
      // Request 52 for /c/a.zip with our separator "/".
      {52, "/c/a.zip", {0, 0, 0,    0x34, 0,    1,    0x2F, 0,    0,    0,   0x0A,
                        0, 8, 0x2F, 0x63, 0x2F, 0x61, 0x2E, 0x7A, 0x69, 0x70}},
      {51, "/b/", {0, 0, 0, 0x33, 0, 1, 0x2F, 0, 0, 0, 5, 0, 3, 0x2F, 0x62, 0x2F}},
  };
  for (const Case& c : cases) EXPECT_EQ(remote::encodeRequest(c.code, "/", c.path), c.bytes);
}

TEST(RemoteProtocol, ListPayloadRoundTripsAndBadPayloadsSayWhy) {
  const Bytes payload = remote::encodeList("/a/", {"b/", "c.cbz"});
  ASSERT_EQ(payload.back(), remote::EOT);
  std::string dir, error;
  std::vector<std::string> names;
  // decodeList takes the bytes before the closing EOT, hence size() - 1.
  ASSERT_TRUE(remote::decodeList(payload.data(), payload.size() - 1, dir, names, &error));
  EXPECT_EQ(dir, "/a/");
  EXPECT_EQ(names, (std::vector<std::string>{"b/", "c.cbz"}));

  // The low three bits announce a final block of the reserved type, so inflating fails on the
  // first byte.
  const Bytes notDeflate{0xFF, 0xFF, 0xFF};
  EXPECT_FALSE(remote::decodeList(notDeflate.data(), notDeflate.size(), dir, names, &error));
  EXPECT_NE(error.find("not raw DEFLATE"), std::string::npos) << error;
}

}  // namespace
}  // namespace paxu
