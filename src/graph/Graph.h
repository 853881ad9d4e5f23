#pragma once
// A drawing node that maps a data rectangle onto a container's current size. The mapping is
// made when the node is first put on the display, so the container must be on it already.
#include <cstdint>
#include <memory>

#include "platform/DisplayObject.h"

namespace paxu {

class Graph : public Sprite {
 public:
  Graph(double left, double top, double right, double bottom, DisplayObject& container);
  ~Graph() override;
  std::string className() const override { return "Graph"; }

  // A line 2 pixels wide between two data points.
  void drawLine(double x1, double y1, double x2, double y2, std::uint32_t color = 0x000000);
  // Fills, as a new child shape, the quadrilateral (x1, y1), (x2, y2), (x2, y4), (x1, y3).
  void drawArea(double x1, double y1, double x2, double y2, std::uint32_t color = 0xFF9933,
                double opacity = 1, double y3 = 0, double y4 = 0);

  // Where a data point lands in the graph's own coordinates.
  Point map(double x, double y) const;
  bool mapped() const { return _mapped; }
  int lines() const { return _lines; }
  int areas() const { return numChildren(); }

 private:
  void makeMapping();

  double _left, _top, _right, _bottom;
  DisplayObject& _container;
  double _sx = 1, _sy = 1, _signX = 1, _signY = 1;
  bool _mapped = false;
  int _lines = 0;
  ListenerId _added = 0;
};

// A line plot of signed values around a zero line: data from 0 to n across, maxValue at the
// top edge and -maxValue at the bottom. A set, non-zero threshold is drawn as a green line.
std::shared_ptr<Graph> drawDiffGraph(Sprite& container, const std::vector<double>& data,
                                     double maxValue, double scaleX = 1, double scaleY = 1,
                                     double threshold = 0, std::uint32_t color = 0xFFFFFF);
// A filled plot of a profile of means (0 black, 255 white at maxValue 255): the filled height
// grows with darkness, a blank row draws nothing.
std::shared_ptr<Graph> drawGrayCountGraph(Sprite& container, const std::vector<double>& data,
                                          double maxValue, double scaleX = 1, double scaleY = 1,
                                          double threshold = 0, std::uint32_t color = 0xFFFFFF);

}  // namespace paxu
