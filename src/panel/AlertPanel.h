#pragma once
// The notice that a chosen file cannot be opened; it goes away at the first tap.
#include <memory>
#include <string>

#include "managers/PanelInterface.h"
#include "platform/DisplayObject.h"
#include "platform/SvgImage.h"

namespace paxu {

class AlertPanel : public Sprite, public PanelInterface {
 public:
  AlertPanel();
  std::string className() const override { return "AlertPanel"; }
  std::string ToString() const { return "My name is AlertPanel !"; }

  void resize() override;

  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }
  const std::shared_ptr<SvgBitmap>& artwork() const { return _artwork; }

 private:
  void init();
  void build();
  void onTap();

  double _width = 0, _height = 0;
  double _scale = 1, _adHeight = 0;
  std::shared_ptr<SvgBitmap> _artwork;
  ListenerId _addedListener = 0, _tapListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
