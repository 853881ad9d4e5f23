#pragma once
// A horizontal slider whose value is a page index. It follows the file manager: whenever a file
// or a page has been loaded, the thumb moves to the current page. The reader's choice is
// reported with a "change" CompoEvent; the owner decides what to do with it.
#include <memory>

#include "myUI/WindowPointer.h"
#include "platform/DisplayObject.h"
#include "platform/TextField.h"

namespace paxu {

class PageScrollBarBase : public Sprite {
 public:
  ~PageScrollBarBase() override;

  int maxValue() const { return _maxValue; }
  void setMaxValue(int max);
  int value() const { return _value; }
  // Redraws the fill bar.
  void updateScrollbar();

  const std::shared_ptr<Sprite>& thumb() const { return _thumb; }
  double barWidth() const { return _w; }
  double barHeight() const { return _h; }
  double thumbDiameter() const { return _style.thumbDiameter; }
  double barLineY() const { return _lineY; }
  // How far the thumb's centre can move: the bar less the thumb with its outline.
  double travel() const;
  bool dragging() const { return _dragging; }
  // The page number shown above the thumb while it is dragged (counted from 1); hidden
  // otherwise.
  const std::shared_ptr<TextField>& dragNumber() const { return _dragNumber; }

 protected:
  struct Style {
    double thumbDiameter;
    double thumbLine;
    std::uint32_t thumbLineColor;
    std::uint32_t thumbFill;
    bool lineAtHalfHeight;  // else at y = 32
    bool gradientBackground;
    bool marks;
    bool fillBar;
    int maxBelowPageCount;  // the maximum after a page event is the page count less this
  };
  PageScrollBarBase(double width, double height, int maxValue, Style style);

 private:
  void drawBackground();
  void drawTrack();
  void drawThumb();
  void followFile();
  void onFirstFrame();
  void onThumbDown(MouseEvent& e);
  void onWindowMove(MouseEvent& e);
  void onWindowUp();
  void onTap(MouseEvent& e);
  double localX(const MouseEvent& e) const;
  double thumbStart() const { return _style.thumbDiameter / 2; }
  void computeValue();
  void dispatchChange();
  void showDragNumber(bool shown);

  double _w, _h;
  Style _style;
  double _lineY;
  int _maxValue;
  int _value = 0;
  bool _dragging = false;
  double _grab = 0;
  std::shared_ptr<Shape> _track, _fill;
  std::shared_ptr<Sprite> _thumb;
  std::shared_ptr<TextField> _dragNumber;
  ListenerId _fileLoaded = 0, _pageLoaded = 0, _frame = 0;
  WindowPointer _pointer;
};

}  // namespace paxu
