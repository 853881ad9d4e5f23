/*
 * Draws a vertical slider and maps the top of its thumb to a value between _min and _max. A drag
 * moves only the thumb; the value is computed and sent when the drag ends, while a tap on the
 * track does both at once. init() and setThumbHeight() change the geometry, and reset() then
 * places the thumb for the initial value without reporting it.
 */
#include "myUI/SliderV2.h"

#include <algorithm>
#include <cmath>

#include "config/Settings.h"
#include "myUI/CompoEvent.h"
#include "platform/Graphics.h"

namespace paxu {

// Release and the pointer's third callback both call endDrag(), whose check of _dragging lets only
// the first of them report.
SliderV2::SliderV2()
    : _w(16 * Settings::scale),
      _h(100),
      _thumbH(48 * Settings::scale),
      _pointer(this, {[this](MouseEvent& e) { onWindowMove(e); },
                      [this](MouseEvent&) { endDrag(); }, [this] { endDrag(); }}) {
  _thumb = make<Sprite>();
  _thumb->buttonMode = true;
  _thumb->on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) { onThumbDown(e); });
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onTrackTap(e); });
  draw();
}

// Options left out keep their current values, not the defaults. The thumb's position and _value
// stay as they were until reset() or another move.
void SliderV2::init(const Options& o) {
  _w = o.width.value_or(_w);
  _h = o.height.value_or(_h);
  _min = o.min.value_or(_min);
  _max = o.max.value_or(_max);
  _init = o.init.value_or(_init);
  _thumbH = o.thumbHeight.value_or(_thumbH);
  draw();
}

void SliderV2::draw() {
  const double s = Settings::scale;
  Graphics& g = graphics();
  g.clear();
  // An invisible face over the whole slider takes the taps on the track.
  g.beginFill(0x000000, 0);
  g.drawRect(0, 0, _w, _h);
  g.endFill();
  g.lineStyle(24 * s, 0x333333);
  g.moveTo(_w / 2, 24 * s);
  g.lineTo(_w / 2, _h - 24 * s);
  g.lineStyle();
  drawThumb();
  // init() draws again, so the thumb is added only if it is not already a child.
  if (_thumb->parent() != this) addChild(_thumb);
}

void SliderV2::drawThumb() {
  Graphics& g = _thumb->graphics();
  g.clear();
  g.lineStyle(2 * Settings::scale, 0xCCCCCC);
  g.beginFill(0x000000);
  // The shape starts at y 0, so the thumb's y is the top of its face; half the slider's width, it
  // is centred across it.
  g.drawRoundRect(_w / 4, 0, _w / 2, _thumbH, _w / 2);
  g.endFill();
}

void SliderV2::setThumbHeight(double h) {
  _thumbH = h;
  drawThumb();
}

double SliderV2::localY(const MouseEvent& e) const { return globalToLocal({e.stageX, e.stageY}).y; }

// The drawn thumb is taller than thumbHeight by its outline, so its travel ends a little higher
// than the drag allows; the value clamps the thumb to that travel.
void SliderV2::computeValue() {
  const double travel = _h - _thumb->height();
  // Without this a drag to the bottom could give a share above 1 and a value beyond _max.
  if (_thumb->y() > travel) _thumb->setY(travel);
  const double share = travel > 0 ? _thumb->y() / travel : 0;
  // Halves round upward, also below zero: 2.5 gives 3 and -2.5 gives -2. With limits 0 and 100, y
  // 30 on a travel of 120 gives 25.
  _value = int(std::floor(_min + share * (_max - _min) + 0.5));
}

void SliderV2::dispatchChange() {
  computeValue();
  CompoEvent e(CompoEvent::CHANGE, _value);
  dispatchEvent(e);
}

void SliderV2::onThumbDown(MouseEvent& e) {
  _dragging = true;
  _grab = localY(e) - _thumb->y();
}

void SliderV2::onWindowMove(MouseEvent& e) {
  if (!_dragging) return;
  _thumb->setY(std::clamp(localY(e) - _grab, 0.0, std::max(0.0, _h - _thumbH)));
}

void SliderV2::endDrag() {
  if (!_dragging) return;
  // Cleared first, so a listener of the change sees the drag as over.
  _dragging = false;
  dispatchChange();
}

void SliderV2::onTrackTap(MouseEvent& e) {
  if (e.target() == static_cast<EventDispatcher*>(_thumb.get())) return;
  _thumb->setY(localY(e));
  dispatchChange();
}

// With a height of 400, 25 puts the thumb's top at 100; _value is not updated.
void SliderV2::setTumbPos(double v) { _thumb->setY(v / 100 * _h); }

void SliderV2::reset() {
  // The fraction of _init is cut off, and the thumb is placed by the cut value. An initial 25
  // between 0 and 100, with height 400 and thumb 48, gives y 88; equal limits give 0.
  _value = int(_init);
  const double range = _max - _min;
  _thumb->setY(range != 0 ? (_value - _min) / range * (_h - _thumbH) : 0);
}

}  // namespace paxu
