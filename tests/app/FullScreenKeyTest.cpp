// The desktop's full-screen key: F11 switches the reading screen's layout and back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include "app/Main.h"
#include "config/Settings.h"
#include "managers/PanelManager.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/StageWindow.h"

namespace paxu {
namespace {

// F11 must reach the window's callback and nothing else: the stage's listener records each key it
// gets, and the list is compared whole, so an F11 passed on as well would fail the test.
TEST(FullScreenKey, TheWindowHandsF11OnAndPassesFToTheStage) {
  Stage stage(400, 300);
  StageWindow window(stage);
  int toggles = 0;
  window.onFullScreenKey = [&] { ++toggles; };
  std::vector<std::uint32_t> keys;
  stage.on<KeyboardEvent>(KeyboardEvent::KEY_DOWN,
                          [&](KeyboardEvent& e) { keys.push_back(e.keyCode); });
  QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
  // sendEvent delivers before it returns, so the event can live on the stack and no event loop has
  // to run.
  QCoreApplication::sendEvent(&window, &f11);
  QKeyEvent f(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier);
  QCoreApplication::sendEvent(&window, &f);
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(keys, std::vector<std::uint32_t>{Keyboard::F});
}

TEST(FullScreenKey, SwitchesToTheFullScreenLayoutAndBack) {
  Screen::setDpi(480);
  Screen::setFullScreenSize(1080, 1920);
  Stage stage(1080, 1920);
  auto root = std::make_shared<Main>();
  stage.addChild(root);
  Event resize(Event::RESIZE);
  // The resize is sent by hand once the root is on the stage, so that the layout is made for 1080
  // x 1920 before the first switch.
  stage.dispatchEvent(resize);
  auto& pm = PanelManager::getInstance();

  root->toggleFullScreen();
  EXPECT_TRUE(Settings::isFullscreen);
  EXPECT_EQ(stage.displayState(), "fullScreenInteractive");
  EXPECT_FALSE(pm.controlPanel()->visible());
  EXPECT_EQ(Settings::targetHeight, 1920u) << "the page view covers the stage";

  root->toggleFullScreen();
  EXPECT_FALSE(Settings::isFullscreen);
  EXPECT_EQ(stage.displayState(), "normal");
  EXPECT_TRUE(pm.controlPanel()->visible());
  // The way back must restore the one control panel that suits this upright stage, not show both.
  EXPECT_FALSE(pm.controlPanelV()->visible());
  // In the normal layout the page view gets 1128 of the stage's 1920 pixels, leaving 792 outside
  // it; in full screen it had them all.
  EXPECT_EQ(Settings::targetHeight, 1128u);
  stage.removeChildren();
}

}  // namespace
}  // namespace paxu
