#pragma once
// A remote library alert ("server not reachable: HOST:PORT" and the like) over the display; it
// goes away at the first tap.
#include <memory>
#include <string>

#include "platform/DisplayObject.h"

namespace paxu {

class TextField;

class RemoteAlertPanel : public Sprite {
 public:
  RemoteAlertPanel();
  std::string className() const override { return "RemoteAlertPanel"; }
  std::string message() const;
  // Shows the text on top of the stage, replacing an alert shown before.
  static void show(const std::string& text);
  static std::shared_ptr<RemoteAlertPanel> current();

 private:
  void build(const std::string& text);
  std::shared_ptr<TextField> _field;
};

}  // namespace paxu
