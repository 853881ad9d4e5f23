// The histogram graphs: how data lands on a container, what is drawn, and the node pool.
#include <gtest/gtest.h>

#include <set>

#include "config/Settings.h"
#include "graph/Graph.h"
#include "panel/HistogramPanel.h"
#include "platform/Stage.h"

using namespace paxu;

namespace {

// A container of 200 x 100 on a stage, as the histogram panel makes them.
struct Plot {
  Stage stage{800, 600};
  std::shared_ptr<Sprite> container = make<Sprite>();
  // The filled rectangle gives the otherwise empty sprite its size, which is what the graphs are
  // scaled to.
  Plot() {
    container->graphics().beginFill(0x111111);
    container->graphics().drawRect(0, 0, 200, 100);
    container->graphics().endFill();
    stage.addChild(container);
  }
};

}  // namespace

// Both axes are scaled linearly: x is (x - left) / (right - left) * 200 and y is (y - top) /
// (bottom - top) * 100. For the zero line of the diff graph that is (0 - 255) / (-255 - 255) =
// 0.5, so y is 50. The sign of bottom - top decides whether values grow upwards or downwards.
TEST(Graph, MapsTheDataRectangleOntoTheContainerWithTopOnTheUpperEdge) {
  Plot plot;
  struct Case {
    double left, top, right, bottom, x, y, wantX, wantY;
  } cases[] = {
      {0, 255, 100, -255, 0, 255, 0, 0},         // diff graph: +max at the top edge
      {0, 255, 100, -255, 100, -255, 200, 100},  // -max at the bottom edge
      {0, 255, 100, -255, 50, 0, 100, 50},       // zero line in the middle
      {0, 255, 10, 0, 5, 255, 100, 0},           // gray count graph
      {0, 255, 10, 0, 5, 0, 100, 100},
      {0, 0, 10, 100, 5, 25, 100, 25},  // top < bottom: y grows downwards
  };
  for (const auto& c : cases) {
    auto g = make<Graph>(c.left, c.top, c.right, c.bottom, *plot.container);
    plot.container->addChild(g);
    ASSERT_TRUE(g->mapped());
    const Point p = g->map(c.x, c.y);
    EXPECT_DOUBLE_EQ(p.x, c.wantX) << c.left << " " << c.top << " " << c.right << " " << c.bottom;
    EXPECT_DOUBLE_EQ(p.y, c.wantY) << c.left << " " << c.top << " " << c.right << " " << c.bottom;
  }
}

// Four values make three segments, and a threshold adds one line whatever its sign. The gray graph
// draws its three segments as filled areas, so its line count is that of the threshold alone.
TEST(Graph, AThresholdOfZeroOrNoneDrawsNoLineAndASetOneDoes) {
  Plot plot;
  const std::vector<double> data{0, 10, -10, 20};
  EXPECT_EQ(drawDiffGraph(*plot.container, data, 255)->lines(), 3);
  EXPECT_EQ(drawDiffGraph(*plot.container, data, 255, 1, 1, 0)->lines(), 3);
  EXPECT_EQ(drawDiffGraph(*plot.container, data, 255, 1, 1, 40)->lines(), 4);
  EXPECT_EQ(drawDiffGraph(*plot.container, data, 255, 1, 1, -40)->lines(), 4);
  auto gray = drawGrayCountGraph(*plot.container, data, 255);
  EXPECT_EQ(gray->lines(), 0);
  EXPECT_EQ(gray->areas(), 3);
  EXPECT_EQ(drawGrayCountGraph(*plot.container, data, 255, 1, 1, 30)->lines(), 1);
}

// A segment needs two neighbouring values, so a single value leaves the graphics as empty as no
// value does.
TEST(Graph, AProfileOfOneValueOrNoneDrawsNothing) {
  Plot plot;
  for (const std::vector<double>& data : {std::vector<double>{128}, std::vector<double>{}}) {
    auto diff = drawDiffGraph(*plot.container, data, 255);
    EXPECT_EQ(diff->lines(), 0);
    EXPECT_TRUE(diff->graphics().empty());
    auto gray = drawGrayCountGraph(*plot.container, data, 255);
    EXPECT_EQ(gray->areas(), 0);
    EXPECT_TRUE(gray->graphics().empty());
  }
}

