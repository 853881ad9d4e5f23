#pragma once
// The reading speed of anime mode as seven dot buttons, slowest first: every dot from the
// slowest up to the chosen speed is lit. A choice applies to the animation at once and is kept
// in the store. The dots look different while the animation is stopped (off mode).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "myUI/BasicIconButton.h"
#include "platform/DisplayObject.h"

namespace paxu {

class SpeedControlPanel : public Sprite {
 public:
  // Timer periods in milliseconds, slowest first.
  static constexpr std::array<int, 7> PERIODS = {2000, 1500, 1200, 900, 750, 600, 450};

  SpeedControlPanel(double width, double height, bool isHorizontal = true);
  std::string className() const override { return "SpeedControlPanel"; }
  std::string ToString() const { return "My name is SpeedControlPanel !"; }

  void resize();
  // The panel's own area (its gradient is drawn in whole pixels).
  Rectangle localBounds() const override { return {0, 0, _width, _height}; }
  void setOnMode();
  void setOffMode();

  bool isOffMode() const { return _offMode; }
  bool isHorizontal() const { return _isHorizontal; }
  int timerPeriod() const { return _timerPeriod; }
  const std::vector<std::shared_ptr<BasicIconButton>>& buttons() const { return _buttons; }
  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }

 private:
  void init();
  void readStoredPeriod();
  void showLevel();
  void onClick(MouseEvent& e);
  void choose(int period);

  double _width, _height;
  bool _isHorizontal;
  int _timerPeriod = 900;
  bool _offMode = true;
  bool _initialised = false;
  std::vector<std::shared_ptr<BasicIconButton>> _buttons;
  // What the dots were last built for.
  struct Built {
    double width = -1, height = -1;
    bool isHorizontal = false;
    double scale = 0;
    bool operator==(const Built&) const = default;
  } _built;
  ListenerId _addedListener = 0;
};

}  // namespace paxu
