/*
 * Plots the profiles of one page as graphs in containers borrowed from a sprite pool.
 * drawHistogram first has clear hand back the containers of the previous drawing, then takes one
 * for each graph and passes it to the graph functions. The layout rests on the size set by resize,
 * which also clears, so the graphs have to be drawn again after a new layout.
 */
#include "panel/HistogramPanel.h"

#include <algorithm>

#include "config/Settings.h"
#include "graph/Graph.h"
#include "managers/DebugInfoManager.h"
#include "managers/PanelManager.h"
#include "platform/Clock.h"
#include "platform/Stage.h"

namespace paxu {

HistogramPanel::HistogramPanel() {
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    // The listener removes itself, so leaving the stage and coming back doesn't run init again.
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    init();
  });
}

void HistogramPanel::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setHistogramPanel(self());
}

void HistogramPanel::resize() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double sw = st->stageWidth(), sh = st->stageHeight();
  // Clamping keeps n - 1 inside the three entries of ys: 0 is placed like 1, and 7 like 3.
  const int n = std::clamp(_panelNumber, 1, 3);
  if (Settings::isLandscape) {
    _width = sw / 2;
    _height = sh * 4 / 5;
    const double ys[] = {0, sh / 4, sh / 2};
    setPosition(sw / 2, ys[n - 1]);
  } else {
    _width = sw;
    _height = sh / 2;
    const double ys[] = {sh / 2, sh * 4 / 6, sh * 5 / 6};
    setPosition(0, ys[n - 1]);
  }
  clear();
}

void HistogramPanel::clear() {
  for (auto& c : _containers) {
    removeChild(c.get());
    _pool.disposeSprite(c);
  }
  _containers.clear();
  graphics().clear();
  graphics().beginFill(0x000000);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
}

SpritePool::Ptr HistogramPanel::container(double x, double y, double w, double h) {
  SpritePool::Ptr c = _pool.getSprite();
  // Pooled nodes come back as they were given: what they showed is cleared here.
  c->graphics().clear();
  c->graphics().beginFill(CONTAINER_COLOR);
  c->graphics().drawRect(0, 0, w, h);
  c->graphics().endFill();
  c->setPosition(x, y);
  c->setScale(1);
  addChild(c);
  _containers.push_back(c);
  return c;
}

void HistogramPanel::drawHistogram(const KomaResult& result) {
  const double started = Clock::instance().now();
  clear();
  // With a panel 700 high, h is 100: the left graphs start at 0 and 150, while those on the right
  // start at 50 and step by 100, so a sixth one ends at 650.
  const double w = _width / 2, h = _height / 7;
  drawGrayCountGraph(*container(0, 0, w, h), result.colorArray1, MAX_VALUE);
  drawDiffGraph(*container(0, 1.5 * h, w, h), result.diffV, MAX_VALUE, 1, 1, result.threshold_V);
  for (std::size_t i = 0; i < result.subregionDiffArr.size(); ++i)
    drawDiffGraph(*container(w, h / 2 + double(i) * h, w, h), result.subregionDiffArr[i], MAX_VALUE,
                  1, 1, result.threshold_H);
  DebugInfoManager::getInstance().out("drawHistogram ms", Clock::instance().now() - started);
}

}  // namespace paxu
