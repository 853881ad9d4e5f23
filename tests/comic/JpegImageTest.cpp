/*
 * Lists folders of images and loads their pages through the JpegImage singleton, using files
 * written into a fresh temporary folder for each test. analyze() comes first and fills the page
 * list; loadPage() then works by index into that list. The fixture counts the events that announce
 * a listing or a loaded page. Most pages arrive later, so the tests wait for the count to change;
 * a WEBP on the desktop has arrived when loadPage() returns.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>

#include "comic/JpegImage.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "platform/DocumentStorage.h"
#include "support/PageImages.h"
#include "support/TestSink.h"

namespace paxu {
namespace {

using namespace pagetest;

struct JpegImageTest : ::testing::Test {
  QTemporaryDir dir;
  JpegImage& source = JpegImage::getInstance();
  int analyzed = 0, loaded = 0;

  TestSink sink;

  void SetUp() override {
    source.setPageSink(&sink);
    source.addEventListener(JpegImage::DIR_ANALYZED, [this](Event&) { ++analyzed; });
    source.addEventListener(JpegImage::PAGE_LOADED, [this](Event&) { ++loaded; });
  }
  // The singleton outlives the fixture, so it must let go of the sink before that member is
  // destroyed.
  void TearDown() override { source.setPageSink(nullptr); }
  std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }
  std::string uri(const QString& name) const { return DocumentStorage::uriFromPath(path(name)); }
  void make(const QString& name, const Bytes& b) { writeFile(dir.filePath(name), b); }
  // The last part of each listed path or URI, in list order. URIs stay percent-encoded, so a space
  // reads as %20 here.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const std::string& p : source.pageList()) out.push_back(p.substr(p.find_last_of('/') + 1));
    return out;
  }
  // The width of the page shown, or 0 when there is none. Tests give their pages different widths,
  // so this number tells which page arrived.
  int shownWidth() const {
    auto& bm = source.bmCurrent();
    return bm ? bm->bitmapData()->width() : 0;
  }
};

TEST_F(JpegImageTest, DesktopFolderListingAndTheStartPage) {
  // Written out of order, so the listing has to sort them itself.
  make("003.jpg", jpeg(3, 3, 0));
  make("001.PNG", png(1, 3, 0xFF000000));
  make(".cover.jpg", jpeg(9, 3, 0));
  make("notes.txt", ziptest::bytesOf("hello"));
  // A folder with an image ending, which must not be taken for a page.
  QDir(dir.path()).mkpath("sub.jpg");
  struct Case {
    QString picked;
    int page;
  };
  // An empty name picks the folder itself. A picked page becomes the start page by its place in
  // the sorted list; a file that is not a page still lists its folder and starts at 0.
  for (const Case& c :
       {Case{"", 0}, Case{"003.jpg", 1}, Case{"001.PNG", 0}, Case{"notes.txt", 0}}) {
    source.analyze(path(c.picked));
    EXPECT_EQ(names(), (std::vector<std::string>{"001.PNG", "003.jpg"})) << c.picked.toStdString();
    EXPECT_EQ(source.totalPage(), 2u);
    EXPECT_EQ(source.page(), c.page) << c.picked.toStdString();
  }
  EXPECT_EQ(source.directoryPath(), dir.path().toStdString());
  EXPECT_EQ(analyzed, 4);

  // No pages there: said so, and the list held stays.
  int failed = 0;
  source.addEventListener(JpegImage::DIR_FAILED, [&](Event&) { ++failed; });
  // The first has no folder to list; the second is a folder that exists but is empty.
  for (const char* empty : {"no such folder/x.jpg", "sub.jpg"}) {
    source.analyze(path(empty));
    EXPECT_EQ(source.failure(), "no pages in this folder");
  }
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(analyzed, 4);
  EXPECT_EQ(names(), (std::vector<std::string>{"001.PNG", "003.jpg"}));
}

TEST_F(JpegImageTest, PagesWhoseNamesAreNotUtf8AreListedAndOpen) {
  make("a.png", png(5, 3, 0xFF000000));
  // "b\xE9.png" in Latin-1: not valid UTF-8.
  const std::string latin = dir.path().toStdString() + "/b\xE9.png";
  const Bytes page = png(7, 3, 0xFF000000);
  // Opened with the raw bytes, because passing this name through a QString would not keep the byte
  // that is not UTF-8.
  FILE* f = std::fopen(latin.c_str(), "wb");
  ASSERT_TRUE(f);
  ASSERT_EQ(std::fwrite(page.data(), 1, page.size(), f), page.size());
  std::fclose(f);
  source.analyze(latin);  // picked by its own name
  ASSERT_EQ(source.totalPage(), 2u);
  // The listed path must match byte for byte, or the file could not be opened from it.
  EXPECT_EQ(source.pageList()[1], latin);
  EXPECT_EQ(source.page(), 1);
  source.loadPage(1);
  ASSERT_TRUE(waitFor([&] { return loaded == 1; }));
  EXPECT_EQ(shownWidth(), 7);
}

TEST_F(JpegImageTest, DesktopPagesWrapAndWebpIsSynchronous) {
  make("a.webp", webp(11, 2, 0xFF000000));
  make("b.png", png(12, 2, 0xFF000000));
  make("c.jpg", jpeg(13, 2, 0));
  source.analyze(path(""));
  source.loadPage(7);  // above the last page: the first
  // Checked without waiting: the WEBP is decoded within the call.
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(shownWidth(), 11);
  EXPECT_EQ(source.filePath(), path("a.webp"));
  source.loadPage(2);
  // The path already names the new page while its image is still on the way, so the two can differ
  // until PAGE_LOADED.
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(source.filePath(), path("c.jpg"));
  ASSERT_TRUE(waitFor([&] { return loaded == 2; }));
  EXPECT_EQ(shownWidth(), 13);
}

TEST_F(JpegImageTest, AFileThatVanishesAfterListingFailsQuietly) {
  make("1.png", png(21, 2, 0xFF000000));
  make("2.png", png(22, 2, 0xFF000000));
  make("3.png", ziptest::bytesOf("not a png"));
  source.analyze(path(""));
  // Removed after the listing, so the list still holds an entry with no file behind it.
  QFile::remove(dir.filePath("2.png"));
  source.loadPage(1);
  source.loadPage(2);
  // Lets outstanding reads and decodes finish first; otherwise a count of 0 could just mean that
  // it was checked too early.
  settle();
  EXPECT_EQ(loaded, 0);
  // The two failures must not block the source: a good page still loads.
  source.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return loaded == 1; }));
  EXPECT_EQ(shownWidth(), 21);
}

TEST_F(JpegImageTest, DocumentFoldersKeepUrisWithImageEndingsAndReadAsynchronously) {
  Settings::setDesktopBuild(false);
  make("b.webp", webp(31, 2, 0xFF000000));
  make("page image_png", png(32, 2, 0xFF000000));
  make(".hidden.jpg", jpeg(33, 2, 0));
  make("readme.txt", ziptest::bytesOf("x"));
  source.analyze(uri(""));
  // Unlike the desktop listing, this one keeps names that start with a dot, and the ending is
  // matched without one, so "image_png" counts.
  EXPECT_EQ(names(), (std::vector<std::string>{".hidden.jpg", "b.webp", "page%20image_png"}));
  EXPECT_EQ(source.page(), 0);

  source.loadPage(1);
  EXPECT_EQ(source.filePath(), "b.webp");  // the display name
  EXPECT_EQ(loaded, 0);                    // the WEBP waits for the read answer
  ASSERT_TRUE(waitFor([&] { return loaded == 1; }));
  EXPECT_EQ(shownWidth(), 31);

  // The URI of a single document gives a list of that one page, not of its folder.
  source.analyze(uri("page image_png"));
  EXPECT_EQ(source.totalPage(), 1u);
  source.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return loaded == 2; }));
  EXPECT_EQ(shownWidth(), 32);
  EXPECT_EQ(source.filePath(), "page image_png");
}

}  // namespace
}  // namespace paxu
