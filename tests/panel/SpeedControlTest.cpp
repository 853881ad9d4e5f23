// The seven reading speeds: which dots are lit, what a choice changes, and that it lasts.
#include <gtest/gtest.h>

#include <QProcess>

#include "ReadingScreen.h"
#include "managers/DataManager.h"
#include "managers/KomaAnimation.h"
#include "panel/SpeedControlPanel.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

using namespace paxu::testing;

int storedPeriod() {
  auto& store = DataManager::getInstance();
  store.connect();
  int p = store.getTimerPeriod();
  store.close();
  return p;
}

class Speed : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::stage = &stage;
    Settings::scale = 2;
    panel = make<SpeedControlPanel>(540, 96, true);
    stage.addChild(panel);
  }
  void tapDot(int period) {
    for (const auto& b : panel->buttons())
      if (b->label() == std::to_string(period)) {
        Point c = b->localToGlobal({b->buttonWidth() / 2, b->buttonHeight() / 2});
        stage.pointerDown(c.x, c.y);
        stage.pointerUp(c.x, c.y);
        return;
      }
    FAIL() << period;
  }
  Stage stage{800, 400};
  std::shared_ptr<SpeedControlPanel> panel;
};

TEST_F(Speed, TheDefaultLightsTheFourSlowestInOffMode) {
  EXPECT_TRUE(panel->isOffMode()) << "the animation is stopped";
  EXPECT_EQ(panel->timerPeriod(), 900);
  EXPECT_EQ(dots(*panel), "++++ooo");
  panel->setOnMode();
  EXPECT_EQ(dots(*panel), "****ooo");
  panel->setOffMode();
  EXPECT_EQ(dots(*panel), "++++ooo");
}

TEST_F(Speed, AChoiceLightsItsLevelAppliesAtOnceAndIsStored) {
  struct Case {
    int period;
    const char* lit;
  };
  for (Case c : {Case{450, "+++++++"}, Case{2000, "+oooooo"}, Case{750, "+++++oo"}}) {
    tapDot(c.period);
    EXPECT_EQ(dots(*panel), c.lit) << c.period;
    EXPECT_EQ(KomaAnimation::getInstance().TIMER_PERIOD(), c.period);
    EXPECT_EQ(storedPeriod(), c.period);
    EXPECT_FALSE(KomaAnimation::getInstance().isRunning()) << "a choice starts nothing";
  }
  // A rebuild reads the level from the store again.
  panel->resize();
  EXPECT_EQ(dots(*panel), "+++++oo");
}

TEST_F(Speed, APeriodBetweenTheLevelsLightsEverySlowerDot) {
  auto& store = DataManager::getInstance();
  store.connect();
  store.updateTimerPeriod(1000);  // as the diagnostics slider may leave it
  store.close();
  panel->resize();
  EXPECT_EQ(dots(*panel), "+++oooo");
}

TEST_F(Speed, AColumnReadsFastestAtTheTop) {
  auto column = make<SpeedControlPanel>(96, 630, false);
  stage.addChild(column);
  ASSERT_EQ(column->buttons().size(), 7u);
  EXPECT_EQ(column->buttons().front()->label(), "450");
  EXPECT_EQ(column->buttons().back()->label(), "2000");
  EXPECT_EQ(dots(*column), "ooo++++");
  EXPECT_DOUBLE_EQ(column->buttons()[2]->y(), 630.0 / 9 * 3);
}

// Every face of every dot, and whether it is toggled.
std::string faces(const SpeedControlPanel& speed) {
  std::string s;
  for (const auto& b : speed.buttons())
    s += std::string(b->icon1()->visible() ? "1" : "-") + (b->icon2()->visible() ? "2" : "-") +
         (b->icon3() && b->icon3()->visible() ? "3" : "-") + (b->toggle() ? "t " : "  ");
  return s;
}

// Each turn rebuilds the dots; whatever happened to them since, they show what a panel built
// afresh shows, and a new scale gives new artwork.
TEST_F(Speed, ARebuildShowsWhatANewPanelShows) {
  auto fresh = [&](bool offMode) {
    auto p = make<SpeedControlPanel>(540, 96, true);
    stage.addChild(p);
    offMode ? p->setOffMode() : p->setOnMode();
    const std::string f = faces(*p);
    stage.removeChild(p.get());
    return f;
  };
  panel->setOnMode();
  EXPECT_EQ(faces(*panel), fresh(false));
  tapDot(600);  // the tapped dot toggles itself as it is tapped
  tapDot(2000);
  panel->setOnMode();
  EXPECT_EQ(faces(*panel), fresh(false));
  EXPECT_EQ(dots(*panel), "*oooooo");
  auto& store = DataManager::getInstance();
  store.connect();
  store.updateTimerPeriod(1200);
  store.close();
  panel->setOffMode();
  EXPECT_EQ(faces(*panel), fresh(true));
  EXPECT_EQ(dots(*panel), "+++oooo");

  Settings::scale = 3;
  panel->resize();
  EXPECT_EQ(panel->buttons()[0]->icon1()->width(), 0.25 * 3 * 48);
  EXPECT_EQ(faces(*panel), fresh(true));
}

// A fresh process with the same store shows the chosen level.
TEST_F(Speed, TheChoiceOutlivesARestart) {
  tapDot(600);
  DataManager::waitForWrites();  // on the disk for the next process
  QProcess paxu;
  paxu.start(PAXU_BINARY, {"--dump-tree", "--size", "1080x1920", "--dpi", "480"});
  ASSERT_TRUE(paxu.waitForFinished(30000));
  ASSERT_EQ(paxu.exitCode(), 0) << paxu.readAllStandardError().toStdString();
  QJsonObject tree = QJsonDocument::fromJson(paxu.readAllStandardOutput()).object();
  QJsonObject speed = firstOf(firstOf(tree, "ControlPanel"), "SpeedControlPanel");
  std::string lit;
  for (const auto& b : nodesOf(speed, "BasicIconButton")) {
    for (const auto& face : nodesOf(b, "SvgBitmap"))
      if (face["visible"].toBool()) lit += face["name"].toString() == "dot" ? "o" : "+";
  }
  EXPECT_EQ(lit, "++++++o");
}

}  // namespace
}  // namespace paxu
