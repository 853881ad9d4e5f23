/*
 * Shows one of up to three stacked images over a gradient by switching their visibility. Outside
 * toggle mode the face follows mouse down and up; in toggle mode those are ignored and a click
 * flips _toggle, which picks the face through activateColor() or resetColor(). The third image
 * stands in for the second when the button is active in off mode.
 */
#include "myUI/BasicIconButton.h"

#include "myUI/MyGraphics.h"
#include "platform/Graphics.h"

namespace paxu {

BasicIconButton::BasicIconButton(IconAsset icon1, IconAsset icon2, std::string label, double width,
                                 double height, bool isHorizontal, std::uint32_t color,
                                 std::uint32_t colorLine)
    : _label(std::move(label)),
      _w(width),
      _h(height),
      _isHorizontal(isHorizontal),
      _color(color),
      _colorLine(colorLine) {
  // The icon is half as tall as a horizontal button and half as wide as a vertical one.
  _iconScale = (isHorizontal ? height : width) / 48 * 0.5;
  mouseChildren = false;
  buttonMode = true;
  drawBackground();
  // The artwork is 48 units square, so a horizontal button 96 high gets the scale 96 / 48 * 0.5 =
  // 1 and an icon 48 high.
  _icon1 = Icons::make(icon1, _iconScale);
  _icon1->smoothing = true;
  _icon2 = Icons::make(icon2, _iconScale);
  _icon2->smoothing = true;
  centre(*_icon1);
  centre(*_icon2);
  _icon2->setVisible(false);
  addChild(_icon1);
  addChild(_icon2);
  addEventListener(MouseEvent::MOUSE_DOWN, [this](Event&) { onDown(); });
  addEventListener(MouseEvent::MOUSE_UP, [this](Event&) { onUp(); });
  addEventListener(MouseEvent::CLICK, [this](Event&) { onClick(); });
}

void BasicIconButton::drawBackground() {
  graphics().clear();
  // _colorLine serves only as a switch here: 0xFFFFFF makes the last argument false, any other
  // value true.
  MyGraphics::applyGradientColor(graphics(), _h, _w, _isHorizontal, _colorLine != 0xFFFFFF);
}

void BasicIconButton::centre(SvgBitmap& icon) const {
  // At scale 0.5 in a 48 by 48 button the offset is (48 - 24) / 2 = 12; at scale 1.5 it is -12,
  // and the icon reaches over the edges.
  icon.setPosition((_w - 48 * icon.artScale()) / 2, (_h - 48 * icon.artScale()) / 2);
}

void BasicIconButton::setIcon3(const IconAsset& icon3) {
  // A replaced image has to leave the display list first, or it would stay as a child with nothing
  // here controlling it.
  if (_icon3) removeChild(_icon3.get());
  _icon3 = Icons::make(icon3, _iconScale);
  _icon3->smoothing = true;
  centre(*_icon3);
  // Stays hidden even if the button is active now; the next activateColor() or showAsNew()
  // decides.
  _icon3->setVisible(false);
  addChild(_icon3);
}

void BasicIconButton::setIconScale(double s) {
  _iconScale = s;
  for (auto* icon : {_icon1.get(), _icon2.get()}) {
    icon->setArtScale(s);
    // The offset depends on the scale, so each resized icon is placed again.
    centre(*icon);
  }
}

void BasicIconButton::activateColor() {
  // Without a third image, off mode falls back to the second, so the button never goes blank.
  const bool third = _isOffMode && _icon3;
  _icon1->setVisible(false);
  _icon2->setVisible(!third);
  if (_icon3) _icon3->setVisible(third);
}

void BasicIconButton::resetColor() {
  _icon1->setVisible(true);
  _icon2->setVisible(false);
  if (_icon3) _icon3->setVisible(false);
}

void BasicIconButton::showAsNew(bool offMode, bool lit) {
  // Clears the toggle state even when lit is true, so in toggle mode the next click turns the
  // button on.
  _toggle = false;
  _isOffMode = offMode;
  const bool third = lit && _isOffMode && _icon3;
  _icon1->setVisible(!lit);
  _icon2->setVisible(lit && !third);
  if (_icon3) _icon3->setVisible(third);
}

void BasicIconButton::toggleOn() {
  _toggle = true;
  activateColor();
}

void BasicIconButton::toggleOff() {
  _toggle = false;
  resetColor();
}

void BasicIconButton::onDown() {
  // In toggle mode the release would otherwise bring back the normal image and wipe out a toggled
  // face before the click is handled.
  if (_isToggleMode) return;
  _icon1->setVisible(false);
  _icon2->setVisible(true);
}

void BasicIconButton::onUp() {
  if (_isToggleMode) return;
  _icon1->setVisible(true);
  _icon2->setVisible(false);
}

void BasicIconButton::onClick() {
  if (!_isToggleMode) return;
  if (_toggle)
    toggleOff();
  else
    toggleOn();
}

}  // namespace paxu
