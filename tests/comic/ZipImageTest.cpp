#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <vector>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/ZFile.h"
#include "platform/ByteSource.h"
#include "platform/Clock.h"
#include "platform/ImageDecoder.h"
#include "platform/Tween.h"
#include "support/CraftedZip.h"
#include "support/HostileImages.h"
#include "support/InfoZip.h"
#include "support/PageImages.h"
#include "support/TestSink.h"

namespace paxu {
namespace {

using namespace pagetest;
using ziptest::ZipBuilder;

struct ZipImageTest : ::testing::Test {
  QTemporaryDir dir;
  ZipImage& zip = ZipImage::getInstance();
  int zipLoaded = 0, pageLoaded = 0;

  TestSink sink;

  void SetUp() override {
    zip.setPageSink(&sink);
    zip.addEventListener(ZipImage::ZIP_LOADED, [this](Event&) { ++zipLoaded; });
    zip.addEventListener(ZipImage::PAGE_LOADED, [this](Event&) { ++pageLoaded; });
  }
  void TearDown() override { zip.setPageSink(nullptr); }
  std::string save(const std::string& name, const ziptest::Bytes& bytes) {
    QString path = dir.filePath(QString::fromStdString(name));
    writeFile(path, bytes);
    return path.toStdString();
  }
  std::string save(const std::string& name, const ZipBuilder& b) {
    return save(name, b.build().bytes);
  }
  int shownWidth() const { return zip.bmCurrent() ? zip.bmCurrent()->bitmapData()->width() : 0; }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const PageEntry& e : zip.fileArr()) out.push_back(e.id);
    return out;
  }
};

TEST_F(ZipImageTest, PagesAreInCaseInsensitiveTextualOrder) {
  struct Case {
    std::vector<std::string> stored, order;
  };
  const Case cases[] = {
      {{"10.jpg", "2.jpg", "1.jpg"}, {"1.jpg", "10.jpg", "2.jpg"}},
      {{"B.jpg", "a.jpg"}, {"a.jpg", "B.jpg"}},
      {{"ch2/01.jpg", "ch10/01.jpg"}, {"ch10/01.jpg", "ch2/01.jpg"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    ZipBuilder b;
    for (const std::string& name : c.stored) b.addStored(name, "x");
    zip.load(save("order" + std::to_string(n++) + ".zip", b));
    EXPECT_EQ(ids(), c.order);
    EXPECT_EQ(zip.totalPage(), std::int32_t(c.order.size()));
  }
  EXPECT_EQ(zipLoaded, 3);
}

TEST_F(ZipImageTest, DeflatedJpegStoredPngAndWebpPagesDecode) {
  ZipBuilder b;
  b.addDeflated("1.jpg", jpeg(21, 10, 0x3366CC));
  b.add("2.png", png(22, 10, 0x80FF0000));
  b.add("3.webp", webp(23, 10, 0xFF00FF00));
  zip.setPrefetchEnabled(false);
  zip.load(save("mixed.cbz", b));
  ASSERT_EQ(zip.totalPage(), 3);

  zip.loadPage(2);  // WEBP: shown before loadPage returns
  EXPECT_EQ(pageLoaded, 1);
  EXPECT_EQ(shownWidth(), 23);
  EXPECT_EQ(zip.bmCurrent()->bitmapData()->getPixel32(0, 0), 0xFF00FF00u);

  zip.loadPage(0);  // JPEG: only from the event loop
  EXPECT_EQ(pageLoaded, 1);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 2; }));
  EXPECT_EQ(shownWidth(), 21);

  zip.loadPage(1);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 3; }));
  const BitmapData& p = *zip.bmCurrent()->bitmapData();
  EXPECT_EQ(p.width(), 22);
  EXPECT_TRUE(p.transparent());
  EXPECT_EQ(p.getPixel32(3, 3), 0x80FF0000u);
}

TEST_F(ZipImageTest, BadRequestsAndBadPagesAnnounceNothingAndKeepThePage) {
  ZipBuilder b;
  b.add("1.jpg", jpeg(31, 8, 0x102030));
  b.addStored("2.jpg", "this is not a JPEG");
  b.add("3.jpg", ziptest::deflateRaw(jpeg(8, 8, 0))).method = 12;  // unknown method
  b.add("4.webp", ziptest::bytesOf("RIFF....WEBPVP8 garbage"));
  zip.load(save("bad.zip", b));
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  for (int page : {1, 2, 3, 4, -1, 99}) zip.loadPage(page);
  settle();
  EXPECT_EQ(pageLoaded, 1);
  EXPECT_EQ(shownWidth(), 31);
}

