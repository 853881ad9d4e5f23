// Fitting each new page into the view: scale, size, centring, and when nothing changes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "comic/CurrentPage.h"
#include "comic/JpegImage.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "panel/PageViewPanel.h"
#include "platform/ImageDecoder.h"
#include "platform/Stage.h"
#include "support/PageImages.h"

using namespace paxu;

namespace {

class PageViewManagerTest : public ::testing::Test {
 protected:
  // A full-screen view of 1080 x 1500 (width / height = 0.72).
  void SetUp() override {
    stage = std::make_unique<Stage>(1080, 1500);
    Settings::stage = stage.get();
    Settings::scale = 1;
    Settings::isFullscreen = true;
    panel = make<PageViewPanel>(4);
    stage->addChild(panel);
    panel->resize();
    manager = &PageViewManager::getInstance(panel.get());
    manager->setMethod(ResizeMethod::NO_FILTER_QUALITY);
    manager->addEventListener(PageViewManager::PAGE_RESIZED, [this](Event&) { ++resized; });
  }

  void loadPage(int w, int h, std::uint32_t colour = 0xFF2060A0) {
    FileManager::getInstance().pageDecoded(ZipImage::getInstance(), 0,
                                           make<BitmapData>(w, h, false, colour));
  }

  const Bitmap& layer0() const { return *panel->layers()[0]; }

