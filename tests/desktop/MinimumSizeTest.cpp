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

using namespace paxu;

namespace {

// The buttons of the visible control panel whose icon reaches out of the button.
std::vector<std::string> overflowing(Stage& stage) {
  std::vector<std::string> out;
  auto& pm = PanelManager::getInstance();
  for (const auto& panel : {pm.controlPanel(), pm.controlPanelV()}) {
    auto* controls = dynamic_cast<ControlPanelBase*>(panel.get());
    if (!controls || !controls->visible()) continue;
    for (const auto& b : controls->buttons()) {
      const Rectangle area = b->getBounds(&stage);
      const Rectangle box{area.x, area.y, b->buttonWidth(), b->buttonHeight()};
      if (!b->icon1() || b->iconScale() == 0) continue;
      const Rectangle icon = b->icon1()->getBounds(&stage);
      if (icon.x < box.x - 0.5 || icon.y < box.y - 0.5 ||
          icon.x + icon.width > box.x + box.width + 0.5 ||
          icon.y + icon.height > box.y + box.height + 0.5)
        out.push_back(b->label());
    }
  }
  return out;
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
