#pragma once
// A vertical slider for scrolling lists; reports its value with "change" when a drag ends or
// the track is tapped.
#include <memory>
#include <optional>

#include "myUI/WindowPointer.h"
#include "platform/DisplayObject.h"

namespace paxu {

class SliderV2 : public Sprite {
 public:
  struct Options {
    std::optional<double> width = {}, height = {}, min = {}, max = {}, init = {}, thumbHeight = {};
  };

  SliderV2();
  std::string className() const override { return "SliderV2"; }

  void init(const Options& option);
  int value() const { return _value; }
  // Thumb top at value_ percent of the whole height.
  void setTumbPos(double value_);
  void reset();
  void setThumbHeight(double h);
  double thumbHeight() const { return _thumbH; }

  const std::shared_ptr<Sprite>& thumb() const { return _thumb; }
  double sliderWidth() const { return _w; }
  double sliderHeight() const { return _h; }
  bool dragging() const { return _dragging; }

 private:
  void draw();
  void drawThumb();
  double localY(const MouseEvent& e) const;
  void computeValue();
  void dispatchChange();
  void onThumbDown(MouseEvent& e);
  void onWindowMove(MouseEvent& e);
  void endDrag();
  void onTrackTap(MouseEvent& e);

  double _w, _h, _thumbH, _min = 0, _max = 100, _init = 0;
  int _value = 0;
  bool _dragging = false;
  double _grab = 0;
  std::shared_ptr<Sprite> _thumb;
  WindowPointer _pointer;
};

}  // namespace paxu
