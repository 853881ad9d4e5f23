/*
 * Checks that the overlay scales frames from analysis pixels to page-layer pixels, centres a
 * number on each, and takes sprites from its pool when it is shown again.
 */
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "panel/KomaLocationPanel.h"
#include "platform/TextField.h"

namespace paxu {
namespace {

TEST(KomaLocationPanel, DrawsNumberedFramesInPageLayerPixelsAndRedrawsFromItsPools) {
  Settings::analysisScale = 0.25;  // analysis pixels are 4 page-layer pixels
  auto panel = make<KomaLocationPanel>();
  auto host = make<Sprite>();
  host->addChild(panel);
  host->addChild(make<Sprite>());
  panel->show({{140, 0, 140, 130}, {0, 0, 140, 130}, {0, 130, 280, 270}});

  EXPECT_EQ(host->getChildIndex(panel.get()), 1);  // brought to the top
  ASSERT_EQ(panel->frames().size(), 3u);
  ASSERT_EQ(panel->numbers().size(), 3u);
  const auto& f = panel->frames()[2];
  EXPECT_EQ(f->x(), 0);
  // The third rectangle is x 0, y 130, width 280, height 270; times 4 that gives y 520, width 1120
  // and height 1080.
  EXPECT_EQ(f->y(), 520);
  EXPECT_NEAR(f->width(), 1120, 1e-6);
  EXPECT_NEAR(f->height(), 1080, 1e-6);
  EXPECT_EQ(f->alpha(), 0.3);
  for (int i = 0; i < 3; ++i) {
    const auto& n = panel->numbers()[i];
    EXPECT_EQ(n->getText(), std::to_string(i));
    const auto& fr = panel->frames()[i];
    EXPECT_NEAR(n->x() + n->width() / 2, fr->x() + fr->width() / 2, 1e-6);
    EXPECT_NEAR(n->y() + n->height() / 2, fr->y() + fr->height() / 2, 1e-6);
  }
  EXPECT_EQ(panel->numbers()[0]->defaultTextFormat().size, 64);

  // Kept only to compare addresses after the next show, which tells a reused sprite from a new
  // one.
  Sprite* reused = panel->frames()[2].get();
  panel->show({{0, 0, 10, 10}});
  // One frame and its number: the other four children of the first show have been taken off.
  EXPECT_EQ(panel->numChildren(), 2);
  EXPECT_EQ(panel->frames()[0].get(), reused);  // the last one given back is the first out
  EXPECT_EQ(panel->frames()[0]->x(), 0);
  EXPECT_NEAR(panel->frames()[0]->width(), 40, 1e-6);

  panel->hide();
  EXPECT_EQ(panel->numChildren(), 0);
  panel->setDebugMode();
  EXPECT_EQ(panel->scaleX(), 0.5);
  panel->setNormalMode();
  EXPECT_EQ(panel->scaleY(), 1);
  EXPECT_EQ(panel->ToString(), "My name is KomaLocationPanel !");
}

}  // namespace
}  // namespace paxu
