/*
 * Declares a sprite that holds its label, its fixed size and a toggle state shown through the text
 * colour. Clicks change that state only after setToggleMode(true), but the owner can call
 * toggleOn() and toggleOff() in either mode.
 */
#pragma once
// A text button. It does not act itself: the owning panel reads label.
#include <memory>
#include <string>

#include "platform/DisplayObject.h"

namespace paxu {

class TextField;

class BasicButton : public Sprite {
 public:
  static constexpr std::uint32_t TEXT_COLOR = 0xCCCCCC;
  static constexpr std::uint32_t ACTIVE_COLOR = 0xFF9933;

  BasicButton(std::string label = "", double width = 300, double height = 100,
              std::uint32_t color = 0x333333);
  std::string className() const override { return "BasicButton"; }

  std::string label() const override { return _label; }
  void setLabel(const std::string& l);
  void setFontColor(std::uint32_t c);

  bool isToggleMode() const { return _isToggleMode; }
  // Changes only how later clicks are handled; the current toggle state and text colour stay.
  void setToggleMode(bool v) { _isToggleMode = v; }
  bool toggle() const { return _toggle; }
  void toggleOn();
  void toggleOff();
  // Recolours the text without touching toggle(), so a button can look active while its state is
  // off.
  void activateColor();
  void resetColor();

  const std::shared_ptr<TextField>& textField() const { return _text; }
  std::uint32_t backgroundColor() const { return _bg; }

 private:
  void drawBackground(std::uint32_t color);
  void centreText();

  std::string _label;
  double _w, _h;
  // _color is the resting background; _bg is the one painted last, which differs while the button
  // is pressed.
  std::uint32_t _color, _bg;
  bool _isToggleMode = false, _toggle = false;
  std::shared_ptr<TextField> _text;
};

}  // namespace paxu
