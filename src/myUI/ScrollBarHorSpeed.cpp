/*
 * Draws a slider with a fixed line and marks, and reports a rounded value when a drag ends or the
 * bar is tapped. The gradient, line and marks lie in the bar's own graphics, beneath a transparent
 * track and the thumb. updateScrollbar() first runs on the first frame and scales the thumb. Since
 * travel() reads the thumb's actual width, the value depends on that scaling.
 */
#include "myUI/ScrollBarHorSpeed.h"

#include <algorithm>
#include <cmath>

#include "myUI/CompoEvent.h"
#include "myUI/MyGraphics.h"
#include "platform/Graphics.h"

namespace paxu {

ScrollBarHorSpeed::ScrollBarHorSpeed(double w, double h, int maxValue)
    : _w(w),
      _h(h),
      _maxValue(maxValue),
      _pointer(
          this,
          {[this](MouseEvent& e) { onWindowMove(e); }, [this](MouseEvent&) { onWindowUp(); }, {}}) {
  _track = make<Shape>();
  _thumb = make<Sprite>();
  _thumb->buttonMode = true;
  addChild(_track);
  addChild(_thumb);
  draw();
  _thumb->setPosition(16, LINE_Y);
  _thumb->on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) { onThumbDown(e); });
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onTap(e); });
  _frame = addEventListener(Event::ENTER_FRAME, [this](Event&) {
    removeEventListener(Event::ENTER_FRAME, _frame);
    updateScrollbar();
  });
}

void ScrollBarHorSpeed::draw() {
  graphics().clear();
  // The height comes before the width in this call. It must precede the line and marks, which
  // would otherwise be covered by the gradient.
  MyGraphics::applyGradientColor(graphics(), _h, _w, true);
  Graphics& t = graphics();
  t.lineStyle(3, 0xCCCCCC);
  t.moveTo(16, LINE_Y);
  t.lineTo(_w - 16, LINE_Y);
  t.lineStyle(5, 0xCCCCCC);
  for (double x : {16.0, _w / 2 - 5, _w / 2 + 5, _w - 27, _w - 17, _w - 7}) {
    t.moveTo(x, 12);
    t.lineTo(x + 1, 12);
  }
  t.lineStyle();
  Graphics& g = _thumb->graphics();
  g.clear();
  g.lineStyle(2, 0xCCCCCC);
  g.beginFill(0x333333);
  // The circle is drawn 16 across, and updateScrollbar() later stretches it with its outline to
  // THUMB_SIZE.
  g.drawCircle(0, 0, 8);
  g.endFill();
}

// The track is the face that takes taps: the whole bar.
void ScrollBarHorSpeed::updateScrollbar() {
  Graphics& t = _track->graphics();
  t.clear();
  // Alpha 0 keeps the face invisible, so the gradient and marks below it still show.
  t.beginFill(0x000000, 0);
  t.drawRect(0, 0, _w, _h);
  t.endFill();
  _thumb->setWidth(THUMB_SIZE);
  _thumb->setHeight(THUMB_SIZE);
}

void ScrollBarHorSpeed::setMaxValue(int max) {
  _maxValue = max;
  _thumb->setX(0);
  updateScrollbar();
}

void ScrollBarHorSpeed::setTumbPos(double v) {
  // A maximum of 0 leaves the thumb where it is instead of dividing by zero. Neither _value nor
  // the listeners are touched.
  if (_maxValue != 0) _thumb->setX(v / _maxValue * _w);
}

double ScrollBarHorSpeed::localX(const MouseEvent& e) const {
  return globalToLocal({e.stageX, e.stageY}).x;
}

void ScrollBarHorSpeed::computeValue() {
  const double t = travel();
  // A bar no wider than its thumb has no travel and reports 0.
  _value = t > 0 ? int(std::lround(_thumb->x() / t * _maxValue)) : 0;
}

void ScrollBarHorSpeed::dispatchChange() {
  CompoEvent e(CompoEvent::CHANGE, _value);
  dispatchEvent(e);
}

void ScrollBarHorSpeed::onThumbDown(MouseEvent& e) {
  _dragging = true;
  _grab = localX(e) - _thumb->x();
}

void ScrollBarHorSpeed::onWindowMove(MouseEvent& e) {
  if (!_dragging) return;
  // On a bar 480 wide with the thumb at 32 the range is 16 to 464, the ends of the drawn line. The
  // floor of 0 keeps the clamp's bounds in order on a narrow bar.
  _thumb->setX(std::clamp(localX(e) - _grab, 16.0, 16 + std::max(0.0, travel())));
}

void ScrollBarHorSpeed::onWindowUp() {
  if (!_dragging) return;
  // Cleared before the report, so listeners see dragging() as false.
  _dragging = false;
  computeValue();
  dispatchChange();
}

void ScrollBarHorSpeed::onTap(MouseEvent& e) {
  // Clicks on the thumb are skipped, as the drag handlers report for it.
  if (e.target() == static_cast<EventDispatcher*>(_thumb.get())) return;
  _thumb->setX(localX(e));
  computeValue();
  dispatchChange();
}

}  // namespace paxu