TEST_F(ZipImageTest, UnlistableArchivesSayWhyAndKeepThePreviousList) {
  std::vector<std::string> failures;
  zip.addEventListener(ZipImage::ZIP_FAILED, [&](Event&) { failures.push_back(zip.failure()); });
  ZipBuilder good;
  good.addStored("a.jpg", "x");
  zip.load(save("good.zip", good));
  ASSERT_EQ(zipLoaded, 1);

  ZipBuilder pastEnd;  // the central directory runs past the end of the file
  pastEnd.addStored("b.jpg", "x");
  pastEnd.centralDirOffset = 1'000'000;
  ZipBuilder textOnly;
  textOnly.addStored("read me.txt", "hello");
  zip.load(save("past.zip", pastEnd));
  zip.load(save("empty.zip", ziptest::Bytes{}));
  zip.load(save("noend.zip", ziptest::bytesOf("no end record here")));
  zip.load(save("text.zip", textOnly));
  zip.load(dir.filePath("missing.zip").toStdString());
  zip.load(dir.path().toStdString());  // a folder
  zip.load(save("overlap.zip", crafted::sharedLocalHeaderZip(31, 10)));
  testsupport::ScratchFolder scratch;
  const ziptest::Bytes locked = testsupport::infoZip(
      scratch.path(), "locked.cbz", {{"001.jpg", jpeg(8, 8, 0x336699)}}, "-e -P pw");
  ASSERT_FALSE(locked.empty()) << "zip is missing (scripts/setup installs it)";
  zip.load(save("locked.cbz", locked));
  EXPECT_EQ(zipLoaded, 1);
  EXPECT_EQ(ids(), std::vector<std::string>{"a.jpg"});
  ASSERT_EQ(failures.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(failures.begin(), failures.begin() + 4),
            (std::vector<std::string>{"damaged or incomplete archive", "no pages in this archive",
                                      "no pages in this archive", "no pages in this archive"}));
  EXPECT_NE(failures[4].find("No such file"), std::string::npos) << failures[4];
  EXPECT_NE(failures[5].find("directory"), std::string::npos) << failures[5];
  EXPECT_EQ(failures[6], "damaged or incomplete archive");
  EXPECT_EQ(failures[7], "password-protected archives are not supported");
}

TEST_F(ZipImageTest, LargeArchivesAreListedOffTheEventThreadAndTheNewestLoadWins) {
  ZipBuilder first, second;
  first.addStored("1.jpg", "x");
  second.addStored("2.jpg", "x");
  second.addStored("3.jpg", "x");
  zip.setBackgroundListingBytes(1);
  zip.load(save("first.zip", first));
  zip.load(save("second.zip", second));
  EXPECT_EQ(zipLoaded, 0);  // not before the event loop has run
  ASSERT_TRUE(waitFor([&] { return zipLoaded > 0; }));
  settle();
  EXPECT_EQ(zipLoaded, 1);
  EXPECT_EQ(ids(), (std::vector<std::string>{"2.jpg", "3.jpg"}));
}

TEST_F(ZipImageTest, AnArchiveShrunkWhileItIsListedGivesTheEndOfDataError) {
  ZipBuilder b;
  for (int i = 0; i < 50; ++i)
    b.addStored("p" + std::to_string(i) + ".jpg", std::string(4000, 'x'));
  const QString path = QString::fromStdString(save("shrink.zip", b));
  std::string error;
  auto bytes = ByteSource::mapFile(path.toStdString(), &error);
  ASSERT_TRUE(bytes) << error;
  bool shrunk = false;
  // The directory at the end has been read; the file loses its tail before the local headers.
  ZFile listing(
      [&](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
        if (!shrunk && pos < 1000) {
          shrunk = QFile::resize(path, 1000);
        }
        return bytes->read(pos, n, out);
      },
      bytes->size());
  EXPECT_THROW(listing.analize(), EndOfDataError);
  EXPECT_TRUE(shrunk);
  // Once shrunk, the source's own listing fails the same way.
  EXPECT_THROW(ZipImage::listPages(*bytes), EndOfDataError);
}

