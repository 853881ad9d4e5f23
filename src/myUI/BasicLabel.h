/*
 * Declares a row that keeps its text in a TextField and its selection as a flag with matching
 * colours. The row does not listen for clicks: the owner calls selected() and deselected(), and
 * has to deselect the previous row itself.
 */
#pragma once
// A row of a file or history list: text beside an optional icon, with a selected look.
#include <memory>
#include <string>

#include "myUI/Icons.h"
#include "platform/DisplayObject.h"
#include "platform/TextField.h"

namespace paxu {

class BasicLabel : public Sprite {
 public:
  static constexpr std::uint32_t SELECTED_BACKGROUND = 0xFF9933;

  BasicLabel(std::string text = "", double width = 500, double height = 50);
  std::string className() const override { return "BasicLabel"; }

  std::string text() const override { return _field->getText(); }
  void setText(const std::string& t) { _field->setText(t); }
  void setTextColor(std::uint32_t c);
  // Only stored; a row that is already selected shows it at the next selected().
  void setColorSelected(std::uint32_t c) { _colorSelected = c; }

  void setIcon(const IconAsset& icon);
  void removeIcon();
  // Null until setIcon() is called and again after removeIcon().
  const std::shared_ptr<SvgBitmap>& icon() const { return _icon; }

  void selected();
  void deselected();
  bool isSelected() const { return _selected; }

  // Data for the owning list.
  std::string filePath;
  std::uint32_t index = 0;
  std::string server_IP;

  const std::shared_ptr<TextField>& textField() const { return _field; }
  std::uint32_t backgroundColor() const { return _bg; }

 private:
  void drawBackground(std::uint32_t color);

  double _w, _h;
  std::uint32_t _bg = 0x000000;
  // The colour for the unselected state; the constructor also uses it for the field's default
  // format.
  std::uint32_t _textColor = 0xFFFFFF;
  std::uint32_t _colorSelected = 0xFFFFFF;
  bool _selected = false;
  // Created in the constructor and never replaced, so text() and setText() use it without a null
  // check.
  std::shared_ptr<TextField> _field;
  std::shared_ptr<SvgBitmap> _icon;
};

}  // namespace paxu
