#pragma once
// A vertical scroll bar against the right edge of a multi-line text label. It sits in the
// label's parent coordinates and follows the label's scrolling and size.
#include <memory>

#include "myUI/WindowPointer.h"
#include "platform/DisplayObject.h"
#include "platform/TextField.h"

namespace paxu {

class ScrollBar : public Sprite {
 public:
  explicit ScrollBar(std::shared_ptr<TextField> textfield);
  ~ScrollBar() override;
  std::string className() const override { return "ScrollBar"; }

  double scrollbarWidth() const { return _barWidth; }
  void setScrollbarWidth(double w);

  const std::shared_ptr<Shape>& track() const { return _track; }
  const std::shared_ptr<Sprite>& thumb() const { return _thumb; }
  bool dragging() const { return _dragging; }

 private:
  // A change to show: the bar listens for the next frame until it has drawn it.
  void flag();
  void listen();
  void onFrame();
  void update();
  void onScroll();
  void onThumbDown(MouseEvent& e);
  void onWindowMove(MouseEvent& e);
  void onWindowUp();
  void scrollToThumb();

  std::shared_ptr<TextField> _field;
  double _barWidth = 15;
  double _thumbHeight = 10;
  double _lastFieldHeight = -1;
  bool _changed = true;
  bool _dragging = false;
  double _grab = 0;
  ListenerId _scrollId = 0, _resizeId = 0, _frameId = 0;
  std::shared_ptr<Shape> _track;
  std::shared_ptr<Sprite> _thumb;
  WindowPointer _pointer;
};

}  // namespace paxu
