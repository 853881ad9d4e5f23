// The window's minimum size: at it, every icon of either control panel stays inside its button;
// below it one does not.
#include <gtest/gtest.h>

#include "app/Main.h"
#include "config/Settings.h"
#include "managers/PanelManager.h"
#include "myUI/BasicIconButton.h"
#include "panel/ControlPanelBase.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/WindowState.h"

using namespace paxu;

namespace {

// The labels of the visible control panel's buttons for which `bad` holds.
template <class Bad>
std::vector<std::string> buttonsWhere(Stage& stage, Bad bad) {
  std::vector<std::string> out;
  auto& pm = PanelManager::getInstance();
  for (const auto& panel : {pm.controlPanel(), pm.controlPanelV()}) {
    auto* controls = dynamic_cast<ControlPanelBase*>(panel.get());
    if (!controls || !controls->visible()) continue;
    for (const auto& b : controls->buttons()) {
      const Rectangle area = b->getBounds(&stage);
      if (bad(*b, Rectangle{area.x, area.y, b->buttonWidth(), b->buttonHeight()}))
        out.push_back(b->label());
    }
  }
  return out;
}

bool outside(const Rectangle& inner, const Rectangle& outer) {
  return inner.x < outer.x - 0.5 || inner.y < outer.y - 0.5 ||
         inner.x + inner.width > outer.x + outer.width + 0.5 ||
         inner.y + inner.height > outer.y + outer.height + 0.5;
}

// The buttons of the visible control panel whose icon reaches out of the button.
std::vector<std::string> overflowing(Stage& stage) {
  return buttonsWhere(stage, [&](BasicIconButton& b, const Rectangle& box) {
    return b.icon1() && b.iconScale() != 0 && outside(b.icon1()->getBounds(&stage), box);
  });
}

// The buttons of the visible control panel that reach out of the stage.
std::vector<std::string> offStage(Stage& stage) {
  const Rectangle all{0, 0, double(stage.stageWidth()), double(stage.stageHeight())};
  return buttonsWhere(stage,
                      [&](BasicIconButton&, const Rectangle& box) { return outside(box, all); });
}

TEST(MinimumSize, EveryIconFitsAtTheMinimumAndNotBelow) {
  Screen::setDpi(100);  // a 7-inch screen at 100 dpi: UI scale 1
  Stage stage(600, 800);
  stage.setFullScreenSize(600, 800);
  auto main = std::make_shared<Main>();
  stage.addChild(main);
  ASSERT_EQ(Settings::scale, 1);
  const auto [w, h] = Main::minimumStageSize();
  struct Case {
    int width, height;
    bool fits;
  } cases[] = {{w, 2 * h, true},
               {w - 60, 2 * h, false},  // portrait: the width counts
               {3 * w, h, true},
               {3 * w, h - 112, false}};  // landscape: the height counts
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    stage.setSize(c.width, c.height);
    const auto out = overflowing(stage);
    EXPECT_EQ(out.empty(), c.fits) << (out.empty() ? "" : out.front());
  }
  stage.removeChildren();
}

}  // namespace

namespace {

// A desktop window on half of a screen, beside another program: the UI scale steps down where
// the screen's scale would not fit, and nothing is cut off, from the window's minimum up.
TEST(MinimumSize, HalfAScreenFitsAtEveryCommonScreen) {
  struct Case {
    const char* screen;
    int width, height;  // device pixels
    double dpi;
  } cases[] = {
      {"1366 x 768 laptop", 1366, 768, 96},        {"1920 x 1080 at 96 dpi", 1920, 1080, 96},
      {"1920 x 1080 at 144 dpi", 1920, 1080, 144}, {"2560 x 1440", 2560, 1440, 109},
      {"3840 x 2160 at 2x", 3840, 2160, 192},      {"1080 x 1920 portrait", 1080, 1920, 96},
  };
  Settings::setDesktopBuild(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    Screen::setDpi(c.dpi);
    Stage stage(c.width, c.height);
    stage.setFullScreenSize(c.width, c.height);
    auto main = std::make_shared<Main>();
    stage.addChild(main);
    Event first(Event::RESIZE);
    stage.dispatchEvent(first);
    const double screenScale = Settings::scale;
    EXPECT_EQ(screenScale, Main::scaleForScreen(c.width, c.height, c.dpi))
        << "the whole screen keeps the screen's scale";
    const int halfWidth = c.width / 2, height = c.height - 64;
    const auto [minW, minH] = Main::minimumStageSize();
    EXPECT_LE(minW, halfWidth);
    EXPECT_LE(minH, height);
    struct Size {
      int width, height;
    };
    for (Size s : {Size{halfWidth, height}, Size{minW, minH}, Size{c.width, minH},
                   Size{minW, height}, Size{c.width - 100, std::max(minH, c.height * 2 / 3)}}) {
      SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
      stage.setSize(s.width, s.height);
      EXPECT_LE(Settings::scale, screenScale);
      EXPECT_GE(Settings::scale, Main::MIN_SCALE);
      const auto cut = offStage(stage);
      EXPECT_TRUE(cut.empty()) << cut.front();
      const auto over = overflowing(stage);
      EXPECT_TRUE(over.empty()) << over.front();
    }
    stage.setSize(c.width, c.height);
    EXPECT_EQ(Settings::scale, screenScale) << "back to the screen's scale";
    stage.removeChildren();
  }
}

TEST(MinimumSize, TheScaleStepsDownByQuartersOnlyInASmallerWindow) {
  Settings::setDesktopBuild(true);
  struct Case {
    double width, height, screenScale, scale;
  } cases[] = {
      {960, 1016, 1.5, 1.5},   // half a 1080p screen: portrait, the width has room
      {1280, 860, 1.5, 1.25},  // landscape: 860 / 672 = 1.28
      {1280, 700, 1.5, 1},     // 1.04
      {1280, 600, 1.5, 1},     // never below the smallest scale
      {500, 900, 2, 1.25},     // portrait: 500 / 384 = 1.30
      {1920, 1080, 1.5, 1.5},  // the whole screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.width)) + " x " + std::to_string(int(c.height)));
    EXPECT_EQ(Main::scaleForStage(c.screenScale, c.width, c.height, 1920, 1080), c.scale);
  }
  // The whole screen turned keeps its scale, as a phone does.
  EXPECT_EQ(Main::scaleForStage(3, 1920, 1080, 1080, 1920), 3);
  Settings::setDesktopBuild(false);
  EXPECT_EQ(Main::scaleForStage(1.5, 1280, 600, 1920, 1080), 1.5) << "the phone keeps its scale";
}

}  // namespace

namespace {

// A window placed where the last run left it: wholly on the screen's free area, whatever moved.
TEST(MinimumSize, TheSavedPlaceIsKeptWhollyOnTheScreen) {
  const QRect screen(0, 32, 1920, 1048);  // a top bar of 32
  const QSize minimum(384, 672);
  struct Case {
    QRect saved, placed;
  } cases[] = {
      {{100, 100, 800, 900}, {100, 100, 800, 900}},    // on screen: as it was
      {{1500, 600, 800, 900}, {1120, 180, 800, 900}},  // its bottom and right past the edges
      {{-50, 0, 800, 900}, {0, 32, 800, 900}},         // above the top bar, left of the screen
      {{0, 0, 1920, 1200}, {0, 32, 1920, 1048}},       // larger than the free area
      {{10, 40, 200, 300}, {10, 40, 384, 672}},        // smaller than the minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.x());
    EXPECT_EQ(WindowState::keptOn(c.saved, screen, minimum), c.placed);
  }
}

}  // namespace
