// Two pages side by side: what the page layer shows, how turns move through the spreads, what
// is read and fitted ahead, and the turns of pages kept with the comic.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "managers/ReadingHistory.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "panel/ControlPanelBase.h"
#include "panel/PageViewPanel.h"
#include "platform/ImageDecoder.h"
#include "platform/Stage.h"
#include "support/OtherArchives.h"
#include "support/PageArchive.h"

using namespace paxu;
using namespace paxu::testsupport;
using archivetest::tool;

namespace {

// Page i is 60 x 80 (wide ones 120 x 80) in a grey of its own: 10 * (i + 1).
std::uint32_t greyOf(int page) {
  const std::uint32_t g = 10u * std::uint32_t(page + 1);
  return (g << 16) | (g << 8) | g;
}

class SpreadViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<Stage>(1200, 800);
    Settings::stage = stage.get();
    Settings::scale = 1;
    Settings::isFullscreen = true;
    Settings::isLeftToRight = false;
    Settings::viewMode = ViewMode::Spread;
    ReadingMode::getInstance().setPageMode(true);
    panel = make<PageViewPanel>(4);
    stage->addChild(panel);
    panel->resize();
    PageViewManager::getInstance(panel.get()).setMethod(ResizeMethod::NO_FILTER_QUALITY);
    resizedId =
        view().addEventListener(PageViewManager::PAGE_RESIZED, [this](Event&) { ++resized; });
  }
  void TearDown() override {
    view().removeEventListener(PageViewManager::PAGE_RESIZED, resizedId);
    Settings::viewMode = ViewMode::Single;
  }

  void open(int pages, std::vector<int> wide = {}) {
    std::vector<Bytes> bytes;
    for (int i = 0; i < pages; ++i) {
      const bool w = std::find(wide.begin(), wide.end(), i) != wide.end();
      bytes.push_back(plainPage(w ? 120 : 60, 80, greyOf(i)));
    }
    path = dir.filePath("comic.cbz").toStdString();
    ASSERT_TRUE(writeArchive(path, bytes));
    files().loadSelectedFile(path);
    ASSERT_TRUE(waitUntil([this] { return resized >= 1 && !files().isOpening(); }));
    settle();
  }

  // Lets the read-ahead and the fits made ahead finish.
  void settle() {
    for (int round = 0; round < 20; ++round) {
      ImageDecoder::waitForWorkers();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (!ZipImage::getInstance().isPrefetching()) break;
    }
    ImageDecoder::waitForWorkers();
  }

  // Sends the command and waits until what it asked for is on screen (both pages of a spread).
  void run(const Command& c) {
    TransportController::getInstance().dispatch(c);
    ASSERT_TRUE(waitUntil([this] {
      const PageLayout& l = view().layout();
      const auto s = files().shownSpread();
      return l.first() == s.first && int(l.pages.size()) == s.count;
    }));
  }

  // The pages of the layout from left to right on the stage, as "2 1".
  std::string onStage() const {
    std::vector<ShownPage> pages = view().layout().pages;
    std::sort(pages.begin(), pages.end(),
              [](const ShownPage& a, const ShownPage& b) { return a.rect.x < b.rect.x; });
    std::string out;
    for (const auto& p : pages) out += (out.empty() ? "" : " ") + std::to_string(p.page);
    return out;
  }

  // The grey of layer 0's picture at a point of the stage.
  std::uint32_t greyAt(double x, double y) const {
    const auto& layer = panel->layers().front();
    return layer->bitmapData()->getPixel(int(x - layer->x()), int(y - layer->y()));
  }

  static FileManager& files() { return FileManager::getInstance(); }
  static PageViewManager& view() { return PageViewManager::getInstance(); }

  QTemporaryDir dir;
  std::string path;
  std::unique_ptr<Stage> stage;
  std::shared_ptr<PageViewPanel> panel;
  int resized = 0;
  ListenerId resizedId = 0;
};

TEST_F(SpreadViewTest, TurnsMoveByThePairInReadingOrder) {
  open(6);
  EXPECT_EQ(onStage(), "0") << "the cover alone";
  EXPECT_EQ(ControlPanelBase::pageText(), "1 / 6");
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  // Right to left: the first page of the pair on the right.
  EXPECT_EQ(onStage(), "2 1");
  EXPECT_EQ(files().page(), 1);
  EXPECT_EQ(ControlPanelBase::pageText(), "2\u20133 / 6");
  const PageLayout l = view().layout();
  EXPECT_EQ(l.pages[0].rect.height, 800);
  EXPECT_EQ(l.pages[0].rect.x, 600) << "the pair centred, the spine in the middle";
  EXPECT_EQ(greyAt(900, 400), greyOf(1));
  EXPECT_EQ(greyAt(300, 400), greyOf(2));
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  EXPECT_EQ(onStage(), "4 3");
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  EXPECT_EQ(onStage(), "5") << "the last page of an even count alone";
  run(Command::fromLabel(TransportController::PREV_PAGE));
  EXPECT_EQ(onStage(), "4 3");
  // The slider and a jump land on the pair of the page asked for.
  run(Command::goToPage(2));
  EXPECT_EQ(files().page(), 1);
  EXPECT_EQ(onStage(), "2 1");
  // Left to right puts the first page on the left.
  Settings::isLeftToRight = true;
  run(Command::goToPage(3));
  EXPECT_EQ(onStage(), "3 4");
  EXPECT_EQ(greyAt(300, 400), greyOf(3));
}

