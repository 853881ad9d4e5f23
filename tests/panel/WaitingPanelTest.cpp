/*
 * Puts the panel on a 1000 by 1600 stage and checks the ring's geometry, then steps it six times,
 * reading all the alphas after the first and the sixth.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "config/Settings.h"
#include "panel/WaitingPanel.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

TEST(WaitingPanel, LitDotMovesOnePlacePerFrameWithATailOfThree) {
  Stage stage(1000, 1600);
  auto w = std::make_shared<WaitingPanel>();
  stage.addChild(w);
  EXPECT_DOUBLE_EQ(w->ringRadius(), 150);
  // The ring's centre is half of what AdHeight leaves, not y = 800.
  const double h = 1600 - Settings::AdHeight();
  EXPECT_NEAR(w->dot(0)->x(), 500 + 150, 1e-9);
  EXPECT_NEAR(w->dot(3)->y(), h / 2 + 150, 1e-9);  // a quarter turn, toward positive y
  auto alphas = [&] {
    std::vector<double> a;
    for (int i = 0; i < WaitingPanel::DOTS; ++i) a.push_back(w->dot(i)->alpha());
    return a;
  };
  w->step();  // c = 0: the tail wraps to dots 11, 10, 9
  EXPECT_EQ(alphas(), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0.25, 0.5, 0.75}));
  for (int i = 0; i < 5; ++i) w->step();  // c = 5
  EXPECT_EQ(alphas(), (std::vector<double>{0, 0, 0.25, 0.5, 0.75, 1, 0, 0, 0, 0, 0, 0}));
  // The last step lit dot 5; the counter already stands one past it.
  EXPECT_EQ(w->counter(), 6);
}

}  // namespace
}  // namespace paxu