TEST_F(ZipImageTest, APngLyingAboutItsChunksIsRefusedOnTheReadAheadAndOnRequest) {
  ZipBuilder b;
  b.add("1.png", png(30, 10, 0xFF000000));
  b.add("2.png", hostile::pngWithHugeTextChunk());
  zip.load(save("hostile.zip", b));
  zip.loadPage(0);
  settle();
  EXPECT_FALSE(zip.isPrefetching());  // the read-ahead of page 2 has ended, refused
  zip.loadPage(1);
  settle();
  EXPECT_EQ(pageLoaded, 1);
  EXPECT_EQ(shownWidth(), 30);
}

TEST_F(ZipImageTest, AnOlderDecodeCompletingLateDoesNotReplaceANewerPage) {
  ZipBuilder b;
  b.add("1.jpg", jpeg(2000, 3000, 0x808080));  // slow
  b.add("2.png", png(41, 10, 0xFF112233));     // fast
  b.add("3.webp", webp(42, 10, 0xFF445566));   // synchronous
  b.add("4.jpg", jpeg(2001, 3000, 0x808080));  // slow
  zip.setPrefetchEnabled(false);
  zip.load(save("race.zip", b));

  zip.loadPage(0);
  zip.loadPage(1);
  settle();
  EXPECT_EQ(shownWidth(), 41);
  EXPECT_EQ(pageLoaded, 1);

  zip.loadPage(3);
  zip.loadPage(2);
  EXPECT_EQ(shownWidth(), 42);
  settle();
  EXPECT_EQ(shownWidth(), 42);
  EXPECT_EQ(pageLoaded, 2);
}

TEST_F(ZipImageTest, TheNextPageIsReadAheadAndServedFromTheCache) {
  ZipBuilder b;
  for (int i = 0; i < 4; ++i) b.add("p" + std::to_string(i) + ".jpg", jpeg(50 + i, 20, 0x404040));
  b.add("p4.webp", webp(54, 20, 0xFF000000));
  zip.load(save("ahead.zip", b));
  zip.loadPage(3);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  settle();  // page 4 has been read ahead
  EXPECT_FALSE(zip.isPrefetching());
  EXPECT_EQ(zip.cachedBytes(), std::size_t(53 + 54) * 20 * 4);

  zip.loadPage(4);  // a WEBP page, read ahead or not, is there before loadPage returns
  EXPECT_EQ(pageLoaded, 2);
  EXPECT_EQ(shownWidth(), 54);
  settle();

  zip.loadPage(0);  // wraps: page 0 was read ahead after page 4, so it is there at once
  EXPECT_EQ(pageLoaded, 3);
  EXPECT_EQ(shownWidth(), 50);
  settle();
  zip.loadPage(3);  // decoded before and still in the cache
  EXPECT_EQ(pageLoaded, 4);
  EXPECT_EQ(shownWidth(), 53);

  zip.setCacheBudget(std::size_t(60) * 20 * 4);  // room for one page
  settle();
  EXPECT_LE(zip.cachedBytes(), std::size_t(60) * 20 * 4);
}

// While a camera move is on screen the next page is not read ahead: its decode would take the
// cores the move's frames need. It is once the camera rests, without another request, or
// after a while if one move follows another.
TEST_F(ZipImageTest, TheReadAheadWaitsForTheCameraToRest) {
  Clock::instance().setManual(false);
  ZipBuilder b;
  for (int i = 0; i < 3; ++i) b.add("p" + std::to_string(i) + ".jpg", jpeg(50 + i, 20, 0x404040));
  zip.load(save("moving.zip", b));
  auto move = Tween::create([](double) {}, Easing::linear, 0, 1, 30);
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  settle();
  QThread::msleep(120);
  settle();
  EXPECT_TRUE(zip.isPrefetching());
  EXPECT_EQ(zip.cachedBytes(), std::size_t(50) * 20 * 4);  // page 0 alone

  move->stop();
  ASSERT_TRUE(waitFor([&] {
    ImageDecoder::waitForWorkers();
    return !zip.isPrefetching();
  }));
  EXPECT_EQ(zip.cachedBytes(), std::size_t(50 + 51) * 20 * 4);
  zip.loadPage(1);
  EXPECT_EQ(pageLoaded, 2);  // from the cache, at once

  // Moves that never end (steps one after another) hold it back a second and a half at most.
  auto steps = Tween::create([](double) {}, Easing::linear, 0, 1, 30);
  QElapsedTimer waited;
  waited.start();
  ASSERT_TRUE(waitFor([&] {
    ImageDecoder::waitForWorkers();
    return !zip.isPrefetching();
  }));
  EXPECT_GE(waited.elapsed(), 1000);
  EXPECT_EQ(zip.cachedBytes(), std::size_t(50 + 51 + 52) * 20 * 4);
  steps->stop();
}

