// The reading screen as the application builds it: a page opened, shown in page mode, and
// fitted again when the stage changes shape.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "app/ComicTest.h"
#include "app/Main.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "panel/AlertPanel.h"
#include "panel/PageViewPanel.h"
#include "platform/ImageDecoder.h"
#include "platform/Screen.h"
#include "platform/SharedObject.h"
#include "platform/Stage.h"
#include "support/PageArchive.h"
#include "support/PageImages.h"

using namespace paxu;
using namespace paxu::testsupport;

namespace {

class ReadingScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::setDpi(480);
    stage = std::make_unique<Stage>(1080, 1920);
    stage->setFullScreenSize(1080, 1920);
    main = std::make_shared<Main>();
    stage->addChild(main);
    Event resize(Event::RESIZE);
    stage->dispatchEvent(resize);
    PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                    [this](Event&) { ++resized; });
  }

  PageViewPanel& view() const { return *main->mainPage()->pageViewPanel(); }
  const BitmapData& page() const { return *view().layers()[0]->bitmapData(); }

  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> main;
  int resized = 0;
};

TEST_F(ReadingScreen, ThePageViewIsTheFirstPanelAndLiesAtTheBottom) {
  ASSERT_FALSE(PanelManager::getInstance().resizeList().empty());
  EXPECT_EQ(PanelManager::getInstance().resizeList().front().get(), &view());
  EXPECT_EQ(main->mainPage()->getChildIndex(&view()), 0);
  EXPECT_TRUE(view().isZubboVisible());
  EXPECT_EQ(Settings::targetWidth, 1080u);
  EXPECT_EQ(Settings::targetHeight, 1128u);
}

TEST_F(ReadingScreen, APageIsShownInPageModeAndFittedAgainAfterRotation) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("two.cbz").toStdString();
  ASSERT_TRUE(writeArchive(path, {plainPage(400, 600, 0x336699), plainPage(400, 600, 0x993366)}));
  FileManager::getInstance().loadSelectedFile(path);
  ASSERT_TRUE(waitUntil([this] { return resized == 1; }));
  EXPECT_EQ(PageViewManager::getInstance().method(), "No Filter WithQuality");
  EXPECT_FALSE(view().isZubboVisible());
  EXPECT_TRUE(view().layers()[0]->visible());
  EXPECT_FALSE(view().layers()[1]->visible());
  EXPECT_FALSE(view().layers()[2]->visible());
  EXPECT_EQ(page().height(), 1128);
  EXPECT_EQ(page().width(), 752);

  // A rotation: the resize lays the view out for landscape and shows the same page again.
  ReadingMode::getInstance().setPageMode(false);
  stage->setSize(1920, 1080);
  ASSERT_TRUE(waitUntil([this] { return resized == 2; }));
  EXPECT_TRUE(Settings::isPageMode);
  EXPECT_EQ(FileManager::getInstance().page(), 0);
  EXPECT_EQ(page().height(), 864);
  EXPECT_EQ(page().width(), 576);
  EXPECT_DOUBLE_EQ(view().layers()[0]->x(), (1344 - 576) / 2.0);
  EXPECT_EQ(page().getPixel(288, 432), 0x336699u);
}

// A resize while the next page is read ahead (decoded, or fitted on a worker for the old view):
// the turn that follows shows that page fitted to the new view, as a fit on the spot would,
// whether the turn comes at once or after the read-ahead has settled.
TEST_F(ReadingScreen, AResizeDuringTheReadAheadShowsTheNextPageFittedToTheNewView) {
  for (bool settleFirst : {false, true}) {
    SCOPED_TRACE(settleFirst ? "after the read-ahead settled" : "at once");
    QTemporaryDir dir;
    const std::string path = dir.filePath("three.cbz").toStdString();
    ASSERT_TRUE(writeArchive(path, {plainPage(800, 1200, 0x336699), plainPage(800, 1200, 0x993366),
                                    plainPage(800, 1200, 0x669933)}));
    stage->setSize(1080, 1920);
    // The second round opens over the first round's comic, which this resize fits again: that
    // fit is not the new comic's first page.
    pagetest::settle();
    resized = 0;
    FileManager::getInstance().loadSelectedFile(path);
    ASSERT_TRUE(waitUntil([&] {
      return resized >= 1 && FileManager::getFilePath() == path && !view().isZubboVisible();
    }));
    const int before = resized;
    stage->setSize(1920, 1080);  // the current page is shown again, fitted to the new view
    ASSERT_TRUE(waitUntil([&] { return resized == before + 1; }));
    auto& fitter = PageViewManager::getInstance();
    // Settled, the next page is fitted ahead for the new view, read ahead before the resize or not.
    if (settleFirst) {
      ASSERT_TRUE(waitUntil(
          [&] { return !ZipImage::getInstance().isPrefetching() && fitter.aheadFitStarted(); }));
    }
    const std::uint64_t taken = fitter.fitsTakenAhead();
    TransportController::getInstance().dispatch(Command::fromLabel(TransportController::NEXT_PAGE));
    ASSERT_TRUE(waitUntil([&] { return resized == before + 2; }));
    if (settleFirst) {
      EXPECT_EQ(fitter.fitsTakenAhead(), taken + 1);
    }
    EXPECT_EQ(FileManager::getInstance().page(), 1);
    EXPECT_EQ(page().height(), int(Settings::targetHeight));
    EXPECT_EQ(page().width(), int(800.0 * Settings::targetHeight / 1200));
    EXPECT_EQ(page().getPixel(page().width() / 2, page().height() / 2), 0x993366u);
    ImageDecoder::waitForWorkers();
    QCoreApplication::processEvents();
    resized = 0;
  }
}

