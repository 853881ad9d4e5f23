/*
 * Keeps a bar beside a text label in step with its scrolling, in both directions. Scroll events
 * and a new bar width go through flag(), and the next frame redraws once however many changes came
 * in. A resize only calls listen(), since onFrame() compares the heights itself. A drag runs the
 * other way, from the thumb's y through scrollToThumb() to the label's scrollV.
 */
#include "myUI/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "platform/Graphics.h"

namespace paxu {

ScrollBar::ScrollBar(std::shared_ptr<TextField> textfield)
    : _field(std::move(textfield)),
      _pointer(
          this,
          {[this](MouseEvent& e) { onWindowMove(e); }, [this](MouseEvent&) { onWindowUp(); }, {}}) {
  _track = make<Shape>();
  _thumb = make<Sprite>();
  _thumb->setVisible(false);
  addChild(_track);
  addChild(_thumb);
  _scrollId = _field->addEventListener(TextField::SCROLL, [this](Event&) { onScroll(); });
  // The label's height is looked at on the next frame.
  _resizeId = _field->addEventListener(Event::RESIZE, [this](Event&) { listen(); });
  _thumb->on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) { onThumbDown(e); });
  _lastFieldHeight = _field->height();
  flag();
}

// The label is shared and may outlive the bar, so the listeners that capture this are taken off it
// here.
ScrollBar::~ScrollBar() {
  _field->removeEventListener(TextField::SCROLL, _scrollId);
  _field->removeEventListener(Event::RESIZE, _resizeId);
}

void ScrollBar::flag() {
  _changed = true;
  listen();
}

void ScrollBar::listen() {
  // _frameId is 0 while no frame listener is set, so repeated calls never add a second one.
  if (!_frameId) _frameId = addEventListener(Event::ENTER_FRAME, [this](Event&) { onFrame(); });
}

void ScrollBar::setScrollbarWidth(double w) {
  _barWidth = w;
  flag();
}

void ScrollBar::onFrame() {
  if (_field->height() != _lastFieldHeight) {
    _lastFieldHeight = _field->height();
    // The thumb's height and range depend on the label's height, so a drag begun at the old size
    // ends here.
    _dragging = false;
    flag();
  }
  if (_changed) {
    _changed = false;
    update();
  }
  // Nothing more to draw until the next change.
  if (!_changed) {
    removeEventListener(Event::ENTER_FRAME, _frameId);
    _frameId = 0;
  }
}

void ScrollBar::onScroll() {
  // During a drag the thumb leads the text; redrawing from scrollV would snap it to whole lines
  // under the pointer.
  if (_dragging || _field->scrollV() > _field->maxScrollV()) return;
  flag();
}

void ScrollBar::update() {
  const double fx = _field->x() + _field->width(), fy = _field->y(), fh = _field->height();
  Graphics& t = _track->graphics();
  t.clear();
  t.beginFill(0x333333);
  t.drawRect(0, 0, _barWidth, fh);
  t.endFill();
  _track->setPosition(fx, fy);

  const int all = _field->numLines();
  const int first = _field->scrollV();
  const int visible = _field->bottomScrollV() - first + 1;
  _thumb->setVisible(visible < all);
  if (visible >= all) return;
  // With 10 of 40 lines visible in a height of 200 the thumb is 50 high; the minimum of 10 keeps
  // it graspable in long texts.
  _thumbHeight = std::max(10.0, std::floor(fh * visible / all));
  Graphics& g = _thumb->graphics();
  g.clear();
  g.beginFill(0xAAAAAA);
  g.drawRect(0, 0, _barWidth, _thumbHeight);
  g.endFill();
  const int maxFirst = _field->maxScrollV();
  const double share = maxFirst > 1 ? double(first - 1) / (maxFirst - 1) : 0;
  _thumb->setPosition(fx, fy + (fh - _thumbHeight) * share);
}

void ScrollBar::onThumbDown(MouseEvent& e) {
  _dragging = true;
  _grab = globalToLocal({e.stageX, e.stageY}).y - _thumb->y();
}

void ScrollBar::onWindowMove(MouseEvent& e) {
  if (!_dragging) return;
  const double top = _field->y();
  const double bottom = top + _field->height() - _thumbHeight;
  // max(top, bottom) keeps the upper bound from falling below the lower one, which std::clamp
  // requires, when the label is shorter than the thumb.
  _thumb->setY(
      std::clamp(globalToLocal({e.stageX, e.stageY}).y - _grab, top, std::max(top, bottom)));
  scrollToThumb();
}

void ScrollBar::onWindowUp() {
  if (!_dragging) return;
  // Done before _dragging is cleared, so a scroll event raised by this call is still ignored by
  // onScroll().
  scrollToThumb();
  _dragging = false;
}

void ScrollBar::scrollToThumb() {
  const double travel = _field->height() - _thumbHeight;
  if (travel <= 0) return;
  const double share = (_thumb->y() - _field->y()) / travel;
  _field->setScrollV(int(std::lround(_field->maxScrollV() * share)));
}

}  // namespace paxu
