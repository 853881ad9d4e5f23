// Continuous reading on the whole reading screen: the pages as one strip at the view's width,
// scrolled by the wheel and the keys, the caption and the history following the page at the top.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>

#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/History.h"
#include "managers/PageLayers.h"
#include "managers/PageViewManager.h"
#include "managers/ReadingHistory.h"
#include "managers/StripView.h"
#include "managers/TransportController.h"
#include "panel/ControlPanelBase.h"
#include "panel/ReadingScreen.h"
#include "support/PageImages.h"
#include "support/ZipBuilder.h"

namespace paxu {
namespace {

using namespace pagetest;
using testing::ReadingScreen;
using testing::waitUntil;

// Pages of different shapes and colours: a tall strip page, a landscape one, portrait ones.
struct StripPage {
  int w, h;
  std::uint32_t colour;
};
const StripPage PAGES[] = {{100, 150, 0xFFC00000},
                           {200, 100, 0xFF00C000},
                           {100, 400, 0xFF0000C0},
                           {100, 150, 0xFFC0C000},
                           {300, 100, 0xFF00C0C0}};

struct ContinuousReadingTest : ::testing::Test {
  QTemporaryDir dir;
  ReadingScreen screen{1920, 1080, 96};
  FileManager& fm = FileManager::getInstance();
  StripView& strip = StripView::getInstance();
  TransportController& transport = TransportController::getInstance();

