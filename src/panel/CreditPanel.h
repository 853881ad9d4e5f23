/*
 * Declares a sprite that is also a managed panel and holds its logo and three text fields by
 * shared pointer. The sizes start at 0 and the pointers start null. The getters for the pointers
 * return references to the members themselves, so a caller that wants to keep a field longer than
 * the panel must copy the pointer.
 */
#pragma once
// The credits: the maker's logo, the version, the copyright notice and the web address. A tap
// puts it away.
#include <memory>
#include <string>

#include "managers/PanelInterface.h"
#include "platform/DisplayObject.h"
#include "platform/SvgImage.h"
#include "platform/TextField.h"

namespace paxu {

class CreditPanel : public Sprite, public PanelInterface {
 public:
  CreditPanel();
  std::string className() const override { return "CreditPanel"; }
  std::string ToString() const { return "My name is CreditPanel !"; }

  void resize() override;

  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }
  const std::shared_ptr<SvgBitmap>& logo() const { return _logo; }
  const std::shared_ptr<TextField>& version() const { return _version; }
  const std::shared_ptr<TextField>& copyright() const { return _copyright; }
  const std::shared_ptr<TextField>& address() const { return _address; }

 private:
  void init();
  void build();
  std::shared_ptr<TextField> line(double y);
  void onTap();

  double _width = 0, _height = 0;
  double _scale = 1, _adHeight = 0;
  std::shared_ptr<SvgBitmap> _logo;
  std::shared_ptr<TextField> _version, _copyright, _address;
  ListenerId _addedListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
