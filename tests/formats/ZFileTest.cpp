/*
 * Checks how ZFile lists the image pages of a ZIP archive: which entries count as pages, the size,
 * method and data position reported for each, and which damage gives a short list and which an
 * exception. Most tests describe entries in a ZipBuilder, override single header fields, build the
 * bytes and pass them to analize; ids then reduces the result to names for comparison. Overrides
 * have to be set before the build that is tested, and some tests build once beforehand just to
 * learn offsets. Other archives are written field by field, made by the zip tool, or served
 * through a read callback that counts bytes or stands in for more than 4 GiB.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <functional>

#include "formats/ZFile.h"
#include "support/CraftedZip.h"
#include "support/InfoZip.h"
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

// The tweak runs after the page is added and before the build, so it can change both the entry and
// the end record. A default-constructed std::function tests false, which makes the plain call skip
// it.
Bytes onePageArchive(std::function<void(ZipBuilder&)> tweak = {}) {
  ZipBuilder b;
  b.addStored("001.jpg", "jpeg bytes");
  if (tweak) tweak(b);
  return b.build().bytes;
}

// An unusable or absent end record gives an empty list here, not an exception. The last case puts
// a second, empty end record into the comment: the one nearer the end wins, so 001.jpg is not
// listed even though its own record is intact.
TEST(ZFile, FindsTheEndRecordOnlyWhereAWholeOneFitsNearTheEnd) {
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
         // Without a comment the end record is exactly the last 22 bytes, so this overwrites the
         // first byte of its signature.
         b[b.size() - 22] = 'X';
         return b;
       }(),
       {}},
      {"record cut to 21 bytes",
       [] {
         Bytes b = onePageArchive();
         b.pop_back();
         return b;
       }(),
       {}},
      {"longest comment",
       onePageArchive([](ZipBuilder& b) { b.comment = Bytes(65535, 'c'); }),
       {"001.jpg"}},
      {"one byte beyond the longest comment",
       onePageArchive([](ZipBuilder& b) {
         // The comment length is a 16-bit field, so a record can start at most 22 + 65535 = 65557
         // bytes before the end. The extra trailer byte makes that 65558, one step out of reach.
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

// The ending needs no dot, so plain "gif" and "jpg" are listed. The txt rule needs a character in
// front: "page_txt1.jpg" contains "_txt" and is dropped, while "txt.jpg" starts with the letters
// and stays. Both rules ignore case.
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
    // Each name gets an archive of its own, so the list size, 1 or 0, answers for that name alone.
    ZipBuilder b;
    b.addStored(c.name, "data");
    EXPECT_EQ(analize(b.build().bytes).size(), c.listed ? 1u : 0u);
  }
}

// The two names disagree on purpose. 001.jpg is dropped because its local header says 001.txt;
// notes.dat is kept because its local header says 002.png, yet it is reported under its directory
// name.
TEST(ZFile, FiltersByTheLocalNameButReportsTheDirectoryName) {
  ZipBuilder b;
  b.addStored("001.jpg", "a").localName = "001.txt";
  b.addStored("notes.dat", "b").localName = "002.png";
  EXPECT_EQ(ids(analize(b.build().bytes)), std::vector<std::string>{"notes.dat"});
}

TEST(ZFile, SkipsDirectoriesWithoutLookingAtTheirLocalHeaders) {
  ZipBuilder b;
  // A bad local signature ends the list when the header is read, as ADamagedLocalHeaderEndsTheList
  // shows. That both pages after this directory are still listed proves its header was passed
  // over.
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
  // Three bytes of data are present, but the directory says 0, and that decides: the entry is
  // dropped like a truly empty one.
  b.addStored("zero-in-directory.jpg", "abc").centralSize = 0;
  b.addStored("descriptor.jpg", "streamed").dataDescriptor = true;
  const std::vector<PageEntry> pages = analize(b.build().bytes);
  ASSERT_EQ(ids(pages), std::vector<std::string>{"descriptor.jpg"});
  EXPECT_EQ(pages[0].size, 8u);
}

// The position has to come from the lengths in the local header, since the directory's may differ.
// For the first entry the data starts 30 + 23 + 9 = 62 bytes past its header; the directory's name
// of 5 and extra field of 4 would give 39 and land inside the local name.
TEST(ZFile, PositionsPointAtTheDataPastTheLocalNameAndExtraField) {
  ZipBuilder b;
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
  // Neither the unknown method 99 nor data that fits no format keeps an entry off the list; making
  // sense of the method is left to whoever reads the page.
  b.add("future.webp", bytesOf("??"), 99);
  const Zip zip = b.build();
  const std::vector<PageEntry> pages = analize(zip.bytes);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].isComp, 0);
  EXPECT_EQ(pages[1].isComp, 8);
  EXPECT_EQ(pages[2].isComp, 99);

  Bytes inflated(raw.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // With a null pointer for the output length, libdeflate succeeds only if the stream fills the
  // buffer exactly. Success therefore shows that position and size enclose the whole deflate
  // stream.
  const auto result =
      libdeflate_deflate_decompress(d, zip.bytes.data() + pages[1].position, pages[1].size,
                                    inflated.data(), inflated.size(), nullptr);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(result, LIBDEFLATE_SUCCESS);
  EXPECT_EQ(inflated, raw);
}

// The entries before the damaged header are kept and no exception is raised. With entry 2 damaged
// the list is 1.jpg and 2.jpg; with entry 0 damaged it is empty, although four sound entries
// follow.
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
  // The empty name matters: with no name or extra field, the comment begins right at byte 46 of
  // the record, where the next one is looked for.
  auto& bad = b.addStored("", "");
  bad.centralSignature = 0x02014B51;
  b.addStored("real.jpg", "page");
  // A copy of real.jpg's entry under another name, aimed at the same local header. The name tells
  // which of the two records was read, while the data position stays that of real.jpg.
  ziptest::ZipEntry hidden = b.entry(1);
  hidden.name = "hidden.jpg";
  b.entry(0).centralComment = ZipBuilder::centralRecord(hidden, b.localOffsets()[1]);
  // The bad record uses up one of the two and the hidden one the other, so the walk stops before
  // it gets to real.jpg's own record.
  b.totalRecords = 2;
  const Zip zip = b.build();
  const std::vector<PageEntry> pages = analize(zip.bytes);
  ASSERT_EQ(ids(pages), std::vector<std::string>{"hidden.jpg"});
  EXPECT_EQ(pages[0].position, zip.dataOffsets[1]);
}

// Unlike a missing end record, a structure that starts inside the archive's description but
// reaches beyond its bytes must raise an exception, so that a truncated file is not taken for a
// shorter book.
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
         // A local header has 30 fixed bytes and only 29 are left from here.
         b.entry(1).localHeaderOffset = static_cast<std::uint32_t>(z.bytes.size() - 29);
       })},
      {"local name cut by the end", twoPages([](ZipBuilder& b, const Zip& z) {
         // A local header in the archive comment whose name runs 200 bytes past the end.
         b.comment = bytesOf("PK\x03\x04");
         // put16 appends, so the header is first filled up to byte 26, where the name length
         // belongs. After the two lengths come only 10 of the 200 announced name bytes. The offset
         // from the first build still holds because the comment lies behind the end record and
         // moves nothing before it.
         b.comment.resize(26, 0);
         ZipBuilder::put16(b.comment, 200);
         ZipBuilder::put16(b.comment, 0);
         b.comment.resize(40, 'n');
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

TEST(ZFile, RecordsThatOverlapAreRefusedAsDamaged) {
  ZipBuilder inner;  // a whole entry hidden inside the data of the one before it
  {
    ZipBuilder hidden;
    hidden.addStored("b.jpg", "hidden page");
    const Zip h = hidden.build();
    // The bytes up to the central directory are a complete local header with its data, and they
    // become the contents of a.jpg.
    inner.add("a.jpg", Bytes(h.bytes.begin(), h.bytes.begin() + h.centralOffset));
    inner.addStored("c.jpg", "third");
  }
  const std::uint32_t innerAt = inner.build().dataOffsets[0];
  // The start of a.jpg's data is also the start of the hidden header, so the second record now
  // points into the first entry.
  inner.entry(1).localHeaderOffset = innerAt;
  ZipBuilder longData;  // a size that runs over the next entry's header
  longData.addStored("a.jpg", "first");
  longData.addStored("b.jpg", "second");
  // The data "first" has 5 bytes; the other 35 reach into the header of b.jpg.
  longData.entry(0).centralSize = 40;
  ZipBuilder reversed;  // two records at one header, the other in between
  reversed.addStored("a.jpg", "first");
  reversed.addStored("b.jpg", "second");
  reversed.addStored("c.jpg", "third");
  reversed.entry(0).localHeaderOffset = reversed.localOffsets()[1];
  reversed.entry(2).localHeaderOffset = reversed.localOffsets()[1];
  struct Case {
    const char* what;
    Bytes archive;
  };
  const std::vector<Case> cases{
      {"31 records at one local header", crafted::sharedLocalHeaderZip(31, 10)},
      {"65,535 records at one header with a 64 KB name", crafted::sharedLocalHeaderZip()},
      {"a header inside the data before it", inner.build().bytes},
      {"a size running over the next header", longData.build().bytes},
      {"records out of order sharing a header", reversed.build().bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counts what is asked for, including reads that are refused. Reading a 64 KB name again for
    // each of 65,535 records would come to about 4 GB, far over the limit of twice the archive
    // size checked below.
    std::uint64_t bytesRead = 0;
    ZFile listing(
        [&](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
          bytesRead += n;
          if (pos + n > c.archive.size()) return false;
          std::copy_n(c.archive.data() + pos, n, out);
          return true;
        },
        c.archive.size());
    EXPECT_THROW(listing.analize(), DamagedArchiveError);
    // Refused before a header is read twice: no more than the tail, the directory and the
    // headers once each.
    EXPECT_LE(bytesRead, 2 * c.archive.size());
  }
  // The same archives, sound: each record at its own header.
  inner.entry(1).localHeaderOffset.reset();
  longData.entry(0).centralSize.reset();
  // The hidden b.jpg is absent because it has no directory record; its header is now just data of
  // a.jpg.
  EXPECT_EQ(ids(analize(inner.build().bytes)), (std::vector<std::string>{"a.jpg", "c.jpg"}));
  EXPECT_EQ(ids(analize(longData.build().bytes)), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST(ZFile, LocalHeadersThatOverlapBeyondTheArchiveAreRefused) {
  // Header B lies inside header A's name, and each name runs to the directory: together the
  // headers claim more bytes than the archive has.
  using crafted::put16;
  using crafted::put32;
  crafted::Bytes b;
  auto local = [&](std::uint16_t nameLength) {
    put32(b, 0x04034B50);
    // Eleven 16-bit fields carry the header from byte 4 to byte 26, where the name length follows.
    // Index 7 is the low half of the compressed size, here 1.
    for (int i = 0; i < 11; ++i) put16(b, i == 5 || i == 7 ? 1 : 0);
    put16(b, nameLength);
    put16(b, 0);
  };
  // With its name, header A covers bytes 0 to 2030 and header B bytes 30 to 2020, 4020 bytes
  // between them. The resize below adds one data byte after A's name, which puts the directory at
  // 2031.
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

namespace paxu {
namespace {

using testsupport::infoZip;
using testsupport::InfoZipPage;

std::vector<InfoZipPage> infoZipPages() {
  Bytes noise(3000);
  std::uint32_t x = 12345;
  // The seed is fixed, so each run gets the same bytes, and the unsigned arithmetic wraps at 32
  // bits. The top byte is taken because the low bits of such a generator repeat after short
  // periods.
  for (auto& b : noise) b = std::uint8_t((x = x * 1103515245 + 12345) >> 24);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i % 7) + "\n";
  return {{"001.jpg", noise},             // does not compress: stored
          {"002.png", bytesOf(text)},     // compresses: deflated
          {"d/003.webp", bytesOf("tiny")},
          {"notes.txt", bytesOf(text)}};
}

TEST(ZFile, Zip64ArchivesFromInfoZipListLikeTheirClassicTwins) {
  testsupport::ScratchFolder dir;
  const auto pages = infoZipPages();
  const Bytes classic = infoZip(dir.path(), "classic.zip", pages, "");
  // The option -fz makes zip write ZIP64 fields even for small files, so the format can be tested
  // without a huge archive.
  const Bytes zip64 = infoZip(dir.path(), "zip64.zip", pages, "-fz");
  ASSERT_FALSE(classic.empty()) << "zip is missing (scripts/setup installs it)";
  ASSERT_FALSE(zip64.empty());
  const std::vector<PageEntry> a = analize(classic);
  const std::vector<PageEntry> b = analize(zip64);
  ASSERT_EQ(ids(a), (std::vector<std::string>{"001.jpg", "002.png", "d/003.webp"}));
  // Has to stop the test on a mismatch, since the loop below indexes b by the size of a.
  ASSERT_EQ(ids(b), ids(a));
  EXPECT_EQ(a[0].isComp, 0);
  EXPECT_EQ(a[1].isComp, 8);
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].id);
    EXPECT_EQ(b[i].size, a[i].size);
    EXPECT_EQ(b[i].isComp, a[i].isComp);
    // The positions differ by the ZIP64 extra fields; the data there is the same.
    EXPECT_TRUE(std::equal(classic.begin() + std::ptrdiff_t(a[i].position),
                           classic.begin() + std::ptrdiff_t(a[i].position + a[i].size),
                           zip64.begin() + std::ptrdiff_t(b[i].position)));
  }
  // The loop only shows that both listings agree. This ties them to the source, which works
  // directly on page 0 because it is stored and not deflated.
  EXPECT_EQ(Bytes(zip64.begin() + std::ptrdiff_t(b[0].position),
                  zip64.begin() + std::ptrdiff_t(b[0].position + b[0].size)),
            pages[0].bytes);
}

// An archive of more than 4 GiB, served from a few pieces: what lies between them reads as
// zeros.
struct SparseArchive {
  std::uint64_t length = 0;
  std::vector<std::pair<std::uint64_t, Bytes>> pieces;
  // The callback holds this object by pointer, so it must outlive the ZFile. Pieces changed later
  // show up in later reads.
  ZFile zfile() const {
    return ZFile(
        [this](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
          // Compared by subtraction so that a huge pos + n cannot wrap round; the first test keeps
          // length - pos from going below zero.
          if (pos > length || n > length - pos) return false;
          std::fill_n(out, n, 0);
          for (const auto& [at, bytes] : pieces) {
            // The overlap of the piece with the requested range. For a piece of 40 bytes at 100
            // and a read of 20 bytes at 90, from is 100 and to is 110: the piece's first 10 bytes
            // go to out + 10. Without overlap from is not below to, and the zeros stay.
            const std::uint64_t from = std::max(at, pos), to = std::min(at + bytes.size(), pos + n);
            if (from < to) std::copy(bytes.begin() + std::ptrdiff_t(from - at),
                                     bytes.begin() + std::ptrdiff_t(to - at), out + (from - pos));
          }
          return true;
        },
        std::size_t(length));
  }
};

void put64(Bytes& b, std::uint64_t v) {
  crafted::put32(b, std::uint32_t(v));
  crafted::put32(b, std::uint32_t(v >> 32));
}

// Comes to 30 bytes plus the name. The size fields stay zero, which does no harm because sizes are
// taken from the directory.
Bytes localHeader(const std::string& name) {
  Bytes b;
  crafted::put32(b, 0x04034B50);
  for (int i = 0; i < 11; ++i) crafted::put16(b, 0);
  crafted::put16(b, std::uint32_t(name.size()));
  crafted::put16(b, 0);
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

// A central record whose size and offset are in its ZIP64 extra field.
Bytes zip64CentralRecord(const std::string& name, std::uint64_t size, std::uint64_t offset) {
  Bytes b;
  crafted::put32(b, 0x02014B50);
  crafted::put16(b, 45);
  crafted::put16(b, 45);
  crafted::put16(b, 0);  // flags
  crafted::put16(b, 0);  // stored
  crafted::put32(b, 0);
  crafted::put32(b, 0);
  crafted::put32(b, 0xFFFFFFFF);  // compressed size: in the extra field
  crafted::put32(b, 0xFFFFFFFF);  // uncompressed size: in the extra field
  crafted::put16(b, std::uint32_t(name.size()));
  // Each block has 4 bytes of id and length before its contents: 4 + 4, 4 + 24 and 4 + 4. The
  // reader has to step over the first block by its length to find the ZIP64 one.
  crafted::put16(b, 8 + 28 + 8);  // the ZIP64 block between two of other kinds
  crafted::put16(b, 0);
  for (int i = 0; i < 4; ++i) crafted::put16(b, 0);
  crafted::put32(b, 0xFFFFFFFF);  // local header offset: in the extra field
  b.insert(b.end(), name.begin(), name.end());
  crafted::put16(b, 0x5455);  // a timestamp block first, as Info-ZIP writes one
  crafted::put16(b, 4);
  crafted::put32(b, 0);
  crafted::put16(b, 0x0001);
  crafted::put16(b, 24);
  // ZIP64 fixes the order of these values: uncompressed size, compressed size, offset. Since both
  // sizes are equal here, only a mix-up with the offset would show.
  put64(b, size);  // uncompressed
  put64(b, size);  // compressed
  put64(b, offset);
  // Eight bytes of a block of another kind after it.
  crafted::put16(b, 0x7875);
  crafted::put16(b, 4);
  crafted::put32(b, 0);
  return b;
}

TEST(ZFile, ZipsLargerThanFourGiBAreListedFromTheirZip64Records) {
  const std::uint64_t GiB = 1ull << 30;
  SparseArchive zip;
  const std::uint64_t big = 4 * GiB + 100;  // one page larger than 32 bits can say
  // 30 header bytes and a 7-letter name precede the data. Cut to 32 bits, the first size would
  // read as 100 and this offset as 137, so a listing that drops the high half fails the checks
  // below.
  const std::uint64_t second = 30 + 7 + big;
  const std::uint64_t dir = second + 30 + 7 + 10;
  Bytes central = zip64CentralRecord("big.jpg", big, 0);
  const Bytes record2 = zip64CentralRecord("two.jpg", 10, second);
  central.insert(central.end(), record2.begin(), record2.end());
  // Holds three records back to back: the ZIP64 end record of 56 bytes, its locator of 20 and the
  // classic end record of 22.
  Bytes end;
  const std::uint64_t zip64End = dir + central.size();
  crafted::put32(end, ZFile::ZIP64_EOCD_SIGNATURE);
  // The record's length without its signature and this field itself: 56 - 12 = 44.
  put64(end, 44);
  crafted::put16(end, 45);
  crafted::put16(end, 45);
  crafted::put32(end, 0);
  crafted::put32(end, 0);
  put64(end, 2);
  put64(end, 2);
  put64(end, central.size());
  put64(end, dir);
  crafted::put32(end, ZFile::ZIP64_EOCD_LOCATOR_SIGNATURE);
  crafted::put32(end, 0);
  put64(end, zip64End);
  crafted::put32(end, 1);
  crafted::put32(end, 0x06054B50);
  crafted::put32(end, 0);
  // All ones in the counts, size and offset mean that the real values are in the ZIP64 end record.
  crafted::put16(end, 0xFFFF);
  crafted::put16(end, 0xFFFF);
  crafted::put32(end, 0xFFFFFFFF);
  crafted::put32(end, 0xFFFFFFFF);
  crafted::put16(end, 0);
  zip.pieces = {{0, localHeader("big.jpg")}, {second, localHeader("two.jpg")}, {dir, central},
                {zip64End, end}};
  zip.length = zip64End + end.size();
  const std::vector<PageEntry> pages = zip.zfile().analize();
  ASSERT_EQ(ids(pages), (std::vector<std::string>{"big.jpg", "two.jpg"}));
  EXPECT_EQ(pages[0].position, 37u);
  EXPECT_EQ(pages[0].size, big);
  EXPECT_EQ(pages[1].position, second + 37);
  EXPECT_EQ(pages[1].size, 10u);

  // Without its locator the ZIP64 end record is not found: the all-ones fields stand, and
  // the directory they name is not there.
  zip.pieces.back().second[56] = 'X';
  // Byte 56 of the last piece is the first of the locator's signature. The offset 0xFFFFFFFF alone
  // would still lie inside this archive, but with a size of 0xFFFFFFFF added the directory would
  // end near 8 GiB.
  EXPECT_THROW(zip.zfile().analize(), EndOfDataError);
}

TEST(ZFile, EncryptedPagesAreRefusedAsUnsupported) {
  testsupport::ScratchFolder dir;
  const auto pages = infoZipPages();
  const Bytes locked = infoZip(dir.path(), "locked.cbz", pages, "-e -P pw");
  ASSERT_FALSE(locked.empty()) << "zip is missing (scripts/setup installs it)";
  // Caught by hand because the message is checked as well as the type. If nothing is thrown,
  // ADD_FAILURE reports it.
  try {
    analize(locked);
    ADD_FAILURE() << "an encrypted archive was listed";
  } catch (const UnsupportedArchiveError& e) {
    EXPECT_STREQ(e.what(), "password-protected archives are not supported");
  }
  // An encrypted file that is no page leaves the pages readable.
  infoZip(dir.path(), "mixed.cbz", {pages[0], pages[1]}, "");
  // The same file name in the same folder makes zip add to the archive from the call before, so
  // only notes.txt in it is encrypted.
  const Bytes mixed = infoZip(dir.path(), "mixed.cbz", {pages[3]}, "-e -P pw");
  EXPECT_EQ(ids(analize(mixed)), (std::vector<std::string>{"001.jpg", "002.png"}));
}

}  // namespace
}  // namespace paxu
