// The road of a page from its source to the screen: one announcement per page and sender, and
// no fit or detection made twice for the page already shown.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "formats/KomaRefined.h"
#include "formats/ResizeMethod.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "panel/PageViewPanel.h"
#include "platform/ImageDecoder.h"
#include "platform/Stage.h"
#include "support/PageArchive.h"

using namespace paxu;
using namespace paxu::testsupport;

namespace {

struct Counts {
  int sourcePages = 0, filePages = 0, fileLoaded = 0, resized = 0, completed = 0;
};

class PagePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<Stage>(600, 800);
    Settings::stage = stage.get();
    Settings::scale = 1;
    Settings::isFullscreen = true;
    ReadingMode::getInstance().setPageMode(true);
    Settings::HEIGHT_ANALYSIS = 400;
    panel = make<PageViewPanel>(4);
    stage->addChild(panel);
    panel->resize();
    PageViewManager::getInstance(panel.get()).setMethod(ResizeMethod::NO_FILTER_QUALITY);
    listen(ZipImage::getInstance(), ZipImage::PAGE_LOADED, n.sourcePages);
    listen(files(), FileManager::PAGE_LOADED, n.filePages);
    listen(files(), FileManager::FILE_LOADED, n.fileLoaded);
    listen(view(), PageViewManager::PAGE_RESIZED, n.resized);
    listen(KomaAnimation::getInstance(), KomaAnimation::PAGE_COMPLETED, n.completed);
  }

  void TearDown() override {
    for (auto& [source, type, id] : listeners) source->removeEventListener(type, id);
  }

  void listen(EventDispatcher& source, const char* type, int& counter) {
    listeners.push_back(
        {&source, type, source.addEventListener(type, [&counter](Event&) { ++counter; })});
  }

  void openArchive() {
    std::vector<Bytes> pages;
    for (std::uint32_t c : {0x103050u, 0x205030u, 0x502010u}) pages.push_back(plainPage(60, 80, c));
    const std::string path = dir.filePath("comic.cbz").toStdString();
    ASSERT_TRUE(writeArchive(path, pages));
    files().loadSelectedFile(path);
    ASSERT_TRUE(waitUntil([this] { return n.resized == 1; }));
  }

  // Runs the command and waits until the page it asked for has been shown, or the page on
  // screen handed to anime mode.
  void run(const std::string& label) {
    const int resized = n.resized, completed = n.completed;
    TransportController::getInstance().transport(label);
    ASSERT_TRUE(waitUntil([&] { return n.resized > resized || n.completed > completed; })) << label;
  }

  static FileManager& files() { return FileManager::getInstance(); }
  static PageViewManager& view() { return PageViewManager::getInstance(); }
  static PagePipeline& pipeline() { return PagePipeline::getInstance(); }

  QTemporaryDir dir;
  std::unique_ptr<Stage> stage;
  std::shared_ptr<PageViewPanel> panel;
  Counts n;
  std::vector<std::tuple<EventDispatcher*, const char*, ListenerId>> listeners;
};

TEST_F(PagePipelineTest, EachSenderAnnouncesAPageOnce) {
  openArchive();
  // The first page of an archive: "fileLoaded" stands for the file manager's "pageLoaded".
  EXPECT_EQ(n.sourcePages, 1);
  EXPECT_EQ(n.fileLoaded, 1);
  EXPECT_EQ(n.filePages, 0);
  EXPECT_EQ(n.resized, 1);
  for (int turn = 1; turn <= 2; ++turn) {
    run("＞＞");
    EXPECT_EQ(n.sourcePages, 1 + turn);
    EXPECT_EQ(n.filePages, turn);
    EXPECT_EQ(n.resized, 1 + turn);
  }
  EXPECT_EQ(files().currentPage().index(), 2);
  EXPECT_EQ(n.completed, 0) << "page mode hands nothing to the animation";
}