// However small the pages, the cache keeps the last few turned to, not every page ever shown.
TEST_F(ZipImageTest, TheCacheKeepsOnlyTheLastFewPages) {
  ZipBuilder b;
  for (int i = 0; i < 8; ++i) b.add("p" + std::to_string(i) + ".png", png(30 + i, 10, 0xFF000000));
  zip.setPrefetchEnabled(false);
  zip.load(save("few.zip", b));
  for (int i = 0; i < 8; ++i) {
    zip.loadPage(i);
    ASSERT_TRUE(waitFor([&] { return pageLoaded == i + 1; }));
  }
  std::size_t lastFour = 0;
  for (int i = 4; i < 8; ++i) lastFour += std::size_t(30 + i) * 10 * 4;
  EXPECT_EQ(zip.cachedBytes(), lastFour);
  zip.loadPage(4);  // still cached: there before loadPage returns
  EXPECT_EQ(pageLoaded, 9);
  EXPECT_EQ(shownWidth(), 34);
  zip.loadPage(3);  // gone: decoded again, from the event loop
  EXPECT_EQ(pageLoaded, 9);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 10; }));
  EXPECT_EQ(shownWidth(), 33);
}

TEST_F(ZipImageTest, ARequestForAPageBeingReadAheadTakesOverThatDecode) {
  ZipBuilder b;
  b.add("1.png", png(10, 10, 0xFF000000));
  b.add("2.jpg", jpeg(4000, 3000, 0x202020));
  zip.load(save("takeover.zip", b));
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  ASSERT_TRUE(zip.isPrefetching());
  zip.loadPage(1);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 2; }));
  EXPECT_EQ(shownWidth(), 4000);
  settle();
  EXPECT_EQ(pageLoaded, 2);
}

TEST_F(ZipImageTest, AWebtoonStripOpens) {
  ZipBuilder b;
  b.add("strip.jpg", jpeg(800, 52518, 0xFFFFFF));
  zip.load(save("strip.zip", b));
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }, 60000));
  EXPECT_EQ(zip.bmCurrent()->bitmapData()->height(), 52518);
}

TEST_F(ZipImageTest, AnArchiveTruncatedOrDeletedWhileOpenFailsOnlyTheMissingPages) {
  ZipBuilder b;
  b.add("1.png", png(61, 10, 0xFF000000));
  b.add("2.png", png(62, 10, 0xFF000000));
  ziptest::Zip z = b.build();
  std::string path = save("shrinks.zip", z.bytes);
  zip.setPrefetchEnabled(false);
  zip.load(path);
  ASSERT_EQ(zip.totalPage(), 2);

  ASSERT_TRUE(QFile::resize(QString::fromStdString(path), z.dataOffsets[1] + 10));
  zip.loadPage(1);
  settle();
  EXPECT_EQ(pageLoaded, 0);
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  EXPECT_EQ(shownWidth(), 61);

  // Listing it again now fails cleanly instead of touching the missing bytes.
  zip.analysis();
  EXPECT_EQ(zipLoaded, 1);

  ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 2; }));
}