TEST_F(SpreadViewTest, WidePagesStandAloneAndTheShiftMovesThePairs) {
  open(8, {3});
  std::string seen;
  for (int i = 0; i < 6; ++i) {
    seen += (seen.empty() ? "" : "|") + onStage();
    run(Command::fromLabel(TransportController::NEXT_PAGE));
  }
  EXPECT_EQ(seen, "0|2 1|3|5 4|7 6|0");
  run(Command::shiftSpreads());
  EXPECT_EQ(onStage(), "1") << "shifted, the page after the cover alone";
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  EXPECT_EQ(onStage(), "2") << "shifted, page 2 has the wide page 3 after it";
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  EXPECT_EQ(onStage(), "3");
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  EXPECT_EQ(onStage(), "5 4") << "after a wide page the pairs start again";
}

// What the comic says of its pages: ComicInfo.xml's FrontCover and DoublePage marks, and the
// page sizes a PDF gives before a page is drawn.
TEST_F(SpreadViewTest, TheComicsOwnMarksPairItsPages) {
  ziptest::ZipBuilder zip;
  for (int i = 0; i < 7; ++i)
    zip.add("page" + std::to_string(i) + ".png", plainPage(60, 80, greyOf(i)));
  const std::string xml =
      "<ComicInfo><Pages><Page Image=\"1\" Type=\"FrontCover\"/>"
      "<Page Image=\"4\" DoublePage=\"true\"/></Pages></ComicInfo>";
  zip.add("ComicInfo.xml", Bytes(xml.begin(), xml.end()));
  const Bytes bytes = zip.build().bytes;
  path = dir.filePath("marked.cbz").toStdString();
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  f.close();
  files().loadSelectedFile(path);
  ASSERT_TRUE(waitUntil([this] { return resized >= 1 && !files().isOpening(); }));
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    seen += (seen.empty() ? "" : "|") + onStage();
    run(Command::fromLabel(TransportController::NEXT_PAGE));
  }
  EXPECT_EQ(seen, "0|1|3 2|4|6 5");

  const QString img2pdf = tool({"img2pdf"});
  if (img2pdf.isEmpty()) GTEST_SKIP() << "img2pdf is not installed (scripts/setup installs it)";
  QStringList names;
  for (int i = 0; i < 6; ++i) {
    QImage page(i == 3 ? 160 : 80, i == 3 ? 80 : 120, QImage::Format_RGB32);
    page.fill(QColor::fromRgb(greyOf(i)));
    names << QString("%1.png").arg(i);
    ASSERT_TRUE(page.save(dir.filePath(names.back())));
  }
  ASSERT_EQ(archivetest::run(img2pdf, QStringList(names) << "-o" << "doc.pdf", dir.path()), "");
  files().loadSelectedFile(dir.filePath("doc.pdf").toStdString());
  ASSERT_TRUE(waitUntil([this] {
    return FileManager::getFilePath() == dir.filePath("doc.pdf").toStdString() &&
           !files().isOpening();
  }));
  // Page 3 is wide before it is drawn: the pairs around it know it at once.
  EXPECT_EQ(files().spreads().spreadOf(2), (PageSpreads::Spread{1, 2}));
  EXPECT_EQ(files().spreads().spreadOf(3), (PageSpreads::Spread{3, 1}));
  EXPECT_EQ(files().spreads().spreadOf(4), (PageSpreads::Spread{4, 2}));
}

TEST_F(SpreadViewTest, TheNextPairIsReadAndFittedAheadAndTheHistoryKeepsItsFirstPage) {
  open(9);
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  settle();
  for (int turn = 0; turn < 3; ++turn) {
    const auto taken = view().fitsTakenAhead();
    const auto fits = view().fits();
    TransportController::getInstance().dispatch(Command::fromLabel(TransportController::NEXT_PAGE));
    // Both pages were decoded and fitted together ahead: the turn shows them at once.
    EXPECT_TRUE(view().layout().isSpread()) << "turn " << turn;
    EXPECT_EQ(view().fitsTakenAhead(), taken + 1) << "turn " << turn;
    EXPECT_EQ(view().fits(), fits + 1) << "turn " << turn;
    settle();
  }
  EXPECT_EQ(files().page(), 7);
  files().history().flush();
  DataManager::waitForWrites();
  EXPECT_EQ(files().history().rememberedPage("local", path), 7);
}

TEST_F(SpreadViewTest, AnimeModeStepsOnePageShownAlone) {
  open(6);
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  ReadingMode::getInstance().setPageMode(false);
  EXPECT_EQ(files().shownSpread().count, 1);
  files().loadNextPage();
  EXPECT_EQ(files().page(), 2);
  ASSERT_TRUE(waitUntil([] { return view().layout().first() == 2; }));
  EXPECT_FALSE(view().layout().isSpread());
  ReadingMode::getInstance().setPageMode(true);
}

TEST_F(SpreadViewTest, TurnsAreKeptWithTheComicAndTurnTheFit) {
  Settings::viewMode = ViewMode::Single;
  open(4);
  run(Command::turnComic(1));
  EXPECT_EQ(view().layout().pages[0].quarterTurns, 1);
  // A 60 x 80 page turned a quarter is 80 wide and 60 high, fitted to the width of 1200 x 800.
  EXPECT_EQ(panel->layers().front()->bitmapData()->width(), 1066);
  EXPECT_EQ(panel->layers().front()->bitmapData()->height(), 800);
  run(Command::fromLabel(TransportController::NEXT_PAGE));
  run(Command::turnPages(1));
  EXPECT_EQ(files().turnsOf(1), 2) << "the comic's turn and the page's own";
  EXPECT_EQ(files().turnsOf(2), 1);
  run(Command::turnPages(-1));
  run(Command::turnPages(-1));
  EXPECT_EQ(files().turnsOf(1), 0);
  files().history().flush();
  DataManager::waitForWrites();
  const std::optional<History> h = files().history().remembered("local", path);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->turns(), 1);
  EXPECT_EQ(h->pageTurns(), (History::PageTurns{{1, 3}}));
}

}  // namespace
