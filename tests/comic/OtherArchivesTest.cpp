/*
 * Checks that comics in RAR, 7z, tar and PDF form are listed, unpacked and decoded page for page,
 * with the archives made during the run by small writers or by outside tools. One group of tests
 * goes through the shared ZipImage, which raises load events and hands decoded pages to a sink;
 * the other drives ArchivePages or LibArchive directly and compares raw bytes. A page is
 * recognised by its width in the first group and by its exact content in the second. Tests that
 * need 7-Zip or img2pdf are skipped where the tool is absent.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

#include "comic/ArchivePages.h"
#include "comic/LoadingEvent.h"
#include "comic/ZipImage.h"
#include "formats/LibArchive.h"
#include "config/Settings.h"
#include "platform/ByteSource.h"
#include "support/OtherArchives.h"
#include "support/PageImages.h"
#include "support/TestSink.h"

namespace paxu {
namespace {

using namespace pagetest;
using namespace archivetest;

// The pages every archive below holds, with what is not a page beside them; each page's width
// tells which one was decoded.
struct Page {
  std::string name;
  int width;
};
// Deliberately not in sorted order, so a listing that merely kept the order of adding would fail
// against ORDER.
const std::vector<Page> PAGES = {
    {"10.jpg", 12}, {"2.jpg", 13}, {"1.jpg", 11}, {"ページ/01.png", 14}};
// Byte order of the names, not numeric order: "1.jpg" precedes "10.jpg" because '.' sorts before
// '0', "10.jpg" precedes "2.jpg" because '1' sorts before '2', and the non-ASCII folder comes
// last. The widths in this order are 11, 12, 13, 14.
const std::vector<std::string> ORDER = {"1.jpg", "10.jpg", "2.jpg", "ページ/01.png"};

// ZipImage is a singleton that outlives each test, so whatever SetUp attaches to it must be
// detached in TearDown: the listeners capture this fixture and the sink is one of its members.
struct OtherArchivesTest : ::testing::Test {
  QTemporaryDir dir;
  ZipImage& zip = ZipImage::getInstance();
  TestSink sink;
  int loaded = 0, failed = 0;
  ListenerId onLoaded = 0, onFailed = 0;

  void SetUp() override {
    zip.setPageSink(&sink);
    zip.setPrefetchEnabled(false);
    onLoaded = zip.addEventListener(ZipImage::ZIP_LOADED, [this](Event&) { ++loaded; });
    onFailed = zip.addEventListener(ZipImage::ZIP_FAILED, [this](Event&) { ++failed; });
  }
  void TearDown() override {
    zip.removeEventListener(ZipImage::ZIP_LOADED, onLoaded);
    zip.removeEventListener(ZipImage::ZIP_FAILED, onFailed);
    zip.setPageSink(nullptr);
    zip.setPrefetchEnabled(true);
  }

  // Also called again to get the expected bytes when a page is read back, so the encoders must
  // give identical output for identical arguments.
  Bytes pageBytes(const Page& p) {
    return p.name.ends_with(".png") ? png(p.width, 8, 0xFF102030) : jpeg(p.width, 8, 0x405060);
  }
  // The pages, a text file, a ComicInfo.xml and an empty folder, in "src".
  QString sourceFolder() {
    // Calling this again in the same test rewrites the same files with the same content, so
    // several archives can be made from one folder.
    const QString src = dir.filePath("src");
    for (const Page& p : PAGES)
      writeBytes(src + "/" + QString::fromStdString(p.name), pageBytes(p));
    writeBytes(src + "/notes.txt", ziptest::bytesOf("not a page"));
    writeBytes(src + "/ComicInfo.xml", ziptest::bytesOf("<ComicInfo><Title>T</Title></ComicInfo>"));
    QDir(src).mkpath("empty");
    return src;
  }
  // The pages and a text file in a RAR of our own writer's version W.
  template <class W>
  std::string rar(const QString& name) {
    // W needs add(name, bytes) and a build() that returns the finished archive.
    W w;
    for (const Page& p : PAGES) w.add(p.name, pageBytes(p));
    w.add("notes.txt", ziptest::bytesOf("not a page"));
    const QString path = dir.filePath(name);
    writeBytes(path, w.build());
    return path.toStdString();
  }
  // An archive of the source folder made by 7z or tar with these arguments.
  std::string made(const QString& name, const QString& program, QStringList args) {
    const QString src = sourceFolder();
    const QString path = dir.filePath(name);
    // The tool runs inside the source folder and packs ".", so OUT becomes a path outside that
    // folder; otherwise the archive could take itself in.
    args.replaceInStrings("OUT", path);
    const std::string error = run(program, args, src);
    // An empty string from run means success; otherwise the message appears in the test's failure.
    EXPECT_EQ(error, "");
    return path.toStdString();
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const PageEntry& e : zip.fileArr()) out.push_back(e.id);
    return out;
  }
  int widthOf(int page) {
    // Counted before the request, so that a page delivered during loadPage itself is still
    // noticed. A timeout gives -1, which is no page's width.
    const int before = sink.delivered;
    zip.loadPage(page);
    if (!waitFor([&] { return sink.delivered > before; })) return -1;
    return sink.page.data()->width();
  }
};

TEST_F(OtherArchivesTest, EachKindIsListedInPageOrderAndEveryPageDecodes) {
  const QString sz = sevenZip();
  if (sz.isEmpty()) GTEST_SKIP() << "7-Zip is not installed (scripts/setup installs it)";
  struct Case {
    std::string what, path;
  };
  const std::vector<Case> cases = {
      {"RAR 4", rar<Rar4Writer>("book4.cbr")},
      {"RAR 5", rar<Rar5Writer>("book.cbr")},
      {"solid 7z", made("solid.cb7", sz, {"a", "-ms=on", "OUT", "."})},
      {"7z of one stream per file", made("loose.cb7", sz, {"a", "-ms=off", "OUT", "."})},
      {"tar", made("book.cbt", "tar", {"cf", "OUT", "."})},
      {"gzipped tar", made("book.tar.gz", "tar", {"czf", "OUT", "."})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = loaded;
    zip.load(c.path);
    ASSERT_TRUE(waitFor([&] { return loaded > before; }));
    // An exact match, so the text file, ComicInfo.xml and the empty folder must be left out of the
    // listing.
    EXPECT_EQ(ids(), ORDER);
    // Forwards, then back: a pass that went past a page does not serve it again.
    for (int i : {0, 1, 2, 3, 1, 0}) {
      // Looks the page up by name because PAGES is in another order: i = 1 is "10.jpg", which is
      // the first element of PAGES and 12 wide.
      const auto& want = *std::find_if(PAGES.begin(), PAGES.end(),
                                       [&](const Page& p) { return p.name == ORDER[i]; });
      EXPECT_EQ(widthOf(i), want.width) << "page " << i;
    }
  }
  EXPECT_EQ(failed, 0);
}

TEST_F(OtherArchivesTest, AZipNamedAsAnotherKindOpensAsTheZipItIs) {
  ziptest::ZipBuilder b;
  b.add("a.png", png(17, 4, 0xFF000000));
  const QString path = dir.filePath("really-a-zip.cbr");
  writeBytes(path, b.build().bytes);
  zip.load(path.toStdString());
  // Checked without waiting: for a ZIP the loaded event has to come before load returns.
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(widthOf(0), 17);
}

TEST_F(OtherArchivesTest, ASolidArchiveSpillsBeyondItsMemoryBudgetAndRemovesTheFileAtClose) {
  const QString sz = sevenZip();
  if (sz.isEmpty()) GTEST_SKIP() << "7-Zip is not installed";
  const std::string path = made("solid.cb7", sz, {"a", "-ms=on", "OUT", "."});
  std::string error;
  auto bytes = ByteSource::mapFile(path, &error);
  ASSERT_TRUE(bytes) << error;
  std::string spill;
  {
    // Room in memory for about one page.
    auto pages = ArchivePages::open(bytes, 800);
    ASSERT_TRUE(pages->solid());
    pages->waitUntilUnpacked();
    const ArchivePages::Progress p = pages->progress();
    EXPECT_GT(p.spilled, 0u);
    EXPECT_LE(p.inMemory, 800u);
    // Copied out of the inner block, since the path is needed after the pages object is gone and
    // its destructor has had to remove the file.
    spill = pages->spillPath();
    ASSERT_FALSE(spill.empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(spill)));
    // Read back from memory and from the file alike, in any order.
    for (int i : {3, 0, 2, 1}) {
      Bytes out;
      std::string why;
      ASSERT_TRUE(pages->read(pages->pages()[std::size_t(i)], out, why)) << why;
      const auto& want = *std::find_if(PAGES.begin(), PAGES.end(),
                                       [&](const Page& pg) { return pg.name == ORDER[i]; });
      EXPECT_EQ(out, pageBytes(want)) << ORDER[i];
    }
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(spill)));
}

// Pages of noise, several pieces of data each, in a solid 7z: what the unpacking hands from
// one thread to another within an entry must come out whole and in place.
struct NoisyPages {
  // Page k of the listing is pages[k], because the zero-padded names sort in the order of their
  // numbers.
  std::vector<Bytes> pages;
  std::string path;
  NoisyPages(const QString& folder, const QString& sz, int count, std::size_t size) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const QString src = folder + "/noise";
    for (int i = 0; i < count; ++i) {
      // Each page is 1031 bytes longer than the one before, so a mix-up of pages shows in the
      // length as well as in the content. With a size of 204800, page 1 has 205831 bytes.
      Bytes b(size + std::size_t(i) * 1031);
      for (auto& c : b) c = std::uint8_t(rng());
      char name[16];
      std::snprintf(name, sizeof name, "%03d.jpg", i);
      writeBytes(src + "/" + name, b);
      pages.push_back(std::move(b));
    }
    path = (folder + "/noise.cb7").toStdString();
    // EXPECT, because gtest's fatal assertions cannot be used in a constructor.
    EXPECT_EQ(run(sz, {"a", "-ms=on", "-mx=1", QString::fromStdString(path), "."}, src), "");
  }
};

TEST_F(OtherArchivesTest, AnInterruptedReadGoesOnWhereItStoppedOrPassesTheRest) {
  const QString sz = sevenZip();
  if (sz.isEmpty()) GTEST_SKIP() << "7-Zip is not installed";
  const NoisyPages noisy(dir.path(), sz, 3, 300 * 1024);
  auto bytes = ByteSource::mapFile(noisy.path, nullptr);
  ASSERT_TRUE(bytes);
  const ArchiveListing listing = LibArchive::list(
      [&](std::uint64_t pos, std::size_t n, std::uint8_t* out) { return bytes->read(pos, n, out); },
      bytes->size());
  ASSERT_EQ(listing.pages.size(), 3u);
  struct Case {
    const char* what;
    int piecesBeforeStop;  // of the first page
    int againBeforeStop;   // on a second try at it (-1: none)
    bool resume;           // read the first page whole after, else go on to the second
  };
  for (const Case c : {Case{"stopped before any data, read again", 0, -1, true},
                       Case{"stopped within, read again", 2, -1, true},
                       Case{"stopped twice within, read again", 1, 1, true},
                       Case{"stopped within, the rest passed over", 2, -1, false}}) {
    SCOPED_TRACE(c.what);
    // A new pass for each case, so each starts at the front of the archive. It reads through bytes
    // by reference, which therefore has to outlive it.
    LibArchive pass(
        [&](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
          return bytes->read(pos, n, out);
        },
        bytes->size());
    const int first = int(listing.pages[0].position), second = int(listing.pages[1].position);
    Bytes out;
    int asked = 0;
    // The callback answers true once, on the call numbered piecesBeforeStop + 1. With 2 it answers
    // false, false, true, so two pieces pass before the stop; with 0 the read stops at the first
    // question.
    EXPECT_FALSE(pass.read(first, out, [&] { return asked++ == c.piecesBeforeStop; }));
    EXPECT_LT(out.size(), noisy.pages[0].size());
    if (c.againBeforeStop >= 0) {
      // The count starts afresh for the second try: with 1, one more piece passes before the next
      // stop.
      asked = 0;
      EXPECT_FALSE(pass.read(first, out, [&] { return asked++ == c.againBeforeStop; }));
    }
    if (c.resume) {
      // The same buffer goes through the stopped reads and this one, and must end up holding
      // exactly the page, with no piece lost or doubled.
      EXPECT_TRUE(pass.read(first, out));
      EXPECT_EQ(out, noisy.pages[0]);
    }
    // Reached both after a completed first page and after an abandoned one; in the latter case the
    // pass has to get past the rest of the first page by itself.
    EXPECT_TRUE(pass.read(second, out));
    EXPECT_EQ(out, noisy.pages[1]);
  }
}

TEST_F(OtherArchivesTest, ReadsOnSeveralThreadsWhileTheWorkerUnpacksGetEveryPageWhole) {
  const QString sz = sevenZip();
  if (sz.isEmpty()) GTEST_SKIP() << "7-Zip is not installed";
  const NoisyPages noisy(dir.path(), sz, 24, 200 * 1024);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The 24 pages come to about 5.2 million bytes against a budget of 614400, so two whole pages
    // fit at most and the readers must also be served from the spill file.
    auto pages = ArchivePages::open(ByteSource::mapFile(noisy.path, nullptr), 600 * 1024);
    ASSERT_TRUE(pages->solid());
    ASSERT_EQ(pages->pages().size(), noisy.pages.size());
    // Each thread jumps about in its own order, from the moment the archive is open.
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 3; ++t)
      readers.emplace_back([&, t] {
        std::vector<int> order(noisy.pages.size());
        std::iota(order.begin(), order.end(), 0);
        // The seed differs for each thread and round (0, 1, 2, then 10, 11, 12 and so on), so the
        // orders differ yet stay the same from run to run.
        std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(round * 10 + t)));
        for (int i : order) {
          Bytes out;
          std::string why;
          if (!pages->read(pages->pages()[std::size_t(i)], out, why) ||
              out != noisy.pages[std::size_t(i)])
            ++wrong;
        }
      });
    // Joined before the count is read and before pages, which the threads use by reference, is
    // destroyed at the end of the round.
    for (auto& r : readers) r.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

TEST_F(OtherArchivesTest, AnOpeningDeepInASolidArchiveSaysItWaitsAndHowFarTheUnpackingIs) {
  const QString sz = sevenZip();
  if (sz.isEmpty()) GTEST_SKIP() << "7-Zip is not installed";
  const NoisyPages noisy(dir.path(), sz, 24, 200 * 1024);
  {
    auto pages = ArchivePages::open(ByteSource::mapFile(noisy.path, nullptr));
    const PageEntry& last = pages->pages().back();
    const double at = pages->progressTo(last);
    EXPECT_GE(at, 0.0);
    EXPECT_LT(at, 1.0);
    Bytes out;
    std::string why;
    ASSERT_TRUE(pages->read(pages->pages()[10], out, why)) << why;
    EXPECT_EQ(pages->progressTo(pages->pages()[10]), 1.0);
    // Reading the page at index 10 means that entries 0 to 10 have been unpacked, 11 of 24, so
    // progress towards the last page is at least about 0.458.
    EXPECT_GE(pages->progressTo(last), 11.0 / 24);
    ASSERT_TRUE(pages->read(last, out, why)) << why;
    EXPECT_EQ(pages->progressTo(last), 1.0);
  }
  // The noise is no image: the opening fails after saying that it waits, which is what is
  // looked at here.
  int waiting = 0;
  std::vector<double> told;
  const ListenerId w = zip.addEventListener(ZipImage::PAGE_WAITING, [&](Event&) { ++waiting; });
  const ListenerId l = zip.on<LoadingEvent>(ZipImage::FILE_LOADING,
                                            [&](LoadingEvent& e) { told.push_back(e.percentage); });
  // The callback is given the page count and picks the page to open at: 23 of 24 here, the one
  // that needs the whole archive unpacked.
  zip.open(noisy.path, [](std::int32_t pages) { return pages - 1; });
  // EXPECT rather than ASSERT, so that a timeout still reaches the removals below; the listeners
  // refer to locals of this test and must not stay on the singleton.
  EXPECT_TRUE(waitFor([&] { return failed > 0 || loaded > 0; }));
  zip.removeEventListener(ZipImage::PAGE_WAITING, w);
  zip.removeEventListener(ZipImage::FILE_LOADING, l);
  // The waiting is announced once, while the percentages may come many times, as whole numbers
  // from 0 to 99.
  EXPECT_EQ(waiting, 1);
  ASSERT_FALSE(told.empty());
  for (double p : told) {
    EXPECT_GE(p, 0.0);
    EXPECT_LT(p, 100.0);
    EXPECT_EQ(p, std::floor(p));
  }
}

TEST_F(OtherArchivesTest, LeftoversOfProcessesNoLongerRunningAreRemoved) {
  const QString folder = QString::fromStdString(ArchivePages::spillFolder());
  ASSERT_FALSE(folder.isEmpty());
  // A process id that is not running: a child that has exited and been waited for.
  QProcess child;
  // The shell prints its own process id, and waitForFinished reaps it, so no process holds that id
  // when the leftovers are looked for.
  child.start("sh", {"-c", "echo $$"});
  child.waitForFinished();
  const QString pid = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
  ASSERT_FALSE(pid.isEmpty());
  const QString gone = folder + "/spill-" + pid + "-crash1";
  // Same name pattern, but with the id of this running test, so the clean-up has to tell the two
  // apart by the process id in the name.
  const QString mine = folder + "/spill-" + QString::number(::getpid()) + "-live01";
  writeBytes(gone, ziptest::bytesOf("left by a crash"));
  writeBytes(mine, ziptest::bytesOf("still in use"));
  ArchivePages::removeLeftoverSpills();
  EXPECT_FALSE(QFile::exists(gone));
  EXPECT_TRUE(QFile::exists(mine));
  // The spill folder is not the fixture's temporary one, so this file would otherwise outlast the
  // test.
  QFile::remove(mine);
}

TEST_F(OtherArchivesTest, APdfPageIsDrawnForTheViewAndAgainAtFullSizeWhenAsked) {
  const QString img2pdf = tool({"img2pdf"});
  if (img2pdf.isEmpty()) GTEST_SKIP() << "img2pdf is not installed (scripts/setup installs it)";
  // Two pages of 2480 x 3508 pixels at 300 dpi: A4.
  QImage page(2480, 3508, QImage::Format_RGB32);
  page.fill(Qt::black);
  page.save(dir.filePath("1.png"));
  page.fill(Qt::white);
  page.save(dir.filePath("2.png"));
  ASSERT_EQ(run(img2pdf, {"--imgsize", "300dpi", "1.png", "2.png", "-o", "doc.pdf"}, dir.path()),
            "");
  Settings::targetWidth = 800;
  Settings::targetHeight = 600;
  zip.load(dir.filePath("doc.pdf").toStdString());
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(zip.totalPage(), 2);
  // Drawn no larger than the fit needs: 600 high, the page's own shape, reduced from full size.
  EXPECT_EQ(widthOf(0), 424);
  BitmapDataPtr first = sink.page.data();
  EXPECT_EQ(first->height(), 600);
  EXPECT_TRUE(first->isReduced());
  // The mask drops the alpha byte. The point lies near the middle of the page, and black here
  // against white on the second page shows that the right page was drawn.
  EXPECT_EQ(first->getPixel32(200, 300) & 0xFFFFFF, 0x000000u);
  auto full = zip.fullSizeDecoder(0);
  ASSERT_TRUE(full);
  const DecodeResult r = full();
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.bitmap->width(), 2480);
  EXPECT_EQ(r.bitmap->height(), 3508);
  EXPECT_FALSE(r.bitmap->isReduced());
  // ASSERT, so that a page that never came stops the test before the sink's bitmap is read.
  ASSERT_EQ(widthOf(1), 424);
  EXPECT_EQ(sink.page.data()->getPixel32(200, 300) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace paxu