  std::unique_ptr<Stage> stage;
  std::shared_ptr<PageViewPanel> panel;
  PageViewManager* manager = nullptr;
  int resized = 0;
};

TEST_F(PageViewManagerTest, FitsAndCentresEachPageInTheView) {
  struct Case {
    int w, h;
    double scale;
    int bitmapW, bitmapH;
    double x, y;
  } cases[] = {
      {1200, 1700, 1500.0 / 1700, 1058, 1500, (1080 - 1200 * 1500.0 / 1700) / 2, 0},  // taller
      {1600, 1200, 0.675, 1080, 810, 0, 345},                                         // wider
      {720, 1000, 1.5, 1080, 1500, 0, 0},    // the same shape: the width rule
      {100, 100, 10.8, 1080, 1080, 0, 210},  // small pages are enlarged
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    loadPage(c.w, c.h);
    EXPECT_EQ(resized, ++n);
    EXPECT_DOUBLE_EQ(Settings::pageScale, c.scale);
    EXPECT_DOUBLE_EQ(manager->scale(), c.scale);
    ASSERT_TRUE(layer0().bitmapData());
    EXPECT_EQ(layer0().bitmapData()->width(), c.bitmapW);
    EXPECT_EQ(layer0().bitmapData()->height(), c.bitmapH);
    EXPECT_NEAR(layer0().x(), c.x, 1e-9);
    EXPECT_NEAR(layer0().y(), c.y, 1e-9);
  }
  EXPECT_NEAR(cases[0].x, 10.588, 1e-3);
}

TEST_F(PageViewManagerTest, TheFittedPictureIsThePage) {
  loadPage(1600, 1200, 0xFF2060A0);
  const BitmapData& fitted = *layer0().bitmapData();
  EXPECT_EQ(fitted.getPixel32(0, 0), 0xFF2060A0u);
  EXPECT_EQ(fitted.getPixel32(540, 405), 0xFF2060A0u);
  EXPECT_EQ(fitted.getPixel32(1079, 809), 0xFF2060A0u);
  // The page source's bitmap is only read.
  EXPECT_EQ(ZipImage::getInstance().bmCurrent()->bitmapData()->width(), 1600);
}

TEST_F(PageViewManagerTest, EveryMethodFillsTheFittedSize) {
  for (const std::string& m :
       {ResizeMethod::NO_FILTER, ResizeMethod::NO_FILTER_QUALITY, ResizeMethod::BICUBIC,
        ResizeMethod::AREA_AVERAGE, ResizeMethod::BLUR_SHARPEN}) {
    SCOPED_TRACE(m);
    manager->setMethod(m);
    loadPage(1600, 1200, 0xFF808080);
    const BitmapData& fitted = *layer0().bitmapData();
    EXPECT_EQ(fitted.width(), 1080);
    EXPECT_EQ(fitted.height(), 810);
    EXPECT_EQ(fitted.getPixel32(540, 405), 0xFF808080u);
  }
}

TEST_F(PageViewManagerTest, APageHidesTheMascot) {
  ASSERT_TRUE(panel->isZubboVisible());
  loadPage(800, 1200);
  EXPECT_FALSE(panel->isZubboVisible());
}

TEST_F(PageViewManagerTest, NoPageChangesNothing) {
  const BitmapDataPtr before = layer0().bitmapData();
  // A holder without a page: the mascot goes, nothing else happens.
  CurrentPage none;
  EXPECT_FALSE(manager->showPage(none));
  EXPECT_FALSE(panel->isZubboVisible());
  EXPECT_EQ(layer0().bitmapData(), before);
  EXPECT_EQ(resized, 0);
}

TEST_F(PageViewManagerTest, AFolderPageIsFittedLikeAnArchivePage) {
  FileManager::getInstance().pageDecoded(JpegImage::getInstance(), 0,
                                         make<BitmapData>(1600, 1200, false, 0xFF102030));
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(layer0().bitmapData()->height(), 810);
}

TEST_F(PageViewManagerTest, APageTooThinToFitKeepsThePreviousPicture) {
  loadPage(800, 1200);
  const BitmapDataPtr before = layer0().bitmapData();
  loadPage(20000, 1);  // would be less than one pixel high
  EXPECT_EQ(layer0().bitmapData(), before);
  EXPECT_EQ(resized, 1);
}

TEST_F(PageViewManagerTest, TheNextFitUsesTheNewTargetSize) {
  loadPage(1600, 1200);
  stage->setSize(1500, 1080);
  panel->resize();
  loadPage(1600, 1200);
  EXPECT_DOUBLE_EQ(Settings::pageScale, 0.9);
  EXPECT_EQ(layer0().bitmapData()->width(), 1440);
  EXPECT_EQ(layer0().bitmapData()->height(), 1080);
  EXPECT_DOUBLE_EQ(layer0().x(), 30);
}

// A page fitted ahead on a worker (the page read ahead) is shown with that fit, even when the
// turn comes while the fit is still being made; the picture is the one a fit on the spot makes.
// A fit made for another page, or for the view before a resize, is not taken.
TEST_F(PageViewManagerTest, APageFittedAheadIsShownWithThatFit) {
  auto page = [](std::uint32_t seed) {
    auto p = make<BitmapData>(1600, 1200, false, 0xFF000000);
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 1600; ++x)
        p->data()[y * 1600 + x] = 0xFF000000 | ((x * 7 + y * seed) & 0xFFFFFF);
    p->touch();
    return p;
  };
  FileManager& fm = FileManager::getInstance();
  BitmapDataPtr a = page(13), b = page(29);
  fm.pageReadAhead(ZipImage::getInstance(), 1, a);
  while (!manager->aheadFitStarted()) QThread::yieldCurrentThread();
  fm.pageDecoded(ZipImage::getInstance(), 1, a);  // most likely while the fit is still running
  EXPECT_EQ(manager->fitsTakenAhead(), 1u);
  BitmapDataPtr ahead = layer0().bitmapData();
  const BitmapDataPtr onTheSpot = ResizeMethod::fitWithMethod(
      ResizeMethod::NO_FILTER_QUALITY, *a, 0.675, 1080, 810, nullptr, DrawQuality::High);
  ASSERT_EQ(ahead->width(), onTheSpot->width());
  ASSERT_EQ(ahead->height(), onTheSpot->height());
  EXPECT_EQ(std::memcmp(ahead->data(), onTheSpot->data(), ahead->byteSize()), 0);

  // Fitted ahead for page a, but page b comes: b is fitted on the spot.
  fm.pageReadAhead(ZipImage::getInstance(), 2, a);
  fm.pageDecoded(ZipImage::getInstance(), 2, b);
  EXPECT_EQ(manager->fitsTakenAhead(), 1u);
  EXPECT_EQ(layer0().bitmapData()->getPixel32(5, 5),
            ResizeMethod::fitWithMethod(ResizeMethod::NO_FILTER_QUALITY, *b, 0.675, 1080, 810,
                                        nullptr, DrawQuality::High)
                ->getPixel32(5, 5));

