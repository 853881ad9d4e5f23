// Where every control of the two control panels lies, read from the display tree as the
// reader's --dump-tree prints it.
#include <gtest/gtest.h>

#include "ReadingScreen.h"
#include "panel/ControlPanel.h"
#include "panel/ControlPanelV.h"
#include "panel/PageControlPanel.h"
#include "panel/SpeedControlPanel.h"

namespace paxu {
namespace {

using namespace paxu::testing;

// What the dump should say of one control. Positions are on the stage, not relative to the
// enclosing panel.
struct Place {
  std::string type;   // node type in the dump
  std::string label;  // its label; "" for the ones without
  double x, y, w, h;
  bool visible = true;
};

// The n-th node of the panel's dump with that type and label.
QJsonObject find(const QJsonObject& panel, const Place& p, int n) {
  int seen = 0;
  // The label is compared first, so seen counts only nodes that match it. Swapping the two
  // conditions would count every node of the type and pick the wrong one.
  for (const auto& node : nodesOf(panel, p.type))
    if (node["label"].toString().toStdString() == p.label && seen++ == n) return node;
  // An empty object tells expectPlaces that there is no such node.
  return {};
}

void expectPlaces(const QJsonObject& panel, const std::vector<Place>& places) {
  // Counts how often each type and label has come up, so a repeated pair refers to the next
  // matching node. Entries that share both must therefore be listed in the dump's order, like the
  // two FULLSCREEN buttons in portrait.
  std::map<std::pair<std::string, std::string>, int> count;
  for (const auto& p : places) {
    const int n = count[{p.type, p.label}]++;
    QJsonObject node = find(panel, p, n);
    SCOPED_TRACE(p.type + " '" + p.label + "' #" + std::to_string(n));
    // Stops this call at the first missing control, leaving later entries unchecked, though the
    // test that called it carries on.
    ASSERT_FALSE(node.isEmpty());
    // A hundredth of a pixel leaves room for sizes such as 1080 / 7 that have no exact value.
    EXPECT_NEAR(node["x"].toDouble(), p.x, 0.01);
    EXPECT_NEAR(node["y"].toDouble(), p.y, 0.01);
    EXPECT_NEAR(node["width"].toDouble(), p.w, 0.01);
    EXPECT_NEAR(node["height"].toDouble(), p.h, 0.01);
    EXPECT_EQ(node["visible"].toBool(), p.visible);
  }
}

QJsonObject panelOf(const QJsonObject& tree, const std::string& type) {
  return firstOf(tree, type);
}

TEST(PortraitLayout, EveryControlWhereTheRowsPutIt) {
  ReadingScreen screen(1080, 1920, 480);  // scale 3: U = 144, ad strip 216
  ASSERT_EQ(Settings::scale, 3);
  const double U = 144, A = 216, W = 1080, H = 1920;
  // The lower rows are measured from the bottom, above the ad strip: 1920 - 288 - 216 = 1416 and
  // 1920 - 144 - 216 = 1560. The first two rows are measured from the top.
  const double row3 = H - 2 * U - A, row4 = H - U - A;
  QJsonObject tree = screen.tree();
  QJsonObject panel = panelOf(tree, "ControlPanel");
  EXPECT_TRUE(panel["visible"].toBool());
  EXPECT_FALSE(panelOf(tree, "ControlPanelV")["visible"].toBool());
  // The page control panel shares the third row's place with three buttons, so it has to be hidden
  // here. The last entry is the strip along the bottom, a second button with the FULLSCREEN label.
  expectPlaces(panel, {
                          {"BasicIconButton", "ZUBBO", 0, 0, U, U},
                          {"BasicNameLabel", "", U, 0, W - U, U},
                          {"BasicIconButton", "FILE", 0, U, W / 8, U},
                          {"BasicIconButton", "FOLDER", W / 8, U, W / 8, U},
                          {"SpeedControlPanel", "", W / 4, U, W / 2, U},
                          {"BasicIconButton", "FULLSCREEN", 3 * W / 4, U, W / 4, U},
                          {"BasicIconButton", "＜｜", 0, row3, W / 3, U},
                          {"BasicIconButton", "＞", W / 3, row3, W / 3, U},
                          {"BasicIconButton", "｜＞", 2 * W / 3, row3, W / 3, U},
                          {"PageControlPanel", "", 0, row3, W, U, false},
                          {"BasicIconButton", "＜＜", 0, row4, W / 3, U},
                          {"BasicNameLabel", "PAGE", W / 3, row4, W / 3, U},
                          {"BasicIconButton", "＞＞", 2 * W / 3, row4, W / 3, U},
                          {"BasicIconButton", "FULLSCREEN", 0, H - A, W, A},
                      });
  // The speed dots: seven slots of W/2 / 9 with an empty one at each end, slowest first.
  std::vector<Place> dots;
  // A slot is 540 / 9 = 60 wide and the panel starts at 270, so the dots run from 330 to 750, with
  // 60 left free on either side.
  for (int i = 0; i < 7; ++i)
    dots.push_back({"BasicIconButton", std::to_string(SpeedControlPanel::PERIODS[i]),
                    W / 4 + W / 18 * (i + 1), U, W / 18, U});
  expectPlaces(panelOf(panel, "SpeedControlPanel"), dots);
}

TEST(PortraitLayout, IconsTakeTheirScalesAndSitCentred) {
  ReadingScreen screen(1080, 1920, 480);
  auto cp = std::dynamic_pointer_cast<ControlPanel>(PanelManager::getInstance().controlPanel());
  ASSERT_TRUE(cp);
  std::map<std::string, double> iconWidth;
  for (const auto& b : cp->buttons()) {
    // Labels can repeat, as FULLSCREEN does, and the first button with a label is the one
    // measured. Later ones skip the centring checks as well.
    if (iconWidth.count(b->label())) continue;
    iconWidth[b->label()] = b->icon1()->width();
    // The icon's middle has to match the button's middle, whatever scale the icon was given.
    EXPECT_NEAR(b->icon1()->x() + b->icon1()->width() / 2, b->buttonWidth() / 2, 1e-9);
    EXPECT_NEAR(b->icon1()->y() + b->icon1()->height() / 2, b->buttonHeight() / 2, 1e-9);
  }
  EXPECT_EQ(iconWidth["FILE"], 144);    // 1 x scale
  EXPECT_EQ(iconWidth["FOLDER"], 108);  // 0.75 x scale
  EXPECT_EQ(iconWidth["＞"], 72);       // half the button's height
  EXPECT_EQ(iconWidth["FULLSCREEN"], 72);
  EXPECT_EQ(cp->speedControlPanel()->buttons()[0]->icon1()->width(), 36);  // 0.25 x scale
  EXPECT_TRUE(cp->playButton()->isToggleMode());
}

TEST(LandscapeLayout, EveryControlWhereTheColumnsPutIt) {
  ReadingScreen screen(1920, 1080, 96);  // scale 1.5: U = 72
  ASSERT_EQ(Settings::scale, 1.5);
  // The left column is divided into sevenths of about 154.29, the right one into sixths of 180.
  // Both are 144 wide, so the right one starts at 1776.
  const double U = 72, W = 1920, H = 1080, S = H / 7, T = H / 6, right = W - 2 * U;
  QJsonObject tree = screen.tree();
  QJsonObject panel = panelOf(tree, "ControlPanelV");
  EXPECT_TRUE(panel["visible"].toBool());
  EXPECT_FALSE(panelOf(tree, "ControlPanel")["visible"].toBool());
  // The left column adds up to the full height: one seventh, four for the speeds, two halves for
  // FILE and FOLDER, and one for the page label. The caption and the page control panel lie
  // between the columns and start hidden.
  expectPlaces(panel, {
                          {"BasicIconButton", "ZUBBO", 0, 0, 2 * U, S},
                          {"SpeedControlPanel", "", 0, S, 2 * U, 4 * S},
                          {"BasicIconButton", "FILE", 0, 5 * S, 2 * U, S / 2},
                          {"BasicIconButton", "FOLDER", 0, 5.5 * S, 2 * U, S / 2},
                          {"BasicNameLabel", "PAGE", 0, 6 * S, 2 * U, S},
                          {"BasicNameLabel", "", 2 * U, 0, W - 4 * U, U, false},
                          {"PageControlPanel", "", 2 * U, H - U, W - 4 * U, U, false},
                          {"BasicIconButton", "FULLSCREEN", right, 0, 2 * U, T},
                          {"BasicIconButton", "＜｜", right, T, 2 * U, T},
                          {"BasicIconButton", "｜＞", right, 2 * T, 2 * U, T},
                          {"BasicIconButton", "＞", right, 3 * T, 2 * U, T},
                          {"BasicIconButton", "＞＞", right, 4 * T, 2 * U, T},
                          {"BasicIconButton", "＜＜", right, 5 * T, 2 * U, T},
                      });
  // A column reads fastest at the top.
  std::vector<Place> dots;
  // The periods are taken from the end of the list, the reverse of the portrait row. A slot is 4 x
  // 154.29 / 9, about 68.57 high, and the first is left empty, so the top dot starts near 222.86.
  for (int i = 0; i < 7; ++i)
    dots.push_back({"BasicIconButton", std::to_string(SpeedControlPanel::PERIODS[6 - i]), 0,
                    S + 4 * S / 9 * (i + 1), 2 * U, 4 * S / 9});
  expectPlaces(panelOf(panel, "SpeedControlPanel"), dots);

  auto cp = std::dynamic_pointer_cast<ControlPanelV>(PanelManager::getInstance().controlPanelV());
  ASSERT_TRUE(cp);
  EXPECT_DOUBLE_EQ(cp->fileCaption()->alpha(), 0.8);
  EXPECT_DOUBLE_EQ(cp->pageControlPanel()->alpha(), 0.8);
  std::map<std::string, double> iconWidth;
  for (const auto& b : cp->buttons()) iconWidth[b->label()] = b->icon1()->width();
  EXPECT_EQ(iconWidth["ZUBBO"], 54);
  EXPECT_EQ(iconWidth["FILE"], 72);
  EXPECT_EQ(iconWidth["FOLDER"], 54);
  EXPECT_EQ(iconWidth["FULLSCREEN"], 0) << "no icon";
  EXPECT_EQ(iconWidth["＞"], 36);
  EXPECT_EQ(iconWidth["＜＜"], 36);
}

TEST(FullScreenLayout, ControlPanelsShowOnlyWhenCalledUpAndLetThePageShowThrough) {
  ReadingScreen screen(1080, 1920, 480);
  auto& pm = PanelManager::getInstance();
  // Hides the panel and makes it slightly transparent at once, before anyone calls it up.
  pm.setFullscreenMode();
  auto cp = std::dynamic_pointer_cast<ControlPanel>(pm.controlPanel());
  EXPECT_FALSE(cp->visible());
  EXPECT_DOUBLE_EQ(cp->alpha(), 0.85);
  // The request to show the panel is a shared setting, and the resize() that follows is what
  // applies it to this panel.
  Settings::isControllPanelVisible = true;
  cp->resize();
  EXPECT_TRUE(cp->visible());
  // The full-screen button of the second row now shows the way back.
  EXPECT_EQ(cp->buttons()[3]->label(), "FULLSCREEN");
  EXPECT_EQ(cp->buttons()[3]->icon1()->name, "normalscreen");
  // The strip at the bottom keeps its icon even in full screen, unlike the button in the second
  // row.
  EXPECT_EQ(cp->buttons().back()->icon1()->name, "fullscreen");
  // Has to undo both effects, bringing back full opacity as well as the second row's original
  // icon.
  pm.setNormalMode();
  EXPECT_TRUE(cp->visible());
  EXPECT_DOUBLE_EQ(cp->alpha(), 1);
  EXPECT_EQ(cp->buttons()[3]->icon1()->name, "fullscreen");
}

TEST(Rotation, RebuildsTheOtherPanelAndHidesThisOne) {
  ReadingScreen screen(1080, 1920, 480);
  auto& pm = PanelManager::getInstance();
  // The size change alone has to swap the panels; the test makes no layout call of its own.
  screen.stage->setSize(1920, 1080);
  EXPECT_FALSE(pm.controlPanel()->visible());
  EXPECT_TRUE(pm.controlPanelV()->visible());
  auto v = std::dynamic_pointer_cast<ControlPanelV>(pm.controlPanelV());
  // Stops the test here if the panel was never filled, before its measurements are read.
  ASSERT_TRUE(v->speedControlPanel()) << "built on the first landscape layout";
  EXPECT_DOUBLE_EQ(v->panelHeight(), 1080);
  // Two units of 144, as in portrait: the scale of 3 is kept through the turn, so the columns are
  // twice as wide as in the landscape test above, where the scale is 1.5.
  EXPECT_DOUBLE_EQ(v->panelWidth(), 96 * 3);
}

}  // namespace
}  // namespace paxu
