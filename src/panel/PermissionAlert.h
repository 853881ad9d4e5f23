#pragma once
// The full-screen notice shown when the storage permission has been refused: what the reader
// needs to grant and where, in the reader's language, with EXIT and RETRY.
#include <memory>
#include <string>

#include "platform/DisplayObject.h"
#include "platform/SvgImage.h"
#include "platform/TextField.h"

namespace paxu {

// One of the alert's two buttons; label() is its text.
class PermissionAlertButton : public Sprite {
 public:
  PermissionAlertButton(const std::string& text, std::uint32_t textColor, double width,
                        double unit);
  std::string className() const override { return "PermissionAlertButton"; }
  std::string label() const override { return _text->getText(); }
  const std::shared_ptr<TextField>& textField() const { return _text; }

 private:
  std::shared_ptr<TextField> _text;
};

class PermissionAlert : public Sprite {
 public:
  static constexpr const char* EXIT = "EXIT";
  static constexpr const char* RETRY = "RETRY";

  PermissionAlert();
  std::string className() const override { return "PermissionAlert"; }

  // Builds again from the stage size of now.
  void resize();

  // The text for a language ("_EN", ...) and region ("CN", "DEFAULT", ...).
  static std::string message(const std::string& lang, const std::string& locale);

  const std::shared_ptr<SvgBitmap>& image() const { return _image; }
  const std::shared_ptr<TextField>& messageField() const { return _message; }
  const std::shared_ptr<PermissionAlertButton>& exitButton() const { return _exit; }
  const std::shared_ptr<PermissionAlertButton>& retryButton() const { return _retry; }
  double alertWidth() const { return _width; }
  double alertHeight() const { return _height; }

 private:
  void build();
  void drawBackground();
  void layOut();
  void onClick(MouseEvent& e);

  double _width = 0, _height = 0;
  std::shared_ptr<SvgBitmap> _image;
  std::shared_ptr<TextField> _message;
  std::shared_ptr<PermissionAlertButton> _exit, _retry;
  ListenerId _addedListener = 0;
  bool _built = false;
};

}  // namespace paxu
