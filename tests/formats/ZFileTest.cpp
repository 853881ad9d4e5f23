/*
 * Builds small ZIP archives in memory, most with one header field bent out of shape, lists them
 * with ZFile and compares the page entries that come back. ZipBuilder holds entries and overrides
 * until build() lays them out and returns the bytes with the offsets of their parts, so an
 * override has to be set before the last build. Damage shows up in one of two ways: a shorter
 * list, or an EndOfDataError when a structure reaches past the end. The last two tests use
 * specially crafted bytes to check how overlapping or shared local headers are counted.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <functional>

#include "formats/ZFile.h"
#include "support/CraftedZip.h"
#include "support/ZipBuilder.h"

namespace paxu {
namespace {

using ziptest::Bytes;
using ziptest::bytesOf;
using ziptest::Zip;
using ziptest::ZipBuilder;

std::vector<PageEntry> analize(const Bytes& bytes) { return ZFile(bytes).analize(); }

std::vector<std::string> ids(const std::vector<PageEntry>& pages) {
  std::vector<std::string> out;
  for (const PageEntry& p : pages) out.push_back(p.id);
  return out;
}

// The tweak runs after the page is added and before the archive is laid out, so it can set the
// comment or the trailer. An empty std::function tests as false and is skipped.
Bytes onePageArchive(std::function<void(ZipBuilder&)> tweak = {}) {
  ZipBuilder b;
  b.addStored("001.jpg", "jpeg bytes");
  if (tweak) tweak(b);
  return b.build().bytes;
}

TEST(ZFile, FindsTheEndRecordOnlyWhereAWholeOneFitsNearTheEnd) {
  // Put into the comment of a real archive, this 22-byte record is whole and lies nearer the end
  // than the real one. The search from the back takes it, so the expected list is empty although
  // the archive has a page.
  const Bytes fakeEnd = [] {
    Bytes b = bytesOf("PK\x05\x06");
    b.resize(22, 0);  // an end record that announces no entries
    return b;
  }();
  struct Case {
    const char* what;
    Bytes archive;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"ten bytes", Bytes(10, 'P'), {}},
      {"no end record",
       [] {
         Bytes b = onePageArchive();
         // Without a comment the end record is exactly the last 22 bytes, so this overwrites the P
         // of its signature.
         b[b.size() - 22] = 'X';
         return b;
       }(),
       {}},
      {"record cut to 21 bytes",
       [] {
         Bytes b = onePageArchive();
         // The signature stays intact, but only 21 of the 22 fixed bytes are left and the comment
         // length is cut in half.
         b.pop_back();
         return b;
       }(),
       {}},
      {"longest comment",
       onePageArchive([](ZipBuilder& b) { b.comment = Bytes(65535, 'c'); }),
       {"001.jpg"}},
      {"one byte beyond the longest comment",
       onePageArchive([](ZipBuilder& b) {
         // A full comment puts the signature 22 + 65535 = 65557 bytes before the end, the furthest
         // place still searched. The extra trailer byte makes it 65558, and the record is no
         // longer found.
         b.comment = Bytes(65535, 'c');
         b.trailer = Bytes(1, 'c');
       }),
       {}},
      {"bytes after the record",
       onePageArchive([](ZipBuilder& b) { b.trailer = Bytes(300, 0); }),
       {"001.jpg"}},
      {"a signature in the comment is nearer the end",
       onePageArchive([&](ZipBuilder& b) { b.comment = fakeEnd; }),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ids(analize(c.archive)), c.expected);
  }
}

// The ending is matched without its dot and in either case, so the bare names "gif" and "jpg"
// count as pages. Text after the ending, as in "photo.jpgx", rules a name out. "txt" rejects a
// name only when some character stands before it: "scanTXT.png" is dropped, "txt.jpg" is listed.
TEST(ZFile, ListsImageNamesByEndingAndDropsAnyCharacterFollowedByTxt) {
  struct Case {
    std::string name;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"001.jpg", true},
      {"002.JPEG", true},
      {"p.webp", true},
      {"x.Png", true},
      {"gif", true},
      {"cover.jpg.bak", false},
      {"readme.txt", false},
      {"page_txt1.jpg", false},
      {"txt.jpg", true},
      {"TXT.JPG", true},
      {"a.TxT.gif", false},
      {"photo.jpgx", false},
      {"scanTXT.png", false},
      {"ページ/01.jpg", true},
      {"__MACOSX/._p01.jpg", true},
      {"info.xml", false},
      {"jpg", true},
      {"a.jpe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipBuilder b;
    b.addStored(c.name, "data");
    EXPECT_EQ(analize(b.build().bytes).size(), c.listed ? 1u : 0u);
  }
}

// The first entry would pass by its directory name but is dropped for its local name 001.txt. The
// second passes through its local name 002.png and is still reported as notes.dat.
TEST(ZFile, FiltersByTheLocalNameButReportsTheDirectoryName) {
  ZipBuilder b;
  b.addStored("001.jpg", "a").localName = "001.txt";
  b.addStored("notes.dat", "b").localName = "002.png";
  EXPECT_EQ(ids(analize(b.build().bytes)), std::vector<std::string>{"notes.dat"});
}

TEST(ZFile, SkipsDirectoriesWithoutLookingAtTheirLocalHeaders) {
  ZipBuilder b;
  // A bad local signature on a page would end the list, so img/001.jpg can only be listed if this
  // header is never checked.
  b.addDirectory("img/").localSignature = 0;
  b.addStored("img/001.jpg", "a");
  b.addDirectory("img.png/");
  b.addStored("img/002.jpg", "b");
  EXPECT_EQ(ids(analize(b.build().bytes)),
            (std::vector<std::string>{"img/001.jpg", "img/002.jpg"}));
}

TEST(ZFile, TakesTheSizeFromTheDirectoryAndDropsEmptyEntries) {
  ZipBuilder b;
  b.addStored("empty.jpg", "");
  // Three bytes of data are stored, but the directory says zero, and the directory decides.
  b.addStored("zero-in-directory.jpg", "abc").centralSize = 0;
  // With a data descriptor the sizes follow the data, so the 8 bytes of "streamed" have to come
  // from the directory.
  b.addStored("descriptor.jpg", "streamed").dataDescriptor = true;
  const std::vector<PageEntry> pages = analize(b.build().bytes);
  ASSERT_EQ(ids(pages), std::vector<std::string>{"descriptor.jpg"});
  EXPECT_EQ(pages[0].size, 8u);
}

TEST(ZFile, PositionsPointAtTheDataPastTheLocalNameAndExtraField) {
  ZipBuilder b;
  // The data starts 30 + 23 + 9 = 62 bytes after the start of this local header. Taking the name
  // and extra lengths from the directory record would give 30 + 5 + 4 = 39, so the differing
  // lengths expose a mix-up of the two headers.
  auto& first = b.addStored("a.jpg", "first page");
  first.localName = "a-longer-local-name.jpg";
  first.localExtra = Bytes(9, 0xEE);
  first.centralExtra = Bytes(4, 0xCC);
  first.centralComment = bytesOf("comment");
  b.addStored("b.png", "second page").localExtra = Bytes(1, 0xEE);
  b.addStored("c.gif", "third page").centralExtra = Bytes(20, 0xCC);
  const Zip zip = b.build();
  const std::vector<PageEntry> pages = analize(zip.bytes);
  ASSERT_EQ(ids(pages), (std::vector<std::string>{"a.jpg", "b.png", "c.gif"}));
  const char* contents[] = {"first page", "second page", "third page"};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].id);
    EXPECT_EQ(pages[i].position, zip.dataOffsets[i]);
    const auto* data = zip.bytes.data() + pages[i].position;
    EXPECT_EQ(std::string(data, data + pages[i].size), contents[i]);
  }
}

TEST(ZFile, ReportsTheMethodOfEachEntryUnchanged) {
  const Bytes raw(5000, 'z');
  ZipBuilder b;
  b.addStored("stored.png", "PNG data");
  b.addDeflated("deflated.jpg", raw);
  // Listing does not judge the method: 99 is passed on as it stands, and it is left to whoever
  // reads the page to cope with it.
  b.add("future.webp", bytesOf("??"), 99);
  const Zip zip = b.build();
  const std::vector<PageEntry> pages = analize(zip.bytes);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].isComp, 0);
  EXPECT_EQ(pages[1].isComp, 8);
  EXPECT_EQ(pages[2].isComp, 99);

  Bytes inflated(raw.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // Position and size must cut out exactly the raw deflate stream. With a null pointer for the
  // actual size, libdeflate succeeds only if the output fills all 5000 bytes.
  const auto result =
      libdeflate_deflate_decompress(d, zip.bytes.data() + pages[1].position, pages[1].size,
                                    inflated.data(), inflated.size(), nullptr);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
  EXPECT_EQ(inflated, raw);
}

// A bad local signature is no error: the entries before it are kept and the rest dropped. Damage
// at index 2 leaves 1.jpg and 2.jpg, and damage at index 0 leaves nothing.
TEST(ZFile, ADamagedLocalHeaderEndsTheList) {
  for (std::size_t damaged : {0u, 2u, 4u}) {
    SCOPED_TRACE(damaged);
    ZipBuilder b;
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}) b.addStored(name, "x");
    b.entry(damaged).localSignature = 0x04034B51;
    const std::vector<std::string> all = {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"};
    EXPECT_EQ(ids(analize(b.build().bytes)),
              std::vector<std::string>(all.begin(), all.begin() + damaged));
  }
}

TEST(ZFile, AWrongDirectorySignatureSkipsOnlyTheFixedPartOfTheRecord) {
  // The record after a bad one is looked for right behind its 46 fixed bytes, here inside its
  // comment, not behind its variable-length parts.
  ZipBuilder b;
  // With an empty name and no extra field, the comment of this record begins right at byte 46,
  // where the next record is looked for.
  auto& bad = b.addStored("", "");
  bad.centralSignature = 0x02014B51;
  b.addStored("real.jpg", "page");
  // A copy of the real.jpg entry under another name, pointing at the same local header. That is
  // why the position expected below is the one of entry 1.
  ziptest::ZipEntry hidden = b.entry(1);
  hidden.name = "hidden.jpg";
  b.entry(0).centralComment = ZipBuilder::centralRecord(hidden, b.localOffsets()[1]);
  // The bad record uses up one of the two announced records and the hidden one the other, so
  // real.jpg is not reached.
  b.totalRecords = 2;
  const Zip zip = b.build();
  const std::vector<PageEntry> pages = analize(zip.bytes);
  ASSERT_EQ(ids(pages), std::vector<std::string>{"hidden.jpg"});
  EXPECT_EQ(pages[0].position, zip.dataOffsets[1]);
}

TEST(ZFile, RaisesEndOfDataForAnyStructureRunningPastTheEnd) {
  const auto twoPages = [](std::function<void(ZipBuilder&, const Zip&)> tweak) {
    ZipBuilder b;
    b.addStored("1.jpg", "one");
    b.addStored("2.jpg", "two");
    tweak(b, b.build());  // the first build only tells where things are
    return b.build().bytes;
  };
  struct Case {
    const char* what;
    Bytes archive;
  };
  // Each case breaks a single field. 0x80000000 has its top bit set and turns negative when read
  // as a signed 32-bit number. Cutting the directory by 3 bytes leaves 2 of the 5 bytes of the
  // name "2.jpg".
  const std::vector<Case> cases = {
      {"directory offset past the end",
       twoPages([](ZipBuilder& b, const Zip& z) { b.centralDirOffset = z.bytes.size() + 1; })},
      {"directory offset read as negative",
       twoPages([](ZipBuilder& b, const Zip&) { b.centralDirOffset = 0x80000000u; })},
      {"directory size past the end",
       twoPages([](ZipBuilder& b, const Zip& z) { b.centralDirSize = z.bytes.size(); })},
      {"more records than the directory holds",
       twoPages([](ZipBuilder& b, const Zip&) { b.totalRecords = 3; })},
      {"last name cut by the directory size",
       twoPages([](ZipBuilder& b, const Zip& z) { b.centralDirSize = z.centralSize - 3; })},
      {"local header offset past the end",
       twoPages([](ZipBuilder& b, const Zip&) { b.entry(1).localHeaderOffset = 0xFFFFFF00u; })},
      {"local header cut by the end", twoPages([](ZipBuilder& b, const Zip& z) {
         // Only 29 bytes remain from here, one fewer than the fixed part of a local header.
         b.entry(1).localHeaderOffset = static_cast<std::uint32_t>(z.bytes.size() - 29);
       })},
      {"local name cut by the end", twoPages([](ZipBuilder& b, const Zip& z) {
         // A local header in the archive comment whose name runs 200 bytes past the end.
         b.comment = bytesOf("PK\x03\x04");
         // Zeros fill the header up to offset 26, where the name length 200 and the extra length 0
         // are appended to complete its 30 bytes. Ten name bytes follow before the archive ends.
         b.comment.resize(26, 0);
         ZipBuilder::put16(b.comment, 200);
         ZipBuilder::put16(b.comment, 0);
         b.comment.resize(40, 'n');
         // The end record has 22 fixed bytes, so its comment starts here. Adding the comment does
         // not move the record, which keeps the offset from the first build valid.
         b.entry(1).localHeaderOffset = z.eocdOffset + 22;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(analize(c.archive), EndOfDataError);
  }
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

TEST(ZFile, RecordsSharingOneLocalHeaderReadItOnce) {
  // 65,535 records, one local header with a 64 KB name: listed by one read of that header.
  const crafted::Bytes zip = crafted::sharedLocalHeaderZip();
  std::size_t localBytesRead = 0;
  ZFile listing(
      [&](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
        // Counts only reads that begin inside the shared header or its name. The total expected
        // below is the length of both, so a second read of the header would show.
        if (pos < 30 + 65535) localBytesRead += n;
        std::copy_n(zip.data() + pos, n, out);
        return pos + n <= zip.size();
      },
      zip.size());
  const std::vector<PageEntry> pages = listing.analize();
  ASSERT_EQ(pages.size(), 65535u);
  EXPECT_EQ(pages.back().id, "p65534.jpg");
  EXPECT_EQ(pages.back().position, 30u + 65535u);
  EXPECT_EQ(localBytesRead, 30u + 65535u);
}

TEST(ZFile, LocalHeadersThatOverlapBeyondTheArchiveAreRefused) {
  // Header B lies inside header A's name, and each name runs to the directory: together the
  // headers claim more bytes than the archive has.
  using crafted::put16;
  using crafted::put32;
  crafted::Bytes b;
  // The signature and eleven 16-bit fields reach offset 26, and the two lengths complete the 30
  // bytes. Field 7 is the low half of the compressed size, set to one byte.
  auto local = [&](std::uint16_t nameLength) {
    put32(b, 0x04034B50);
    for (int i = 0; i < 11; ++i) put16(b, i == 5 || i == 7 ? 1 : 0);
    put16(b, nameLength);
    put16(b, 0);
  };
  // Header A claims 30 + 2000 bytes from offset 0, and header B claims 30 + 1960 from offset 30,
  // ending at 2020. Each alone fits before the directory at 2031, but together they claim 4020
  // bytes.
  local(2000);
  local(1960);
  b.resize(30 + 2000 + 1, 'x');
  const std::uint32_t dirOffset = std::uint32_t(b.size());
  for (std::uint32_t offset : {0u, 30u}) {
    put32(b, 0x02014B50);
    for (int i = 0; i < 8; ++i) put16(b, i >= 6 ? 1 : 0);
    put32(b, 1);
    put16(b, 5);
    for (int i = 0; i < 4; ++i) put16(b, 0);
    put32(b, 0);
    put32(b, offset);
    for (char c : std::string("a.jpg")) b.push_back(std::uint8_t(c));
  }
  const std::uint32_t dirSize = std::uint32_t(b.size()) - dirOffset;
  put32(b, 0x06054B50);
  put32(b, 0);
  put16(b, 2);
  put16(b, 2);
  put32(b, dirSize);
  put32(b, dirOffset);
  put16(b, 0);
  EXPECT_THROW(ZFile(b).analize(), EndOfDataError);
}

}  // namespace
}  // namespace paxu
