#include "myUI/BasicNameLabel.h"

#include "config/Settings.h"
#include "platform/Graphics.h"

namespace paxu {

TextFormat BasicNameLabel::defaultFormat() {
  TextFormat f;
  f.font = "_等幅";
  f.size = 14 * Settings::scale;
  f.color = TEXT_COLOR;
  return f;
}

BasicNameLabel::BasicNameLabel(std::string text, double width, double height,
                               std::optional<TextFormat> format)
    : _w(width), _h(height) {
  _backPanel = make<Shape>();
  addChild(_backPanel);
  _field = make<TextField>();
  _field->multiline = true;
  _field->wordWrap = true;
  _field->selectable = false;
  _field->setWidth(width);
  _field->setDefaultTextFormat(format.value_or(defaultFormat()));
  _field->setTextColor(TEXT_COLOR);
  _field->setAutoSize("left");
  addChild(_field);
  setText(text);
}

void BasicNameLabel::setText(const std::string& t) {
  _field->setText(t);
  centre(true);
}

void BasicNameLabel::setFormat(const TextFormat& f) {
  _field->setDefaultTextFormat(f);
  centre(naturalWidth() < _w);
}

void BasicNameLabel::setTextColor(std::uint32_t c) { _field->setTextColor(c); }

void BasicNameLabel::setBold() {
  TextFormat f = _field->defaultTextFormat();
  f.bold = true;
  _field->setDefaultTextFormat(f);
}

// A text narrower than the caption is centred across it; a wider one starts at the left edge
// and wraps. Both are centred from top to bottom.
void BasicNameLabel::centre(bool byText) {
  _field->setY(_h / 2 - _field->height() / 2);
  const double natural = naturalWidth();
  if (byText && natural < _w)
    _field->setX(_w / 2 - natural / 2 - 3);
  else
    _field->setX(0);
}

// The width of the text on one line, before the caption's width wraps it.
double BasicNameLabel::naturalWidth() const {
  if (const auto w = _field->unwrappedTextWidth()) return *w;
  _field->wordWrap = false;
  const double w = _field->textWidth();
  _field->wordWrap = true;
  return w;
}

void BasicNameLabel::drawBackPanel(std::uint32_t color) {
  const double tw = _field->textWidth(), th = _field->textHeight();
  const double insetX = (_w - tw) / 2 * 0.5, insetY = (_h - th) / 2 * 0.75;
  const double corner = 12 * Settings::scale;
  Graphics& g = _backPanel->graphics();
  g.clear();
  g.beginFill(color);
  g.drawRoundRect(insetX, insetY, _w - 2 * insetX, _h - 2 * insetY, corner);
  g.endFill();
}

}  // namespace paxu