  // Fitted ahead for the view before a resize: fitted again for the new one.
  BitmapDataPtr c = page(41);
  fm.pageReadAhead(ZipImage::getInstance(), 3, c);
  stage->setSize(1500, 1080);
  panel->resize();
  fm.pageDecoded(ZipImage::getInstance(), 3, c);
  EXPECT_EQ(manager->fitsTakenAhead(), 1u);
  EXPECT_EQ(layer0().bitmapData()->width(), 1440);
  ImageDecoder::waitForWorkers();
}

// A turn to a page whose fit ahead is still queued behind other work (both workers busy) does
// not wait for that work: the page is fitted on the spot, the same picture.
TEST_F(PageViewManagerTest, AFitAheadStillQueuedIsNotWaitedFor) {
  pagetest::BusyWorkers workers;
  auto a = make<BitmapData>(1600, 1200, false, 0xFF306090);
  FileManager& fm = FileManager::getInstance();
  fm.pageReadAhead(ZipImage::getInstance(), 1, a);
  QElapsedTimer waited;
  waited.start();
  fm.pageDecoded(ZipImage::getInstance(), 1, a);
  const qint64 ms = waited.elapsed();
  const bool stillBusy = !workers.timedOut();
  workers.release();
  EXPECT_TRUE(stillBusy) << "the turn waited " << ms << " ms for the busy workers";
  EXPECT_EQ(manager->fitsTakenAhead(), 0u);
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(layer0().bitmapData()->width(), 1080);
  EXPECT_EQ(layer0().bitmapData()->getPixel32(500, 400), 0xFF306090u);
  ImageDecoder::waitForWorkers();
}

// The first page, fitted on the thread that decoded it while the reader started, is shown with
// that fit when it is the page shown and the view and method are the ones it was made for.
TEST_F(PageViewManagerTest, AFirstPageFittedWhereItWasDecodedIsShownWithThatFit) {
  auto page = make<BitmapData>(1600, 1200, false, 0xFF000000);
  for (int y = 0; y < 1200; ++y)
    for (int x = 0; x < 1600; ++x) page->data()[y * 1600 + x] = 0xFF000000 | (x * 5 + y * 11);
  page->touch();
  struct Case {
    double width;
    std::string method;
    bool taken;
  } cases[] = {
      {1080, ResizeMethod::NO_FILTER_QUALITY, true},
      {1000, ResizeMethod::NO_FILTER_QUALITY, false},  // the view turned out otherwise
      {1080, ResizeMethod::NO_FILTER, false},          // fitted with another method
  };
  FileManager& fm = FileManager::getInstance();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const auto takenBefore = manager->fitsTakenAhead();
    auto fit = manager->fitWhenDecoded(c.width, 1500, c.method, "high");
    std::thread([&] { fit(page); }).join();
    fm.pageDecoded(ZipImage::getInstance(), ++n, page);
    EXPECT_EQ(manager->fitsTakenAhead() - takenBefore, c.taken ? 1u : 0u);
    const BitmapDataPtr shown = layer0().bitmapData();
    const BitmapDataPtr onTheSpot = ResizeMethod::fitWithMethod(
        ResizeMethod::NO_FILTER_QUALITY, *page, 0.675, 1080, 810, nullptr, DrawQuality::High);
    ASSERT_EQ(shown->width(), onTheSpot->width());
    ASSERT_EQ(shown->height(), onTheSpot->height());
    EXPECT_EQ(std::memcmp(shown->data(), onTheSpot->data(), shown->byteSize()), 0);
    // The next page is another one, shown afresh.
    loadPage(800, 600);
  }
  // A first page that could not be decoded leaves nothing to take.
  auto fit = manager->fitWhenDecoded(1080, 1500, ResizeMethod::NO_FILTER_QUALITY, "high");
  fit(nullptr);
  fm.pageDecoded(ZipImage::getInstance(), ++n, page);
  EXPECT_EQ(layer0().bitmapData()->width(), 1080);
}

}  // namespace
