#pragma once
// A diagnostic overlay that plots the profiles panel detection cut a page by: the row profile,
// its second difference with the row threshold, and for every row of panels the absolute
// second difference of its column profile with the column threshold.
#include <memory>
#include <string>
#include <vector>

#include "formats/KomaResult.h"
#include "managers/PanelInterface.h"
#include "managers/SpritePool.h"
#include "platform/DisplayObject.h"

namespace paxu {

class HistogramPanel : public Sprite, public PanelInterface {
 public:
  static constexpr unsigned POOL_SIZE = 20;
  static constexpr unsigned POOL_GROWTH = 10;
  static constexpr std::uint32_t CONTAINER_COLOR = 0x111111;
  static constexpr double MAX_VALUE = 255;

  HistogramPanel();
  std::string className() const override { return "HistogramPanel"; }
  std::string ToString() const { return "My name is HistogramPanel !"; }

  void drawHistogram(const KomaResult& result);
  // Gives every drawn container back to the pool and repaints the black background.
  void clear();
  void resize() override;

  int panelNumber() const { return _panelNumber; }
  // 1, 2 or 3: sets the position at the next resize.
  void setPanelNumber(int n) { _panelNumber = n; }

  const SpritePool& pool() const { return _pool; }
  // The containers of the last drawing, in drawing order.
  const std::vector<SpritePool::Ptr>& containers() const { return _containers; }
  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }

 private:
  void init();
  SpritePool::Ptr container(double x, double y, double w, double h);

  int _panelNumber = 1;
  double _width = 0, _height = 0;
  SpritePool _pool{POOL_SIZE, POOL_GROWTH};
  std::vector<SpritePool::Ptr> _containers;
  bool _initialised = false;
  ListenerId _added = 0;
};

}  // namespace paxu
