/*
 * Draws a rectangular button with one centred text field and keeps two signals apart: the
 * background shows whether the button is pressed, the text colour whether it is toggled. Mouse
 * down and up repaint the background in any mode, while a click flips the toggle only in toggle
 * mode. A changed label goes through setLabel(), which centres the text again.
 */
#include "myUI/BasicButton.h"

#include "platform/Graphics.h"
#include "platform/TextField.h"

namespace paxu {

BasicButton::BasicButton(std::string label, double width, double height, std::uint32_t color)
    : _w(width), _h(height), _color(color), _bg(color) {
  // The text field takes no mouse events of its own, so listeners see the button as the target.
  mouseChildren = false;
  buttonMode = true;
  _text = make<TextField>();
  _text->selectable = false;
  _text->mouseEnabled = false;
  // The field sizes itself to its text; centreText() relies on that size.
  _text->setAutoSize("left");
  TextFormat f;
  f.font = "_sans";
  f.size = 16;
  f.color = TEXT_COLOR;
  _text->setDefaultTextFormat(f);
  addChild(_text);
  drawBackground(_color);
  setLabel(label);
  addEventListener(MouseEvent::MOUSE_DOWN, [this](Event&) { drawBackground(ACTIVE_COLOR); });
  addEventListener(MouseEvent::MOUSE_UP, [this](Event&) { drawBackground(_color); });
  addEventListener(MouseEvent::CLICK, [this](Event&) {
    if (!_isToggleMode) return;
    if (_toggle)
      toggleOff();
    else
      toggleOn();
  });
}

void BasicButton::drawBackground(std::uint32_t color) {
  _bg = color;
  // Without the clear, each press and release would add another rectangle to the drawing.
  graphics().clear();
  graphics().lineStyle(0, 0x000000);
  graphics().beginFill(color);
  graphics().drawRect(0, 0, _w, _h);
  graphics().endFill();
}

void BasicButton::setLabel(const std::string& l) {
  _label = l;
  TextFormat f = _text->defaultTextFormat();
  f.font = "_sans";
  f.size = 16;
  // The default format applies to text set afterwards, so it has to come before setText().
  _text->setDefaultTextFormat(f);
  _text->setText(l);
  centreText();
}

// The colour is not remembered: the next activateColor() or resetColor() replaces it.
void BasicButton::setFontColor(std::uint32_t c) { _text->setTextColor(c); }

void BasicButton::centreText() {
  // A text 60 wide in a button 300 wide starts at x = (300 - 60) / 2 = 120.
  _text->setPosition((_w - _text->width()) / 2, (_h - _text->height()) / 2);
}

void BasicButton::activateColor() { _text->setTextColor(ACTIVE_COLOR); }
void BasicButton::resetColor() { _text->setTextColor(TEXT_COLOR); }

void BasicButton::toggleOn() {
  _toggle = true;
  activateColor();
}

void BasicButton::toggleOff() {
  _toggle = false;
  resetColor();
}

}  // namespace paxu
