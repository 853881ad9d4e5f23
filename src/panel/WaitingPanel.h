#pragma once
// The overlay shown while a remote page stream is being opened: a dark field with twelve dots on
// a ring, the lit dot moving one place per frame with a tail of three.
#include <array>
#include <memory>

#include "platform/DisplayObject.h"

namespace paxu {

class WaitingPanel : public Sprite {
 public:
  static constexpr int DOTS = 12;
  WaitingPanel();
  ~WaitingPanel() override;
  std::string className() const override { return "WaitingPanel"; }

  // One frame: dot c lit, the three behind it at 0.75, 0.5 and 0.25; then c moves on.
  void step();
  int counter() const { return _counter; }
  const std::shared_ptr<Shape>& dot(int i) const { return _dots.at(std::size_t(i)); }
  double ringRadius() const { return _radius; }

  // Lets the protocol client make one of these for each stream it opens.
  static void install();

 private:
  void build();
  std::array<std::shared_ptr<Shape>, DOTS> _dots;
  int _counter = 0;
  double _radius = 0;
  ListenerId _added = 0, _frame = 0;
};

}  // namespace paxu