TEST_F(PagePipelineTest, ThePageOnScreenIsNeitherRefittedNorDetectedAgain) {
  openArchive();
  const auto fits = view().fits();
  const auto detections = pipeline().detections();
  // A panel step from the whole page takes the page on screen as it is shown, without asking
  // its source for it again, and analyses it: once.
  const Counts opened = n;
  run("｜＞");
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_EQ(view().fits(), fits);
  EXPECT_EQ(pipeline().detections(), detections + 1);
  EXPECT_EQ(n.completed, 1);
  EXPECT_EQ(n.sourcePages, opened.sourcePages);
  EXPECT_EQ(n.resized, opened.resized);
  EXPECT_GE(KomaAnimation::getInstance().komaSeqLength(), 1u);
  // Back to the whole page, then into anime mode again on the same page.
  run("＞＞");
  EXPECT_TRUE(Settings::isPageMode);
  run("｜＞");
  EXPECT_EQ(view().fits(), fits);
  EXPECT_EQ(pipeline().detections(), detections + 1);
  EXPECT_EQ(n.completed, 2);
  EXPECT_EQ(files().currentPage().index(), 0);
}

// The page on screen no longer fits the view (the view changed, the page was not shown again):
// a panel step into it loads it again and fits it to the view, rather than take the old fit.
TEST_F(PagePipelineTest, AStepIntoAPageFittedForAnotherViewLoadsItAgain) {
  openArchive();
  const auto fits = view().fits();
  const int sourcePages = n.sourcePages;
  stage->setSize(800, 600);
  panel->resize();
  run("｜＞");
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_EQ(n.sourcePages, sourcePages + 1);
  EXPECT_EQ(view().fits(), fits + 1);
  EXPECT_EQ(n.completed, 1);
  EXPECT_EQ(panel->layers()[0]->bitmapData()->height(), int(Settings::targetHeight));
}

TEST_F(PagePipelineTest, AnotherFitDropsTheDetectionsOfTheOldOne) {
  openArchive();
  run("｜＞");
  const auto fits = view().fits();
  const auto detections = pipeline().detections();
  stage->setSize(800, 600);
  panel->resize();
  ReadingMode::getInstance().setPageMode(false);
  const int before = n.resized;
  files().loadCurrentPage();
  ASSERT_TRUE(waitUntil([&] { return n.resized > before; }));
  EXPECT_EQ(view().fits(), fits + 1);
  EXPECT_EQ(pipeline().detections(), detections + 1);
}

// The detector setting: detectPanels uses the chosen detector, and a page detected with one is
// not served from the cache when the other is chosen (the key D's command).
TEST_F(PagePipelineTest, TheDetectorSettingChoosesTheDetector) {
  QFile f(PAXU_FIXTURES "/hard/01-slanted.png");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  auto page = ImageDecoder::decodeImage(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                        std::size_t(b.size()))
                  .bitmap;
  ASSERT_TRUE(page);
  auto rects = [](const KomaLinkedList& list) {
    std::vector<Rectangle> out;
    for (auto it = list.iterator(); it->hasNext();) out.push_back(it->next()->rect);
    return out;
  };
  const KomaOptions options{Settings::screenSize, Settings::isLandscape};
  auto reduced = AnalysisImage::reduce(*page, Settings::HEIGHT_ANALYSIS);
  const auto refined = rects(KomaRefined::analyze(*reduced.bitmap, options).komaDataArr);
  AnalysisImage::toBlackAndWhite(*reduced.bitmap);
  const auto exact =
      rects(Koma::analyzeSobel(*reduced.bitmap, *reduced.bitmap, options).komaDataArr);
  ASSERT_NE(refined, exact);
  ASSERT_EQ(Settings::panelDetector, "exact");
  EXPECT_EQ(rects(PagePipeline::detectPanels(*page).panels), exact);
  Settings::panelDetector = "refined";
  EXPECT_EQ(rects(PagePipeline::detectPanels(*page).panels), refined);
  Settings::panelDetector = "exact";

  openArchive();
  run("｜＞");
  const auto detections = pipeline().detections();
  TransportController::getInstance().dispatch(Command::toggleDetector());
  EXPECT_EQ(Settings::panelDetector, "refined");
  ASSERT_TRUE(waitUntil([&] { return pipeline().detections() == detections + 1; }));
  EXPECT_FALSE(Settings::isPageMode) << "anime mode goes on with the new list";
  auto& store = DataManager::getInstance();
  store.connect();
  EXPECT_EQ(store.getDetector(), "refined");
  store.close();
}

}  // namespace
