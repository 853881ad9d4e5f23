/*
 * Draws a horizontal page slider and converts between the thumb's position and a page index. The
 * thumb is moved from two sides: followFile() places it when the file manager has loaded a file or
 * page, and the pointer handlers place it on a drag or tap. Only the pointer handlers recompute
 * _value and dispatch events, so following the file manager never reports a choice of its own. The
 * thumb's x is the shared state: computeValue() and the fill bar both read it, so it must be set
 * before either runs.
 */
#include "myUI/PageScrollBarBase.h"

#include <algorithm>
#include <cmath>

#include "managers/FileManager.h"
#include "myUI/CompoEvent.h"
#include "myUI/MyGraphics.h"
#include "platform/Graphics.h"

namespace paxu {

PageScrollBarBase::PageScrollBarBase(double width, double height, int maxValue, Style style)
    : _w(width),
      _h(height),
      _style(style),
      _lineY(style.lineAtHalfHeight ? height / 2 : 32),
      _maxValue(maxValue),
      _pointer(
          this,
          {[this](MouseEvent& e) { onWindowMove(e); }, [this](MouseEvent&) { onWindowUp(); }, {}}) {
  _track = make<Shape>();
  _fill = make<Shape>();
  _thumb = make<Sprite>();
  _thumb->buttonMode = true;
  addChild(_track);
  addChild(_fill);
  addChild(_thumb);
  drawBackground();
  drawTrack();
  drawThumb();
  _thumb->setPosition(thumbStart(), _lineY);
  auto& fm = FileManager::getInstance();
  _fileLoaded = fm.addEventListener(FileManager::FILE_LOADED, [this](Event&) { followFile(); });
  _pageLoaded = fm.addEventListener(FileManager::PAGE_LOADED, [this](Event&) { followFile(); });
  _thumb->on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) { onThumbDown(e); });
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onTap(e); });
  _frame = addEventListener(Event::ENTER_FRAME, [this](Event&) { onFirstFrame(); });
}

// The listeners capture this and the file manager is a singleton, so they must be taken off before
// the bar goes.
PageScrollBarBase::~PageScrollBarBase() {
  auto& fm = FileManager::getInstance();
  fm.removeEventListener(FileManager::FILE_LOADED, _fileLoaded);
  fm.removeEventListener(FileManager::PAGE_LOADED, _pageLoaded);
}

// applyGradientColor() adds to what is already drawn, so the old background has to be cleared
// first. It takes the height before the width.
void PageScrollBarBase::drawBackground() {
  graphics().clear();
  if (_style.gradientBackground) {
    MyGraphics::applyGradientColor(graphics(), _h, _w, true);
  } else {
    graphics().beginFill(0x000000);
    graphics().drawRect(0, 0, _w, _h);
    graphics().endFill();
  }
}

void PageScrollBarBase::drawTrack() {
  Graphics& g = _track->graphics();
  g.clear();
  g.lineStyle(3, 0xCCCCCC);
  g.moveTo(thumbStart(), _lineY);
  g.lineTo(_w - thumbStart(), _lineY);
  if (_style.marks) {
    g.lineStyle(5, 0xCCCCCC);
    // One mark at the start, two about the middle and three at the end. A bar 400 wide has them at
    // 16, 195, 205, 373, 383 and 393.
    for (double x : {16.0, _w / 2 - 5, _w / 2 + 5, _w - 27, _w - 17, _w - 7}) {
      g.moveTo(x, 12);
      g.lineTo(x + 1, 12);
    }
  }
  g.lineStyle();
}

void PageScrollBarBase::drawThumb() {
  Graphics& g = _thumb->graphics();
  g.clear();
  g.lineStyle(_style.thumbLine, _style.thumbLineColor);
  g.beginFill(_style.thumbFill);
  g.drawCircle(0, 0, _style.thumbDiameter / 2);
  g.endFill();
}

// A bar 400 wide with a 32 thumb and an outline of 2 gives 366. The floor of 0 matters for a bar
// narrower than its thumb: std::clamp in the pointer handlers needs an upper bound no lower than
// the start.
double PageScrollBarBase::travel() const {
  return std::max(0.0, _w - (_style.thumbDiameter + _style.thumbLine));
}

void PageScrollBarBase::updateScrollbar() {
  if (!_style.fillBar) return;
  Graphics& g = _fill->graphics();
  g.clear();
  g.lineStyle(8, 0xCCCCCC);
  g.moveTo(thumbStart(), _lineY);
  g.lineTo(_thumb->x(), _lineY);
  g.lineStyle();
}

