#pragma once
// An icon button: a normal image, a pressed or active image, and optionally the active image
// of off mode, over the dark gradient. It does not act itself: the owning panel reads label.
#include <memory>
#include <string>

#include "myUI/Icons.h"
#include "platform/DisplayObject.h"

namespace paxu {

class BasicIconButton : public Sprite {
 public:
  BasicIconButton(IconAsset icon1, IconAsset icon2, std::string label = "", double width = 48,
                  double height = 48, bool isHorizontal = true, std::uint32_t color = 0x333333,
                  std::uint32_t colorLine = 0);
  std::string className() const override { return "BasicIconButton"; }

  std::string label() const override { return _label; }
  // The button's own area; a large icon may reach beyond it.
  Rectangle localBounds() const override { return {0, 0, _w, _h}; }
  double buttonWidth() const { return _w; }
  double buttonHeight() const { return _h; }
  void setLabel(const std::string& l) { _label = l; }

  // The active image while in off mode; it takes the icon scale in force now.
  void setIcon3(const IconAsset& icon3);
  void setIconScale(double s);
  double iconScale() const { return _iconScale; }

  void activateColor();
  void resetColor();
  // Shows what a new button of the same kind shows after setOffMode(offMode) and, when lit,
  // activateColor(): not toggled; a face that is already right is left alone.
  void showAsNew(bool offMode, bool lit);
  void toggleOn();
  void toggleOff();

  bool toggle() const { return _toggle; }
  bool isToggleMode() const { return _isToggleMode; }
  void setToggleMode(bool v) { _isToggleMode = v; }
  bool isOffMode() const { return _isOffMode; }
  void setOffMode(bool v) { _isOffMode = v; }
  std::uint32_t color() const { return _color; }

  // The images, for layout checks and the looks.
  const std::shared_ptr<SvgBitmap>& icon1() const { return _icon1; }
  const std::shared_ptr<SvgBitmap>& icon2() const { return _icon2; }
  const std::shared_ptr<SvgBitmap>& icon3() const { return _icon3; }

 private:
  void drawBackground();
  void centre(SvgBitmap& icon) const;
  void onDown();
  void onUp();
  void onClick();

  std::string _label;
  double _w, _h;
  bool _isHorizontal;
  std::uint32_t _color, _colorLine;
  double _iconScale;
  bool _toggle = false, _isToggleMode = false, _isOffMode = false;
  std::shared_ptr<SvgBitmap> _icon1, _icon2, _icon3;
};

}  // namespace paxu