// With 255 on the upper edge and -255 on the lower one, 600 lands at y = -67.6 and -600 at y =
// 167.6. The bounds must reach past -50 and 150, which any clamping to the container would
// prevent.
TEST(Graph, ValuesBeyondTheMaximumAreDrawnOutsideTheContainerUnclipped) {
  Plot plot;
  auto g = drawDiffGraph(*plot.container, {0, 600, -600, 0}, 255);
  const Rectangle drawn = g->getBounds(plot.container.get());
  EXPECT_LT(drawn.y, -50);
  EXPECT_GT(drawn.y + drawn.height, 150);
  EXPECT_FALSE(g->clipRect.has_value());
  EXPECT_FALSE(plot.container->clipRect.has_value());
}

TEST(Graph, TheGrayCountFillsInProportionToDarkness) {
  Plot plot;
  // Blank, black, blank rows: the filled areas reach the top edge only at the black row.
  auto g = drawGrayCountGraph(*plot.container, {255, 255, 0, 0}, 255);
  ASSERT_EQ(g->areas(), 3);
  // Child 0 spans the two blank rows and child 2 the two black ones. Child 1 is the slope between
  // them and is left unchecked.
  const Rectangle blank = g->getChildAt(0)->getBounds(plot.container.get());
  const Rectangle black = g->getChildAt(2)->getBounds(plot.container.get());
  EXPECT_NEAR(blank.height, 0, 1e-6);
  EXPECT_NEAR(black.y, 0, 1e-6);
  EXPECT_NEAR(black.height, 100, 1e-6);
}

TEST(HistogramPanel, ClearThenANewDrawingReusesThePooledContainers) {
  Stage stage(1920, 1080);
  // Settings keeps a plain pointer to this local stage, so it has to be reset at the end of the
  // test or it would dangle for the tests that follow.
  Settings::stage = &stage;
  Settings::isLandscape = true;
  auto panel = make<HistogramPanel>();
  stage.addChild(panel);
  panel->resize();
  KomaResult r;
  r.colorArray1.assign(400, 200);
  r.diffV.assign(400, 3);
  r.threshold_V = 20;
  r.threshold_H = 10;
  r.subregionDiffArr.assign(3, std::vector<double>(300, 1));
  panel->drawHistogram(r);
  // One container for the colour profile, one for the vertical differences and one for each of the
  // three subregion rows.
  ASSERT_EQ(panel->containers().size(), 5u);
  EXPECT_NEAR(panel->containers()[0]->width(), 1920 / 2 / 2, 1e-6);
  // 1080 * 4 / 5 is 864, and a seventh of that is about 123.43. The division by 7.0 keeps the
  // fraction.
  EXPECT_NEAR(panel->containers()[0]->height(), 1080 * 4 / 5 / 7.0, 1e-6);
  std::set<const Sprite*> first;
  for (auto& c : panel->containers()) first.insert(c.get());
  const std::size_t poolSize = panel->pool().pool.size();

  panel->clear();
  EXPECT_EQ(panel->numChildren(), 0);
  EXPECT_EQ(panel->pool().counter, HistogramPanel::POOL_SIZE);
  panel->drawHistogram(r);
  std::set<const Sprite*> second;
  for (auto& c : panel->containers()) second.insert(c.get());
  // Comparing sets of addresses proves that the same sprites came back, in whatever order the pool
  // handed them out.
  EXPECT_EQ(first, second);
  EXPECT_EQ(panel->pool().pool.size(), poolSize);
  // Each reused container holds only its new graph.
  for (auto& c : panel->containers()) EXPECT_EQ(c->numChildren(), 1);
  Settings::stage = nullptr;
}

TEST(HistogramPanel, MoreRowsThanThePoolHoldsGrowIt) {
  Stage stage(1080, 1920);
  Settings::stage = &stage;
  Settings::isLandscape = false;
  auto panel = make<HistogramPanel>();
  stage.addChild(panel);
  panel->resize();
  // In portrait the panel starts halfway down the stage, at 1920 / 2.
  EXPECT_DOUBLE_EQ(panel->y(), 960);
  KomaResult r;
  r.subregionDiffArr.assign(25, std::vector<double>(10, 1));
  panel->drawHistogram(r);
  // 25 subregion rows plus the two profile containers, which are taken even though both profiles
  // are empty here. The pool ends up larger than the number in use.
  EXPECT_EQ(panel->containers().size(), 27u);
  EXPECT_EQ(panel->pool().pool.size(), 30u);
  Settings::stage = nullptr;
}