void PageScrollBarBase::onFirstFrame() {
  removeEventListener(Event::ENTER_FRAME, _frame);
  _frame = 0;
  if (_style.gradientBackground) drawBackground();
  updateScrollbar();
}

void PageScrollBarBase::setMaxValue(int max) {
  _maxValue = max;
  _thumb->setX(thumbStart());
  updateScrollbar();
}

// With a maximum of 10, page 5 is a share of 0.5, which puts the thumb at 0.5 * 366 + 16 = 199 on
// the 400 wide bar. A maximum of 0 or less leaves it at the start instead of dividing by it.
void PageScrollBarBase::followFile() {
  const auto& fm = FileManager::getInstance();
  _maxValue = fm.totalPage() - _style.maxBelowPageCount;
  const double share = _maxValue > 0 ? double(fm.page()) / _maxValue : 0;
  _thumb->setX(share * travel() + thumbStart());
  updateScrollbar();
}

double PageScrollBarBase::localX(const MouseEvent& e) const {
  return globalToLocal({e.stageX, e.stageY}).x;
}

// The inverse of followFile(): a thumb at 199 gives (199 - 16) / 366 * 10 = 5. Positions between
// two pages round to the nearer one, and a bar without travel gives 0.
void PageScrollBarBase::computeValue() {
  const double t = travel();
  _value = t > 0 ? int(std::lround((_thumb->x() - thumbStart()) / t * _maxValue)) : 0;
}

void PageScrollBarBase::dispatchChange() {
  CompoEvent e(CompoEvent::CHANGE, _value);
  dispatchEvent(e);
}

// The distance from the thumb's centre to the pointer is kept for the whole drag, so the thumb
// doesn't jump under the pointer. Grabbed at 205 with the thumb at 199, it stays 6 behind.
void PageScrollBarBase::onThumbDown(MouseEvent& e) {
  _dragging = true;
  _grab = localX(e) - _thumb->x();
  computeValue();
  showDragNumber(true);
}

// Above the thumb, centred on it, in the bar's own size of type.
void PageScrollBarBase::showDragNumber(bool shown) {
  if (!shown) {
    if (_dragNumber) _dragNumber->setVisible(false);
    return;
  }
  if (!_dragNumber) {
    _dragNumber = make<TextField>();
    _dragNumber->selectable = false;
    // The label lies above the thumb in the child order, so it must not take the pointer's events.
    _dragNumber->mouseEnabled = false;
    _dragNumber->background = true;
    _dragNumber->backgroundColor = 0x333333;
    TextFormat f;
    f.font = "Arial";
    f.size = std::max(12.0, _style.thumbDiameter * 0.6);
    f.color = 0xFFFFFF;
    f.bold = true;
    _dragNumber->setDefaultTextFormat(f);
    _dragNumber->setAutoSize("left");
    addChild(_dragNumber);
  }
  _dragNumber->setText(std::to_string(_value + 1));
  // The width follows the text, so the text is set before the label is centred.
  _dragNumber->setPosition(_thumb->x() - _dragNumber->width() / 2,
                           _lineY - _style.thumbDiameter / 2 - _dragNumber->height() - 2);
  _dragNumber->setVisible(true);
}

void PageScrollBarBase::onWindowMove(MouseEvent& e) {
  if (!_dragging) return;
  _thumb->setX(std::clamp(localX(e) - _grab, thumbStart(), thumbStart() + travel()));
  updateScrollbar();
  // Many pointer positions fall on the same page, so a preview goes out only when the index
  // differs from the last one.
  const int before = _value;
  computeValue();
  showDragNumber(true);
  if (_value != before) {
    CompoEvent preview(CompoEvent::PREVIEW, _value);
    dispatchEvent(preview);
  }
}

// The value is taken before the event goes out, as a listener may load a page and so move the
// thumb. dragging() still answers true while the listeners run.
void PageScrollBarBase::onWindowUp() {
  if (!_dragging) return;
  computeValue();
  showDragNumber(false);
  dispatchChange();
  _dragging = false;
  updateScrollbar();
}

// A tap beside the ends of the track stops at them, so it never names a page before the
// first or after the last.
void PageScrollBarBase::onTap(MouseEvent& e) {
  // A press on the thumb is reported by onWindowUp(), so its click must not report a second time.
  if (e.target() == static_cast<EventDispatcher*>(_thumb.get())) return;
  _thumb->setX(std::clamp(localX(e), thumbStart(), thumbStart() + travel()));
  computeValue();
  updateScrollbar();
  dispatchChange();
}

}  // namespace paxu
