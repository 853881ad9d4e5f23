// The page view: its layouts, layers and mascot, and the commands its gestures send.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <string>
#include <vector>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "panel/Artwork.h"
#include "panel/PageViewPanel.h"
#include "platform/Clock.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

using namespace paxu;

namespace {

// Drives a PageViewPanel on a bare stage, without the main page, and checks its layout, its pixels
// and the commands it sends. The build method sets the global Settings, makes a panel with four
// layers and replaces its send callback by one that notes each command name in a list. Tests then
// press, release or wheel at stage coordinates and compare that list. Time is a manual clock that
// moves only when a test advances it, so taps are told from double taps without waiting. A test
// that needs a page in view calls showPage, which also makes the mascot go.
class PageViewPanelTest : public ::testing::Test {
 protected:
  // A portrait phone: 1080 x 1920 at scale 3, so the panel is 1080 x 1128 at (0, 288).
  void SetUp() override { build(1080, 1920, 3); }

  // May be called again within a test to replace the stage and panel by ones of another size or
  // scale. The Settings values come before the panel because its layout depends on them, and
  // resize comes last, once the panel is on the stage.
  void build(int w, int h, double scale) {
    Clock::instance().setManual(true);
    stage = std::make_unique<Stage>(w, h);
    Settings::stage = stage.get();
    Settings::scale = scale;
    // The cast matters: in whole numbers 1920 / 1080 is 1, which is not above 1, and a landscape
    // display would count as portrait.
    Settings::isLandscape = double(w) / h > 1;
    Settings::isFullscreen = false;
    Settings::isControllPanelVisible = false;
    panel = make<PageViewPanel>(4);
    panel->send = [this](const Command& command) { sent.push_back(command.name()); };
    stage->addChild(panel);
    panel->resize();
  }

  // A page fitted into the view, as the page sources and the page view manager do it.
  void showPage() {
    // The page view manager is given this panel first, so that it is in place when the decoded
    // page arrives.
    PageViewManager::getInstance(panel.get());
    FileManager::setFilePath("/comics/some.cbz");
    // The finished bitmap is handed over directly, so no archive is read and the path above only
    // serves as a name.
    FileManager::getInstance().pageDecoded(ZipImage::getInstance(), 0,
                                           make<BitmapData>(800, 1200, false, 0xFF336699));
  }

  // Stage coordinates of a point of the panel.
  Point at(double x, double y) const { return panel->localToGlobal({x, y}); }

  // The release comes 50 ms after the press and may be shifted by dx and dy. No time passes after
  // it, so a test must advance the clock itself to keep two taps apart.
  void tap(Point p, double dx = 0, double dy = 0) {
    stage->pointerDown(p.x, p.y);
    Clock::instance().advance(50);
    stage->pointerUp(p.x + dx, p.y + dy);
  }

  // Settings::stage holds only a plain pointer to this stage, so build sets it anew whenever the
  // stage is replaced.
  std::unique_ptr<Stage> stage;
  std::shared_ptr<PageViewPanel> panel;
  // The list grows through the whole test, also across a second build, so tests with several cases
  // clear it before each one.
  std::vector<std::string> sent;
};

using Labels = std::vector<std::string>;

TEST_F(PageViewPanelTest, FirstLayoutWithNothingOpenShowsTheMascotOverBlack) {
  EXPECT_EQ(panel->x(), 0);
  EXPECT_EQ(panel->y(), 288);
  EXPECT_EQ(Settings::targetWidth, 1080u);
  EXPECT_EQ(Settings::targetHeight, 1128u);
  EXPECT_EQ(PanelManager::getInstance().pageViewPanel(), panel);
  EXPECT_EQ(FileManager::getInstance().pageViewPanel(), panel.get());
  EXPECT_EQ(KomaAnimeController::getInstance().bitmapAnime(), panel->layers()[2]);

  ASSERT_EQ(panel->layers().size(), 4u);
  for (const auto& layer : panel->layers()) {
    ASSERT_EQ(layer->bitmapData()->width(), 1080);
    ASSERT_EQ(layer->bitmapData()->height(), 1128);
    // Alpha is 0, so an empty layer lets the mascot and the background show through.
    EXPECT_EQ(layer->bitmapData()->getPixel32(500, 500), 0x00FFFFFFu);
  }
  EXPECT_FALSE(panel->layers()[3]->visible());

  ASSERT_TRUE(panel->isZubboVisible());
  const auto& zubbo = panel->zubbo();
  EXPECT_EQ(zubbo->width(), 540);
  EXPECT_EQ(zubbo->height(), 540);
  EXPECT_EQ(zubbo->x(), 270);
  // The mascot is centred: (1128 - 540) / 2 = 294.
  EXPECT_EQ(zubbo->y(), 294);
  // Made before the layers, so the transparent layers lie over it.
  EXPECT_LT(panel->getChildIndex(zubbo.get()), panel->getChildIndex(panel->layers()[0].get()));
  // Its artwork is drawn when it is first painted.
  EXPECT_TRUE(zubbo->bitmapData()->uniform());

  // Drawn alone on white: the background is black, the mascot is drawn in its middle.
  QImage img(1080, 1128, QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    // The painter lives only in this block, so it has finished with the image before the pixels
    // are read.
    QPainter p(&img);
    // Moved from y 288 to the origin so that the whole panel falls inside the image, which is
    // exactly its size.
    panel->setPosition(0, 0);
    Renderer::render(p, *panel);
  }
  EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFF, 0x000000u);
  EXPECT_EQ(img.pixel(1075, 1120) & 0xFFFFFF, 0x000000u);
  EXPECT_NE(img.pixel(540, 564) & 0xFFFFFF, 0x000000u);
  const BitmapDataPtr art = Artwork::render("zubbo.svg", 540, 540);
  ASSERT_EQ(zubbo->bitmapData()->width(), 540);
  EXPECT_EQ(std::memcmp(zubbo->bitmapData()->data(), art->data(), art->byteSize()), 0);
}

