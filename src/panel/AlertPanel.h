#pragma once
// The notice that a chosen file cannot be opened (or that the reader's place could not be
// saved); it goes away at the first tap. A message, when given, is one line under the artwork.
#include <memory>
#include <string>

#include "managers/PanelInterface.h"
#include "platform/DisplayObject.h"
#include "platform/SvgImage.h"

namespace paxu {

class TextField;

class AlertPanel : public Sprite, public PanelInterface {
 public:
  // Without the artwork (which says that a file cannot be opened) the message stands alone.
  explicit AlertPanel(std::string message = {}, bool artwork = true);
  std::string className() const override { return "AlertPanel"; }
  std::string ToString() const { return "My name is AlertPanel !"; }

  void resize() override;

  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }
  const std::shared_ptr<SvgBitmap>& artwork() const { return _artwork; }
  const std::string& message() const { return _message; }
  const std::shared_ptr<TextField>& messageField() const { return _messageField; }

 private:
  void init();
  void build();
  void onTap();

  double _width = 0, _height = 0;
  double _scale = 1, _adHeight = 0;
  std::shared_ptr<SvgBitmap> _artwork;
  std::string _message;
  bool _withArtwork = true;
  std::shared_ptr<TextField> _messageField;
  ListenerId _addedListener = 0, _tapListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