// The mascot stands for "nothing open": it goes the moment a file starts opening (from the
// history, a picker or a drop, as from the command line), not when its first page arrives,
// and comes back when that open fails with nothing else open.
TEST_F(ReadingScreen, TheMascotGoesWhenAFileStartsOpeningAndComesBackIfItFails) {
  QTemporaryDir dir;
  const std::string bad = dir.filePath("bad.cbz").toStdString();
  {
    QFile f(QString::fromStdString(bad));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("not an archive at all") > 0);
  }
  ASSERT_TRUE(view().isZubboVisible());
  TransportController::getInstance().dispatch(Command::openPath(bad));  // fails at once
  EXPECT_TRUE(view().isZubboVisible());

  const std::string path = dir.filePath("one.cbz").toStdString();
  ASSERT_TRUE(writeArchive(path, {plainPage(400, 600, 0x336699)}));
  TransportController::getInstance().dispatch(Command::openPath(path));
  EXPECT_EQ(resized, 0);
  EXPECT_FALSE(view().isZubboVisible());
  ASSERT_TRUE(waitUntil([this] { return resized == 1; }));
  EXPECT_FALSE(view().isZubboVisible());
  // With a comic open, a failed open leaves its page, without the mascot.
  TransportController::getInstance().dispatch(Command::openPath(bad));
  EXPECT_FALSE(view().isZubboVisible());
}

// A full disk while reading: the page still turns, the reader is told once, the file keeps
// the last place that reached it; a file that cannot be opened is named over the page.
TEST_F(ReadingScreen, FailuresAreToldOnScreenAndReadingGoesOn) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("three.cbz").toStdString();
  ASSERT_TRUE(writeArchive(path, {plainPage(400, 600, 0x336699), plainPage(400, 600, 0x993366),
                                  plainPage(400, 600, 0x669933)}));
  FileManager& fm = FileManager::getInstance();
  fm.loadSelectedFile(path);
  ASSERT_TRUE(waitUntil([this] { return resized == 1; }));
  DataManager::waitForWrites();
  int attempts = 0;
  SharedObject::setWriter([&](const QString&, const QByteArray&, SharedObject::WriteError& e) {
    ++attempts;
    e.code = ENOSPC;
    return false;
  });
  auto alertLines = [this] {
    std::vector<std::string> lines;
    for (int i = 0; i < main->mainPage()->numChildren(); ++i)
      if (auto* a = dynamic_cast<AlertPanel*>(main->mainPage()->getChildAt(i).get()))
        lines.push_back(a->message());
    return lines;
  };
  fm.loadNextPage();
  fm.loadNextPage();
  ASSERT_TRUE(waitUntil([&] { return !alertLines().empty(); }));
  DataManager::waitForWrites();
  QCoreApplication::processEvents();
  EXPECT_EQ(alertLines(), std::vector<std::string>{"could not save your place: disk full"});
  EXPECT_EQ(fm.page(), 2);
  EXPECT_GE(attempts, 1);
  SharedObject::setWriter(nullptr);

  const std::string bad = dir.filePath("bad.cbz").toStdString();
  ASSERT_TRUE(writeArchive(bad, {}));
  fm.loadSelectedFile(bad);
  EXPECT_EQ(alertLines(), std::vector<std::string>{"bad.cbz: no pages in this archive"});
  EXPECT_EQ(fm.getFilePath(), path);
}

}  // namespace
