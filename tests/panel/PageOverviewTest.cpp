// The page overview: where each key moves the selection, in both reading directions and at the
// edges of the grid; and on the reading screen, opening it, moving, opening a page, closing it,
// and the thumbnails it shows being those of their pages.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "ReadingScreen.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/PageThumbnails.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "panel/OverviewGrid.h"
#include "panel/PageOverviewPanel.h"
#include "platform/Bitmap.h"
#include "platform/Event.h"

namespace paxu {
namespace {

using M = OverviewGrid::Move;
using testing::PageFolder;
using testing::ReadingScreen;
using testing::waitUntil;

TEST(OverviewGrid, KeysMoveTheSelectionAndStopAtTheEdges) {
  // 23 pages in rows of 5, two rows a screen: the last row holds 20, 21 and 22.
  const struct {
    bool rtl;
    int from;
    M move;
    int to;
  } cases[] = {
      // Across: the next page is to the right left to right, to the left right to left.
      {false, 7, M::Right, 8},
      {false, 7, M::Left, 6},
      {true, 7, M::Left, 8},
      {true, 7, M::Right, 6},
      // Across the end of a row goes on in the next one, and stops at either end.
      {false, 4, M::Right, 5},
      {true, 4, M::Left, 5},
      {false, 0, M::Left, 0},
      {true, 0, M::Right, 0},
      {false, 22, M::Right, 22},
      {true, 22, M::Left, 22},
      // Up and down keep the column; the first and last rows stop there.
      {false, 7, M::Up, 2},
      {true, 7, M::Down, 12},
      {false, 3, M::Up, 3},
      {true, 21, M::Down, 21},
      // Down onto the shorter last row from a column it lacks lands on its last page.
      {false, 19, M::Down, 22},
      {true, 18, M::Down, 22},
      {false, 16, M::Down, 21},
      // A screen up and down: two rows, never past the first or last row.
      {false, 12, M::PageDown, 22},
      {true, 11, M::PageDown, 21},
      {false, 2, M::PageDown, 12},
      {false, 12, M::PageUp, 2},
      {true, 6, M::PageUp, 1},
      {false, 1, M::PageUp, 1},
      {true, 20, M::PageDown, 20},
      {false, 13, M::First, 0},
      {true, 13, M::Last, 22},
  };
  for (const auto& c : cases) {
    const OverviewGrid grid(23, 5, 2, c.rtl);
    EXPECT_EQ(grid.moved(c.from, c.move), c.to)
        << (c.rtl ? "rtl" : "ltr") << " from " << c.from << " move " << int(c.move);
  }
  // A comic of one page, and one with no page yet.
  for (M m : {M::Left, M::Right, M::Up, M::Down, M::PageUp, M::PageDown, M::Last}) {
    EXPECT_EQ(OverviewGrid(1, 5, 2, false).moved(0, m), 0);
    EXPECT_EQ(OverviewGrid(0, 5, 2, true).moved(0, m), 0);
  }
}

TEST(OverviewGrid, RowsRunFromTheRightInRightToLeftReadingAndScrollToTheSelection) {
  const OverviewGrid rtl(23, 5, 2, true), ltr(23, 5, 2, false);
  EXPECT_EQ(rtl.screenColumnOf(0), 4);
  EXPECT_EQ(rtl.pageAt(0, 4), 0);
  EXPECT_EQ(rtl.pageAt(4, 4), 20);
  EXPECT_EQ(rtl.pageAt(4, 0), -1);  // the short last row starts at the right
  EXPECT_EQ(ltr.pageAt(4, 0), 20);
  EXPECT_EQ(ltr.pageAt(4, 3), -1);
  // The rows shown follow the selection, no further than needed, and never past the end.
  EXPECT_EQ(ltr.scrolledTo(0, 7), 0);
  EXPECT_EQ(ltr.scrolledTo(0, 10), 1);
  EXPECT_EQ(ltr.scrolledTo(3, 2), 0);
  EXPECT_EQ(ltr.scrolledTo(9, 22), 3);
  EXPECT_EQ(ltr.maxTopRow(), 3);
}

class Overview : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = std::make_unique<ReadingScreen>(1920, 1080, 96);
    ASSERT_TRUE(screen->open(folder.path()));
    overview =
        dynamic_cast<PageOverviewPanel*>(PanelManager::getInstance().pageOverviewPanel().get());
    ASSERT_NE(overview, nullptr);
  }
  // Thumbnails still being made read the folder, which goes with the test.
  void TearDown() override {
    waitUntil([] { return PageThumbnails::getInstance().pending() == 0; });
  }
  void key(std::uint32_t code) {
    KeyboardEvent e(KeyboardEvent::KEY_DOWN, code);
    screen->stage->dispatchEvent(e);
  }
  bool pageShown(int page) {
    return waitUntil([&] { return FileManager::getInstance().page() == page; });
  }
  // The grey of a page of the folder.
  static int greyOf(int page) { return 40 + page * 8; }

