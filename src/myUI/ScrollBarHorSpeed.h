#pragma once
// A continuous slider for the animation's timer period, for the diagnostics panels.
#include <memory>

#include "myUI/WindowPointer.h"
#include "platform/DisplayObject.h"

namespace paxu {

class ScrollBarHorSpeed : public Sprite {
 public:
  ScrollBarHorSpeed(double scrollBarWidth, double scrollBarHeight, int maxValue = 100);
  std::string className() const override { return "ScrollBarHorSpeed"; }

  int maxValue() const { return _maxValue; }
  void setMaxValue(int max);
  void setTumbPos(double value);
  // Sizes the track to the bar and shows the thumb at 32 x 32 pixels.
  void updateScrollbar();
  int value() const { return _value; }

  const std::shared_ptr<Sprite>& thumb() const { return _thumb; }
  const std::shared_ptr<Shape>& track() const { return _track; }
  bool dragging() const { return _dragging; }

 private:
  static constexpr double LINE_Y = 32;
  static constexpr double THUMB_SIZE = 32;
  void draw();
  double travel() const { return _w - _thumb->width(); }
  double localX(const MouseEvent& e) const;
  void computeValue();
  void dispatchChange();
  void onThumbDown(MouseEvent& e);
  void onWindowMove(MouseEvent& e);
  void onWindowUp();
  void onTap(MouseEvent& e);

  double _w, _h;
  int _maxValue;
  int _value = 0;
  bool _dragging = false;
  double _grab = 0;
  std::shared_ptr<Shape> _track;
  std::shared_ptr<Sprite> _thumb;
  ListenerId _frame = 0;
  WindowPointer _pointer;
};

}  // namespace paxu