TEST_F(ZipImageTest, StreamedPagesGoToTheImageDecoder) {
  zip.loadBytesPage(png(71, 5, 0xFF00FF00));
  EXPECT_EQ(pageLoaded, 0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  EXPECT_EQ(shownWidth(), 71);
  zip.loadBytesPage(ziptest::bytesOf("junk"));
  settle();
  EXPECT_EQ(pageLoaded, 1);
}

// Pages are decoded for the view they are shown in: reduced for a small view, again and larger
// once the view has grown (a page read ahead for the small view included), and at full size
// for a view that even a decode at half size would not fill.
TEST_F(ZipImageTest, PagesAreDecodedForTheViewTheyAreShownIn) {
  ZipBuilder b;
  for (int i = 0; i < 3; ++i) b.add("p" + std::to_string(i) + ".jpg", jpeg(2400, 1600, 0x405060));
  zip.load(save("views.zip", b));
  Settings::targetWidth = 300;  // fit 300 x 200: 1/8 is 300 wide
  Settings::targetHeight = 1000;
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  EXPECT_EQ(shownWidth(), 300);
  EXPECT_EQ(zip.bmCurrent()->bitmapData()->sourceWidth(), 2400);
  // The view grows while page 1 is read ahead for the small one (still being decoded, or already
  // in the cache at 1/8, as the workers' timing has it): either way it is not good enough now.
  Settings::targetWidth = 1000;  // 1/2
  zip.loadPage(1);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 2; }));
  settle();
  EXPECT_EQ(shownWidth(), 1200);
  EXPECT_EQ(sink.lastIndex, 1);
  // Page 0 is in the cache at 1/8: not enough now.
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 3; }));
  EXPECT_EQ(shownWidth(), 1200);
  settle();
  Settings::targetWidth = 1300;  // 1/2 would be 1200 wide, less than the fit: full size
  zip.loadPage(2);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 4; }));
  EXPECT_EQ(shownWidth(), 2400);
  EXPECT_FALSE(zip.bmCurrent()->bitmapData()->isReduced());
  settle();
  EXPECT_EQ(pageLoaded, 4);

  // The full size stays within reach of a page decoded reduced.
  DecodeResult full = zip.fullSizeDecoder(0)();
  ASSERT_TRUE(full);
  EXPECT_EQ(full.bitmap->width(), 2400);
  EXPECT_FALSE(zip.fullSizeDecoder(3));
}

// A turn from the last page, while page 0 is still being read ahead (it wraps around), takes
// that read-ahead: page 0 shows once, and then page 1 is read ahead.
TEST_F(ZipImageTest, ATurnFromTheLastPageTakesTheReadAheadOfPageZero) {
  ZipBuilder b;
  for (int i = 0; i < 3; ++i)
    b.add("p" + std::to_string(i) + ".jpg", jpeg(3000 + i, 2000, 0x202020));
  zip.load(save("wrap.zip", b));
  zip.loadPage(2);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  ASSERT_TRUE(zip.isPrefetching());
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 2; }));
  EXPECT_EQ(shownWidth(), 3000);
  EXPECT_EQ(sink.lastIndex, 0);
  settle();
  EXPECT_EQ(pageLoaded, 2);
  EXPECT_EQ(sink.delivered, 2);
  zip.loadPage(1);  // read ahead after page 0: there at once
  EXPECT_EQ(pageLoaded, 3);
  EXPECT_EQ(shownWidth(), 3001);
}

// What the sink prepares of a page read ahead runs on the worker that decoded it, once per
// read-ahead, with the page the cache then serves; a read-ahead that ends without a page (its
// image refused, or dropped while queued) still calls it once, with none.
TEST_F(ZipImageTest, TheReadAheadPreparationRunsOnceOnTheDecodingWorker) {
  struct Preparing : TestSink {
    struct Call {
      BitmapDataPtr page;
      bool onEventThread;
    };
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    std::function<void(const BitmapDataPtr&)> readAheadPreparation() override {
      return [calls = calls](const BitmapDataPtr& p) {
        calls->push_back({p, QThread::currentThread() == QCoreApplication::instance()->thread()});
      };
    }
  } preparing;
  zip.setPageSink(&preparing);
  ZipBuilder b;
  b.add("1.jpg", jpeg(40, 20, 0x404040));
  b.add("2.jpg", jpeg(41, 20, 0x404040));
  b.add("3.png", hostile::pngWithHugeTextChunk());
  b.add("4.jpg", jpeg(43, 20, 0x404040));
  zip.load(save("prepared.zip", b));
  zip.loadPage(0);
  settle();
  ASSERT_EQ(preparing.calls->size(), 1u);
  ASSERT_TRUE(preparing.calls->at(0).page);
  EXPECT_FALSE(preparing.calls->at(0).onEventThread);
  zip.loadPage(1);  // from the cache: the very bitmap prepared
  EXPECT_EQ(preparing.page.data(), preparing.calls->at(0).page);
  settle();  // page 3 is refused
  ASSERT_EQ(preparing.calls->size(), 2u);
  EXPECT_FALSE(preparing.calls->at(1).page);

  // A read-ahead dropped before a worker took it up.
  BusyWorkers workers;
  zip.loadPage(1);  // from the cache; page 3's read-ahead queues behind the busy workers
  QCoreApplication::processEvents();
  ASSERT_TRUE(zip.isPrefetching());
  zip.loadPage(2);  // drops it, and decodes the page itself
  workers.release();
  settle();
  zip.setPageSink(&sink);
  ASSERT_EQ(preparing.calls->size(), 3u);
  EXPECT_FALSE(preparing.calls->at(2).page);
}