  std::string archive(const QString& name) {
    ziptest::ZipBuilder b;
    int k = 0;
    for (const StripPage& p : PAGES)
      b.add("p" + std::to_string(k++) + ".png", png(p.w, p.h, p.colour));
    writeFile(dir.filePath(name), b.build().bytes);
    return dir.filePath(name).toStdString();
  }
  const BitmapData& shown() const {
    return *PageViewManager::getInstance().pageLayers()->layers()[3]->bitmapData();
  }
  // The colour of the strip layer's middle column at view row y.
  std::uint32_t at(int y) const { return shown().getPixel32(shown().width() / 2, y); }
  bool drawn() {
    return waitUntil([&] { return strip.active() && strip.missingBandsInView() == 0; });
  }
  History record(const std::string& path) {
    fm.history().flush();
    auto r = fm.history().remembered("local", path);
    return r ? *r : History(-1);
  }
};

TEST_F(ContinuousReadingTest, PagesMeetAtTheViewsWidthAndTheCaptionNamesThePageAtTheTop) {
  const std::string path = archive("five.cbz");
  ASSERT_TRUE(screen.open(path));
  transport.dispatch(Command::setContinuous(true));
  ASSERT_TRUE(fm.isContinuous());
  ASSERT_TRUE(drawn());
  const StripLayout& layout = strip.layout();
  const double w = layout.viewWidth();
  EXPECT_EQ(shown().width(), int(w));
  EXPECT_DOUBLE_EQ(layout.pageHeight(0), std::round(1.5 * w));
  EXPECT_DOUBLE_EQ(layout.pageHeight(1), std::round(0.5 * w));
  EXPECT_EQ(at(10), PAGES[0].colour);

  // Down the strip by screens (the first page is longer than two): where two pages meet there
  // is no gap, and the caption follows.
  transport.dispatch(Command::scrollScreens(2));
  ASSERT_TRUE(drawn());
  const int seam = int(layout.pageTop(1) - layout.offset());
  ASSERT_GT(seam, 0);
  ASSERT_LT(seam + 1, int(layout.viewHeight()));
  EXPECT_EQ(at(seam - 1), PAGES[0].colour);
  EXPECT_EQ(at(seam), PAGES[1].colour);
  EXPECT_EQ(fm.page(), 0);
  transport.dispatch(Command::scrollBy(seam + 1));
  EXPECT_EQ(fm.page(), 1);
  EXPECT_EQ(ControlPanelBase::pageText(), "2 / 5");

  // The wheel moves by pixels, a notch 120 of them at UI scale 1; the down arrow a tenth of
  // the view.
  const double before = layout.offset(), notch = std::floor(120 * Settings::scale);
  screen.stage->wheel(900, 400, -3);
  EXPECT_DOUBLE_EQ(layout.offset(), before + notch);
  transport.transport(TransportController::NEXT_KOMA);
  EXPECT_DOUBLE_EQ(layout.offset(), before + notch + layout.viewHeight() / 10);

  // A page turn shows the top of the next page; End the bottom of the last.
  transport.transport(TransportController::NEXT_PAGE);
  EXPECT_EQ(strip.topPage(), 2);
  EXPECT_DOUBLE_EQ(layout.offset(), layout.pageTop(2));
  transport.transport(TransportController::LAST_PAGE);
  EXPECT_DOUBLE_EQ(layout.offset(), layout.maxOffset());
  ASSERT_TRUE(drawn());
  EXPECT_EQ(at(int(layout.viewHeight()) - 1), PAGES[4].colour);
  EXPECT_EQ(ControlPanelBase::pageText(), "4 / 5") << "the page at the top, not the last";
}

// The history keeps the page at the top and how far down it the view is; the comic opens there
// again, continuously, even when the default is page by page; a record without those keys (an
// older store's) opens page by page at its page.
TEST_F(ContinuousReadingTest, TheHistoryKeepsThePlaceOnTheStripAndHowTheComicWasRead) {
  const std::string a = archive("a.cbz"), b = archive("b.cbz");
  ASSERT_TRUE(screen.open(a));
  transport.dispatch(Command::setContinuous(true));
  ASSERT_TRUE(drawn());
  strip.showPage(2, 0.25);
  History r = record(a);
  EXPECT_EQ(r.view(), "continuous");
  EXPECT_EQ(r.page(), 2);
  EXPECT_DOUBLE_EQ(r.offset(), 0.25);

  ASSERT_TRUE(screen.open(b));
  EXPECT_TRUE(fm.isContinuous()) << "the choice holds for a comic not read before";
  transport.dispatch(Command::setContinuous(false));
  EXPECT_FALSE(strip.active());
  EXPECT_EQ(record(b).view(), "single");

  ASSERT_TRUE(screen.open(a));
  ASSERT_TRUE(drawn());
  EXPECT_EQ(strip.topPage(), 2);
  EXPECT_DOUBLE_EQ(strip.topShare(), 0.25);
  EXPECT_EQ(fm.page(), 2);

  // The record as an older store has it: no view, no offset.
  fm.history().flush();
  DataManager& dm = DataManager::getInstance();
  dm.connect();
  History old(0, b, "local", dir.path().toStdString() + "/", "b.cbz", 0, 3);
  dm.replaceFileData(old, ReadingHistory::find(dm.getFileDataList("local"), b), "local");
  dm.close();
  Settings::viewMode = ViewMode::Single;
  ASSERT_TRUE(screen.open(b));
  EXPECT_FALSE(fm.isContinuous());
  EXPECT_EQ(fm.page(), 3);
}

// A long comic scrolled from top to bottom: every page passes the top of the view, what the
// strip holds stays within its budget, and each frame needs only copies once the bands are made.
TEST_F(ContinuousReadingTest, ALongComicScrollsThroughWithinTheBudget) {
  ziptest::ZipBuilder builder;
  for (int k = 0; k < 60; ++k)
    builder.add("p" + std::to_string(1000 + k) + ".jpg", jpeg(800, 1200, 0x202020 + k * 0x030303));
  writeFile(dir.filePath("long.cbz"), builder.build().bytes);
  ASSERT_TRUE(screen.open(dir.filePath("long.cbz").toStdString()));
  strip.setBudget(24u * 1024 * 1024);
  transport.dispatch(Command::setContinuous(true));
  std::set<int> tops = {fm.page()};
  std::size_t most = 0;
  for (int step = 0; step < 200 && strip.layout().offset() < strip.layout().maxOffset(); ++step) {
    transport.dispatch(Command::scrollScreens(1));
    ASSERT_TRUE(drawn());
    tops.insert(fm.page());
    most = std::max(most, strip.bytesHeld());
  }
  EXPECT_DOUBLE_EQ(strip.layout().offset(), strip.layout().maxOffset());
  EXPECT_EQ(tops.size(), 60u) << "a screen is shorter than a page: each was at the top once";
  EXPECT_EQ(*tops.rbegin(), 59);
  EXPECT_LE(most, 24u * 1024 * 1024);
}

}  // namespace
}  // namespace paxu
