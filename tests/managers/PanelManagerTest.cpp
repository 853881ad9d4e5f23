/*
 * Registers five logging panels with the shared PanelManager and checks what its calls do to them.
 * The fixture builds a new stage and new panels for each test and hands them over before the test
 * body runs. Results are read back from the log of resize calls, the panels' visibility, the stage
 * and the static Settings flags.
 */
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "managers/PanelInterface.h"
#include "managers/PanelManager.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

// A panel that notes when it is laid out.
class NotePanel : public Sprite, public PanelInterface {
 public:
  NotePanel(std::vector<std::string>& log, std::string n) : _log(log) { name = std::move(n); }
  void resize() override { _log.push_back(name); }

 private:
  std::vector<std::string>& _log;
};

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<Stage>(1080, 1920);
    Settings::stage = stage.get();
    for (auto n : {"page", "control", "controlV", "credit", "loading"}) {
      auto p = std::make_shared<NotePanel>(log, n);
      stage->addChild(p);
      panels[n] = p;
    }
    auto& pm = PanelManager::getInstance();
    // The page view goes in through both calls, yet its name is expected once per resize pass.
    pm.addPanelList(panels["page"]);
    pm.setPageViewPanel(panels["page"]);
    pm.setControlPanel(panels["control"]);
    pm.setControlPanelV(panels["controlV"]);
    pm.setCreditPanel(panels["credit"]);
    pm.setLoadingIndicator(panels["loading"]);
  }
  // Declared before the stage and the panels so that it is destroyed after them; each panel holds
  // a reference to it.
  std::vector<std::string> log;
  std::unique_ptr<Stage> stage;
  std::map<std::string, std::shared_ptr<NotePanel>> panels;
  PanelManager& pm = PanelManager::getInstance();
};

TEST_F(Registry, ResizesInRegistrationOrder) {
  pm.resizeAll();
  EXPECT_EQ(log, (std::vector<std::string>{"page", "control", "controlV", "credit", "loading"}));
  EXPECT_EQ(pm.normalModeList().size(), 2u);
}

TEST_F(Registry, FullScreenShowsOnlyThePageView) {
  pm.setFullscreenMode();
  EXPECT_TRUE(Settings::isFullscreen);
  EXPECT_FALSE(Settings::isControllPanelVisible);
  EXPECT_EQ(stage->displayState(), "fullScreenInteractive");
  for (auto& [n, p] : panels) EXPECT_EQ(p->visible(), n == "page") << n;
  // The log starts empty in each test, so five entries are one layout pass over the five panels.
  EXPECT_EQ(log.size(), 5u);
}

TEST_F(Registry, NormalModeShowsTheControlPanelOfTheOrientation) {
  for (bool landscape : {false, true}) {
    // Full screen hides both control panels first, so the second round can't pass on what the
    // first left visible.
    pm.setFullscreenMode();
    Settings::isLandscape = landscape;
    pm.setNormalMode();
    EXPECT_FALSE(Settings::isFullscreen);
    EXPECT_EQ(stage->displayState(), "normal");
    EXPECT_EQ(panels["control"]->visible(), !landscape);
    EXPECT_EQ(panels["controlV"]->visible(), landscape);
    EXPECT_FALSE(panels["credit"]->visible());  // not in the normal-mode list
  }
}

TEST_F(Registry, ShowAndHideControlPanels) {
  Settings::isLandscape = true;
  Settings::isControllPanelVisible = false;
  pm.showControlPanel();
  EXPECT_TRUE(Settings::isControllPanelVisible);
  EXPECT_FALSE(panels["control"]->visible());
  EXPECT_TRUE(panels["controlV"]->visible());
  pm.hideControlPanel();
  EXPECT_TRUE(Settings::isControllPanelVisible);  // the caller keeps the flag
  EXPECT_FALSE(panels["controlV"]->visible());
}

TEST_F(Registry, StackOrderMoves) {
  // This panel was added to the stage last, so it has to go down before a move to the top can show
  // anything.
  pm.bringToBottom(panels["loading"].get());
  EXPECT_EQ(stage->getChildIndex(panels["loading"].get()), 0);
  pm.bringToTop(panels["loading"].get());
  EXPECT_EQ(stage->getChildIndex(panels["loading"].get()), stage->numChildren() - 1);
}

}  // namespace
}  // namespace paxu