// A turn to a page whose read-ahead is still queued behind other work does not wait for that
// work: the request returns at once and the page follows from the event loop.
TEST_F(ZipImageTest, ATurnDoesNotWaitForAReadAheadStillQueued) {
  ZipBuilder b;
  for (int i = 0; i < 3; ++i) b.add("p" + std::to_string(i) + ".jpg", jpeg(300 + i, 200, 0x303030));
  zip.load(save("queued.zip", b));
  zip.setPrefetchEnabled(false);
  zip.loadPage(0);
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 1; }));
  settle();
  zip.setPrefetchEnabled(true);
  // Both workers busy until the test lets them go (or, should the turn wait for them, until
  // their own time is up, which the test then reports).
  BusyWorkers workers;
  zip.loadPage(0);  // from the cache; page 1's read-ahead queues behind the busy workers
  EXPECT_EQ(pageLoaded, 2);
  ASSERT_TRUE(zip.isPrefetching());
  zip.loadPage(1);
  workers.release();
  EXPECT_FALSE(workers.timedOut());
  ASSERT_TRUE(waitFor([&] { return pageLoaded == 3; }));
  EXPECT_EQ(shownWidth(), 301);
  EXPECT_EQ(sink.lastIndex, 1);
  settle();
  EXPECT_EQ(pageLoaded, 3);
}

// The first page read while the reader is being built is shown only when the open asks for that
// very page and view; otherwise the open decodes what it asks for itself.
TEST_F(ZipImageTest, AnOpenShowsThePageReadEarlyOnlyWhenItIsThePageAndViewItWants) {
  const std::uint32_t colours[] = {0x2060A0, 0xA06020, 0x20A040};
  ZipBuilder b;
  for (int i = 0; i < 3; ++i) b.add("p" + std::to_string(i) + ".jpg", jpeg(2400, 1600, colours[i]));
  const std::string path = save("early.cbz", b);
  struct Case {
    int earlyPage, openPage;
    double earlyWidth, openWidth;
    bool taken;
    int shownWidth;
  } cases[] = {
      {1, 1, 300, 300, true, 300},     // as read early: 1/8
      {1, 2, 300, 300, false, 300},    // the history moved on meanwhile
      {1, 1, 300, 1000, false, 1200},  // the view grew: 1/2
      {7, 2, 300, 300, true, 300},     // a remembered page beyond the end reads the last
  };
  int opens = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.earlyPage) + " " + std::to_string(c.openWidth));
    const int takenBefore = zip.openingsReadEarly();
    zip.readAheadOpening(path, c.earlyPage, c.earlyWidth, 1000);
    Settings::targetWidth = std::uint32_t(c.openWidth);
    Settings::targetHeight = 1000;
    zip.open(path, [&](std::int32_t) { return c.openPage; });
    ASSERT_TRUE(waitFor([&] { return zipLoaded == opens + 1; }));
    ++opens;
    EXPECT_EQ(zip.openingsReadEarly() - takenBefore, c.taken ? 1 : 0);
    EXPECT_EQ(zip.openedPage(), c.openPage);
    EXPECT_EQ(sink.lastIndex, c.openPage);
    EXPECT_EQ(shownWidth(), c.shownWidth);
    const std::uint32_t px = zip.bmCurrent()->bitmapData()->getPixel(c.shownWidth / 2, 10);
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int(px >> shift & 0xFF), int(colours[c.openPage] >> shift & 0xFF), 6) << shift;
    settle();
  }
  // Read early for one file, opened another: not taken.
  const std::string other = save("other.cbz", b);
  zip.readAheadOpening(path, 0, 300, 1000);
  zip.open(other, [](std::int32_t) { return 0; });
  ASSERT_TRUE(waitFor([&] { return zipLoaded == opens + 1; }));
  EXPECT_EQ(zip.openingsReadEarly(), 2);
}

}  // namespace
}  // namespace paxu
