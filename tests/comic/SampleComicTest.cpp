// The bundled sample comic, as the directory reader sees it.
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/PageOrder.h"
#include "formats/ZFile.h"

namespace paxu {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector and no error, which is why the test asserts
// that the archive is not empty before using it.
Bytes readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Cuts the stored bytes of one entry out of the archive and undoes method 8, deflate; any other
// method is returned as stored. A failed inflate gives an empty result, which cannot equal a page
// file that has content.
Bytes contentOf(const Bytes& archive, const PageEntry& page, std::size_t inflatedSize) {
  const Bytes stored(archive.begin() + page.position, archive.begin() + page.position + page.size);
  if (page.isComp != 8) return stored;
  Bytes out(inflatedSize);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // With no pointer for the actual size, libdeflate reports success only if the stream fills the
  // buffer exactly, so a page that inflates short of the folder file's size fails too.
  const auto result = libdeflate_deflate_decompress(d, stored.data(), stored.size(), out.data(),
                                                    out.size(), nullptr);
  libdeflate_free_decompressor(d);
  return result == LIBDEFLATE_SUCCESS ? out : Bytes{};
}

TEST(SampleComic, ListsTheSamePagesAsTheFolderInReadingOrder) {
  const fs::path dir = PAXU_SAMPLE_DIR;
  const Bytes archive = readAll(dir / "sample.cbz");
  ASSERT_FALSE(archive.empty());
  std::vector<PageEntry> pages = ZFile(archive).analize();
  sortPageEntries(pages);

  std::vector<std::string> files;
  for (const auto& f : fs::directory_iterator(dir / "folder")) {
    files.push_back(f.path().filename().string());
  }
  // The directory iterator promises no order, and the loop below pairs files with pages by index.
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 12u);
  ASSERT_EQ(pages.size(), files.size());

  // The archive also holds the folder record pages/ and readme.txt, and neither is listed.
  const std::size_t end = archive.size() - 22;  // the archive has no comment
  // Without a comment the end record is the last 22 bytes, with the entry count at offset 10, low
  // byte first: 12 pages give 14.
  EXPECT_EQ(archive[end + 10] | archive[end + 11] << 8, int(pages.size()) + 2);
  const auto holds = [&](std::string_view name) {
    return std::search(archive.begin(), archive.end(), name.begin(), name.end()) != archive.end();
  };
  EXPECT_TRUE(holds("readme.txt") && holds("pages/"));

  int deflated = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].id);
    EXPECT_EQ(pages[i].id, "pages/" + files[i]);
    const Bytes file = readAll(dir / "folder" / files[i]);
    EXPECT_TRUE(contentOf(archive, pages[i], file.size()) == file);
    deflated += pages[i].isComp == 8;
  }
  // One deflated page among at least twelve means both branches of contentOf have run.
  EXPECT_EQ(deflated, 1);
  const auto hasEnding = [&](const char* ending) {
    return std::any_of(pages.begin(), pages.end(),
                       [&](const PageEntry& p) { return p.id.ends_with(ending); });
  };
  EXPECT_TRUE(hasEnding(".jpg") && hasEnding(".png") && hasEnding(".webp"));
}

}  // namespace
}  // namespace paxu
