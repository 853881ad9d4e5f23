/*
 * Lays out a list row with a column for the icon at the left and wrapped text beside it, and
 * repaints it when its selection changes. The layout is worked out once from the size and
 * Settings::scale at construction. selected() saves the text colour that deselected() later puts
 * back, and both redraw the background.
 */
#include "myUI/BasicLabel.h"

#include "config/Settings.h"
#include "platform/Graphics.h"

namespace paxu {

BasicLabel::BasicLabel(std::string text, double width, double height) : _w(width), _h(height) {
  const double s = Settings::scale;
  mouseChildren = false;
  doubleClickEnabled = true;
  drawBackground(0x000000);
  _field = make<TextField>();
  _field->multiline = true;
  _field->wordWrap = true;
  _field->selectable = false;
  TextFormat f;
  f.font = "ARIAL";
  f.size = 12 * s;
  f.color = _textColor;
  _field->setDefaultTextFormat(f);
  // The first 48 units, at scale 1, are left for the icon. The text box is 36 high, so a row 50
  // high places it at y = 7.
  _field->setPosition(48 * s, (height - 36 * s) / 2);
  _field->setWidth(width - 48 * s);
  _field->setHeight(36 * s);
  _field->setText(text);
  addChild(_field);
}

void BasicLabel::drawBackground(std::uint32_t color) {
  const double s = Settings::scale;
  _bg = color;
  Graphics& g = graphics();
  g.clear();
  g.lineStyle(0, 0x000000);
  g.beginFill(color);
  g.drawRect(0, 0, _w, _h);
  g.endFill();
  // A grey line along the top edge separates the rows; at scale 1 in a row 500 wide it runs from x
  // = 16 to 484.
  g.lineStyle(0, 0x333333);
  g.moveTo(16 * s, 0);
  g.lineTo(_w - 16 * s, 0);
  g.lineStyle();
}

void BasicLabel::setTextColor(std::uint32_t c) {
  _textColor = c;
  _field->setTextColor(c);
}

void BasicLabel::setIcon(const IconAsset& icon) {
  // Taking the old icon out first keeps the row to one icon at most.
  removeIcon();
  _icon = Icons::make(icon, Settings::scale);
  _icon->smoothing = true;
  addChild(_icon);
}

void BasicLabel::removeIcon() {
  // icon() hands out the pointer, so the image may have been moved to another parent; it is
  // removed only while it is still a child of this row.
  if (_icon && _icon->parent() == this) removeChild(_icon.get());
  _icon.reset();
}

void BasicLabel::selected() {
  _selected = true;
  _textColor = _field->defaultTextFormat().color;
  _field->setTextColor(_colorSelected);
  drawBackground(SELECTED_BACKGROUND);
}

void BasicLabel::deselected() {
  _selected = false;
  _field->setTextColor(_textColor);
  drawBackground(0x000000);
}

}  // namespace paxu