TEST_F(PageViewPanelTest, TapOpensThePickerWhileTheMascotShowsAndStepsOnceAPageIsShown) {
  tap(at(100, 100));
  EXPECT_EQ(sent, Labels{"FILE"});
  showPage();
  EXPECT_FALSE(panel->isZubboVisible());
  sent.clear();
  // Without this pause the next tap could pair with the first one into a double tap.
  Clock::instance().advance(1000);
  tap(at(100, 100));
  EXPECT_EQ(sent, Labels{"｜＞"});
}

TEST_F(PageViewPanelTest, TapDistanceLimitIsInclusive) {
  // At scale 2 the limit is 48 pixels, below the stage's swipe distance.
  build(1080, 1920, 2);
  showPage();
  struct Case {
    double dx, dy;
    bool tap;
  } cases[] = {{48, 0, true}, {0, -48, true}, {50, 0, false}, {34, 34, false}, {33, 33, true}};
  // The limit applies to the straight distance, not to each axis: 34 and 34 give about 48.1 and
  // fail, while 33 and 33 give about 46.7 and pass.
  for (const Case& c : cases) {
    sent.clear();
    Clock::instance().advance(1000);  // no double tap with the case before
    tap(at(400, 400), c.dx, c.dy);
    EXPECT_EQ(sent, c.tap ? Labels{"｜＞"} : Labels{}) << c.dx << "," << c.dy;
  }
}

TEST_F(PageViewPanelTest, APressWaitsForItsReleaseAndIgnoresFurtherPresses) {
  showPage();
  const Point a = at(100, 100), b = at(400, 100);
  stage->pointerDown(a.x, a.y);
  stage->pointerDown(b.x, b.y);
  // This release is 300 pixels from the first press, too far for a tap. Had the second press taken
  // over, the distance would be 0 and a step would be sent.
  stage->pointerUp(b.x, b.y);
  EXPECT_EQ(sent, Labels{}) << "the release is measured from the first press";
}

TEST_F(PageViewPanelTest, DoubleTapSendsItsTwoTapsThenFullscreen) {
  showPage();
  tap(at(300, 300));
  // The 100 ms gap is short enough for a double tap. The first tap is not held back to wait for a
  // second, so both steps are sent before the fullscreen command.
  Clock::instance().advance(100);
  tap(at(302, 301));
  EXPECT_EQ(sent, (Labels{"｜＞", "｜＞", "FULLSCREEN"}));
}

TEST_F(PageViewPanelTest, TapInFullscreenOnlyTogglesTheControlPanels) {
  Settings::isFullscreen = true;
  panel->resize();
  EXPECT_EQ(Settings::targetWidth, 1080u);
  EXPECT_EQ(Settings::targetHeight, 1920u);
  showPage();

  tap(at(500, 500));
  // A second is long enough to keep the taps apart, so each toggles the control panels on its own.
  Clock::instance().advance(1000);
  tap(at(500, 500));
  EXPECT_EQ(sent, (Labels{"toggleControlPanel", "toggleControlPanel"}));
}

