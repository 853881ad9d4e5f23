#pragma once
// A caption: centred text over an optional rounded back panel. label is an identifier that
// click handlers test.
#include <memory>
#include <optional>
#include <string>

#include "platform/DisplayObject.h"
#include "platform/TextField.h"

namespace paxu {

class BasicNameLabel : public Sprite {
 public:
  static constexpr std::uint32_t TEXT_COLOR = 0xFFFFFA;

  // Without a format the caption uses defaultFormat(); callers that want another one start
  // from it.
  BasicNameLabel(std::string text = "", double width = 200, double height = 50,
                 std::optional<TextFormat> format = std::nullopt);
  std::string className() const override { return "BasicNameLabel"; }
  static TextFormat defaultFormat();

  std::string text() const override { return _field->getText(); }
  void setText(const std::string& t);
  // A null text shows an empty caption.
  void setText(const char* t) { setText(std::string(t ? t : "")); }
  void setFormat(const TextFormat& f);
  void setTextColor(std::uint32_t c);
  // Text set from now on is bold.
  void setBold();

  std::string label() const override { return _label; }
  // The caption's own area; the text box, as wide as the caption, is shifted to centre a
  // short text.
  Rectangle localBounds() const override { return {0, 0, _w, _h}; }
  void setLabel(const std::string& l) { _label = l; }

  // Fills the back panel, sized to the text as it is now; replaces any earlier panel.
  void drawBackPanel(std::uint32_t color);

  const std::shared_ptr<TextField>& textField() const { return _field; }
  const std::shared_ptr<Shape>& backPanel() const { return _backPanel; }
  double captionWidth() const { return _w; }
  double captionHeight() const { return _h; }

 private:
  void centre(bool byText);
  double naturalWidth() const;

  std::string _label;
  double _w, _h;
  std::shared_ptr<Shape> _backPanel;
  std::shared_ptr<TextField> _field;
};

}  // namespace paxu
