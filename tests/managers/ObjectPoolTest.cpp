/*
 * Takes objects from the sprite and text field pools, gives some back and takes again, telling by
 * pointer identity which object comes out. The sprite pool's own vector and counter are read as
 * well, to pin down where growth puts new objects.
 */
#include <gtest/gtest.h>

#include <set>

#include "managers/SpritePool.h"
#include "managers/TextFieldPool.h"

namespace paxu {
namespace {

TEST(SpritePool, HandsOutItsStockThenGrowsAtTheFront) {
  SpritePool pool(20, 10);
  std::set<Sprite*> seen;
  for (int i = 0; i < 20; ++i) seen.insert(pool.getSprite().get());
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(pool.pool.size(), 20u);
  EXPECT_EQ(pool.counter, 0u);

  // The counter stood at 0, so this 21st request adds ten. Counter 9 is the index just handed out.
  auto grown = pool.getSprite();
  EXPECT_EQ(pool.pool.size(), 30u);
  EXPECT_EQ(pool.counter, 9u);
  EXPECT_EQ(seen.count(grown.get()), 0u);
  EXPECT_EQ(pool.pool[9], grown);  // one of the ten new ones at the front
}

TEST(SpritePool, GivenBackIsNextOutAndLosesItsChildren) {
  SpritePool pool(3, 2);
  auto a = pool.getSprite();
  auto b = pool.getSprite();
  a->addChild(make<Sprite>());
  pool.disposeSprite(a);
  EXPECT_EQ(a->numChildren(), 0);
  EXPECT_EQ(pool.getSprite(), a);
  EXPECT_NE(pool.getSprite(), b);
}

TEST(TextFieldPool, ReusesLabelsAsTheyAre) {
  TextFieldPool pool(2, 1);
  auto t = pool.getSprite();
  t->setText("7");
  pool.disposeSprite(t);
  auto again = pool.getSprite();
  EXPECT_EQ(again, t);
  EXPECT_EQ(again->getText(), "7");  // the user clears what it reuses
}

}  // namespace
}  // namespace paxu