TEST_F(PageViewPanelTest, SwipesTestTheVerticalOffsetFirst) {
  struct Case {
    int x, y;
    Labels labels;
  } cases[] = {{0, -1, {"｜＞"}}, {0, 1, {"＜｜"}},  {1, 0, {"＞＞"}}, {-1, 0, {"＜＜"}},
               {1, -1, {"｜＞"}}, {-1, 1, {"＜｜"}}, {0, 0, {}}};
  // The horizontal offset counts only when the vertical one is 0: (1, -1) gives the same command
  // as (0, -1), and (0, 0) gives none.
  for (const Case& c : cases) {
    sent.clear();
    TransformGestureEvent swipe(TransformGestureEvent::GESTURE_SWIPE, c.x, c.y);
    panel->layers()[0]->dispatchEvent(swipe);  // bubbles up from wherever it started
    EXPECT_EQ(sent, c.labels) << c.x << "," << c.y;
  }
}

TEST_F(PageViewPanelTest, DragAcrossThePageIsASwipeAndNoTap) {
  showPage();
  const Point from = at(200, 500);
  stage->pointerDown(from.x, from.y);
  Clock::instance().advance(120);
  stage->pointerUp(from.x + 400, from.y);
  EXPECT_EQ(sent, Labels{"＞＞"});
}

TEST_F(PageViewPanelTest, WheelAwayFromTheReaderGoesBack) {
  const Point p = at(500, 500);
  stage->wheel(p.x, p.y, 120);
  stage->wheel(p.x, p.y, -120);
  // Only a positive delta goes back, so a delta of 0 goes forward like a negative one.
  stage->wheel(p.x, p.y, 0);
  EXPECT_EQ(sent, (Labels{"＜＜", "＞＞", "＞＞"}));
}

TEST_F(PageViewPanelTest, RotationMovesThePanelAndRescalesEveryLayer) {
  // A copy of the list, so the comparison after the resize is with the old nodes.
  const auto layers = panel->layers();
  BitmapDataPtr before = layers[1]->bitmapData();
  before->fillRect({0, 0, 100, 100}, 0xFFFF0000);

  stage->setSize(1920, 1080);
  // The fixture sets Settings by hand, so the orientation must be changed before resize lays the
  // panel out.
  Settings::isLandscape = true;
  panel->resize();

  EXPECT_EQ(panel->x(), 288);
  EXPECT_EQ(panel->y(), 0);
  EXPECT_EQ(Settings::targetWidth, 1344u);
  EXPECT_EQ(Settings::targetHeight, 864u);
  EXPECT_EQ(panel->layers(), layers) << "the layer nodes stay";
  for (const auto& layer : layers) {
    EXPECT_EQ(layer->bitmapData()->width(), 1344);
    EXPECT_EQ(layer->bitmapData()->height(), 864);
  }
  EXPECT_TRUE(before->disposed());
  // The old picture, scaled by 864 / 1128 from the top-left corner: 100 pixels become 76.6.
  const BitmapData& after = *layers[1]->bitmapData();
  EXPECT_EQ(after.getPixel32(10, 10), 0xFFFF0000u);
  EXPECT_EQ(after.getPixel32(74, 74), 0xFFFF0000u);
  // One factor, the smaller of 1344 / 1080 and 864 / 1128, serves both axes, so the square stays
  // square and ends before pixel 80.
  EXPECT_EQ(after.getPixel32(80, 80) >> 24, 0u);
  EXPECT_EQ(after.getPixel32(10, 80) >> 24, 0u);
  EXPECT_FALSE(layers[3]->visible());
  // The mascot follows the new size.
  EXPECT_EQ(panel->zubbo()->width(), 432);
  // Half of the height 864 is 432, and (1344 - 432) / 2 = 456 centres it.
  EXPECT_EQ(panel->zubbo()->x(), 456);
}

TEST_F(PageViewPanelTest, LandscapeLeavesTheBandAtTheLeftAndTheAdBandBelow) {
  build(1920, 1080, 3);
  EXPECT_EQ(panel->x(), 288);
  EXPECT_EQ(panel->y(), 0);
  // The width leaves 288 pixels free on each side, 1920 - 2 * 288 = 1344, and the height leaves
  // 216 below, 1080 - 216 = 864.
  EXPECT_EQ(panel->panelWidth(), 1344);
  EXPECT_EQ(panel->panelHeight(), 864);
}

}  // namespace
