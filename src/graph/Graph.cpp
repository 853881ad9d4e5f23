/*
 * Plots data series in a node that converts data coordinates to the container's pixels. The two
 * plot functions create a Graph, add it to the container and then draw; adding it comes first
 * because the ADDED_TO_STAGE event triggers makeMapping, and map uses whatever factors are set at
 * the time of each draw call. Lines go into the graph's own graphics, while each filled area
 * becomes a child shape.
 */
#include "graph/Graph.h"

#include <cmath>

namespace paxu {

namespace {

constexpr std::uint32_t PLOT_COLOR = 0xFF9933;
constexpr std::uint32_t THRESHOLD_COLOR = 0x00FF00;
constexpr std::uint32_t AREA_COLOR = 0xFFFFFF;

}  // namespace

Graph::Graph(double left, double top, double right, double bottom, DisplayObject& container)
    : _left(left), _top(top), _right(right), _bottom(bottom), _container(container) {
  // The listener removes itself on its first run, so the mapping is made once and a later resize
  // of the container does not change it.
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    makeMapping();
  });
}

Graph::~Graph() {
  // Once mapped, the listener has already removed itself; before that it is still registered and
  // has to go here.
  if (!_mapped) removeEventListener(Event::ADDED_TO_STAGE, _added);
}

void Graph::makeMapping() {
  // An empty data range maps every point onto the container's edge rather than dividing by 0.
  const double dx = std::abs(_right - _left), dy = std::abs(_bottom - _top);
  _sx = dx > 0 ? _container.width() / dx : 0;
  _sy = dy > 0 ? _container.height() / dy : 0;
  // A range that runs downwards, such as a top of 100 over a bottom of -100, flips its axis.
  _signX = _left > _right ? -1 : 1;
  _signY = _top > _bottom ? -1 : 1;
  _mapped = true;
}

Point Graph::map(double x, double y) const {
  // For that range and a container 200 high, _sy is 1 and _signY is -1, so y = 100 lands at 0, y =
  // 0 at 100 and y = -100 at 200.
  return {_signX * _sx * x + _sx * std::abs(_left), _signY * _sy * y + _sy * std::abs(_top)};
}

void Graph::drawLine(double x1, double y1, double x2, double y2, std::uint32_t color) {
  const Point a = map(x1, y1), b = map(x2, y2);
  graphics().lineStyle(2, color);
  graphics().moveTo(a.x, a.y);
  graphics().lineTo(b.x, b.y);
  ++_lines;
}

void Graph::drawArea(double x1, double y1, double x2, double y2, std::uint32_t color,
                     double opacity, double y3, double y4) {
  auto area = make<Shape>();
  // The lower corners use y3 and y4, which default to 0, so the area then stands on the data's
  // zero line.
  const Point a = map(x1, y1), b = map(x2, y2), c = map(x2, y4), d = map(x1, y3);
  Graphics& g = area->graphics();
  g.beginFill(color, opacity);
  g.moveTo(a.x, a.y);
  g.lineTo(b.x, b.y);
  g.lineTo(c.x, c.y);
  g.lineTo(d.x, d.y);
  g.lineTo(a.x, a.y);
  g.endFill();
  addChild(area);
}

std::shared_ptr<Graph> drawDiffGraph(Sprite& container, const std::vector<double>& data,
                                     double maxValue, double scaleX, double scaleY,
                                     double threshold, std::uint32_t /*color*/) {
  const double n = double(data.size());
  auto graph = make<Graph>(0, maxValue, n, -maxValue, container);
  container.addChild(graph);
  if (threshold != 0) graph->drawLine(0, threshold, n, threshold, THRESHOLD_COLOR);
  // Each segment joins a point to the one before it, so a series with fewer than two points draws
  // no plot line.
  for (std::size_t k = 1; k < data.size(); ++k)
    graph->drawLine(double(k - 1), data[k - 1], double(k), data[k], PLOT_COLOR);
  graph->setScaleX(scaleX);
  graph->setScaleY(scaleY);
  return graph;
}

std::shared_ptr<Graph> drawGrayCountGraph(Sprite& container, const std::vector<double>& data,
                                          double maxValue, double scaleX, double scaleY,
                                          double threshold, std::uint32_t /*color*/) {
  const double n = double(data.size());
  auto graph = make<Graph>(0, maxValue, n, 0, container);
  container.addChild(graph);
  // The threshold is mirrored in the same way as the data, to stay comparable with the filled
  // height. With maxValue 255, a mean of 55 is filled to 200 and a mean of 255 has height 0.
  if (threshold != 0)
    graph->drawLine(0, maxValue - threshold, n, maxValue - threshold, THRESHOLD_COLOR);
  for (std::size_t k = 1; k < data.size(); ++k)
    graph->drawArea(double(k - 1), maxValue - data[k - 1], double(k), maxValue - data[k],
                    AREA_COLOR);
  graph->setScaleX(scaleX);
  graph->setScaleY(scaleY);
  return graph;
}

}  // namespace paxu