  PageFolder folder{30};
  std::unique_ptr<ReadingScreen> screen;
  PageOverviewPanel* overview = nullptr;
};

TEST_F(Overview, TheKeyOpensItOnThePageShownAndEnterOpensTheSelectedPage) {
  TransportController::getInstance().dispatch(Command::goToPage(7));
  ASSERT_TRUE(pageShown(7));
  key(Keyboard::O);
  ASSERT_TRUE(overview->visible());
  EXPECT_EQ(overview->selected(), 7);
  // Right to left by default: Left is the next page, and its cell lies left of the page before.
  key(Keyboard::LEFT);
  EXPECT_EQ(overview->selected(), 8);
  key(Keyboard::DOWN);
  const int below = 8 + overview->grid().columns();
  EXPECT_EQ(overview->selected(), below);
  // The keys were the overview's: the page shown has not moved.
  EXPECT_EQ(FileManager::getInstance().page(), 7);
  key(Keyboard::ENTER);
  EXPECT_FALSE(overview->visible());
  EXPECT_TRUE(pageShown(below));

  // Escape closes it without a turn, and the O key too.
  key(Keyboard::O);
  ASSERT_TRUE(overview->visible());
  key(Keyboard::ESCAPE);
  EXPECT_FALSE(overview->visible());
  key(Keyboard::O);
  key(Keyboard::O);
  EXPECT_FALSE(overview->visible());
  EXPECT_EQ(FileManager::getInstance().page(), below);
}

TEST_F(Overview, EveryThumbnailOnScreenIsItsOwnPageAndAClickOpensIt) {
  key(Keyboard::O);
  ASSERT_TRUE(overview->visible());
  ASSERT_TRUE(waitUntil([&] { return overview->visibleMissing() == 0; }));
  const auto pages = overview->visiblePages();
  ASSERT_GE(pages.size(), 8u);
  for (int p : pages) {
    const BitmapDataPtr thumb = PageThumbnails::getInstance().thumbnail(p);
    ASSERT_TRUE(thumb) << p;
    EXPECT_NEAR(int((thumb->getPixel(thumb->width() / 2, thumb->height() / 2) >> 8) & 0xFF),
                greyOf(p), 2)
        << p;
  }
  // Right to left: page 1 lies left of page 0 on screen.
  EXPECT_LT(overview->grid().screenColumnOf(1), overview->grid().screenColumnOf(0));

  // A click on the cell of page 3 opens it; a click between cells does nothing.
  const auto gap = overview->localToGlobal({1, 1});
  screen->tap(gap.x, gap.y);
  EXPECT_TRUE(overview->visible());
  const auto cell = overview->cellCenter(3);
  ASSERT_TRUE(cell);
  screen->tap(cell->x, cell->y);
  EXPECT_FALSE(overview->visible());
  EXPECT_TRUE(pageShown(3));
}

}  // namespace
}  // namespace paxu
