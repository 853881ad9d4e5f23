#pragma once
// Follows the pointer in the whole window while a widget is on the display, so a drag ends
// wherever the pointer is lifted.
#include <functional>

#include "myUI/StageDetector.h"

namespace paxu {

class Stage;

class WindowPointer {
 public:
  struct Handlers {
    std::function<void(MouseEvent&)> move;
    std::function<void(MouseEvent&)> up;
    std::function<void()> leave;  // the pointer left the window
  };
  WindowPointer(DisplayObject* owner, Handlers handlers);
  ~WindowPointer();
  WindowPointer(const WindowPointer&) = delete;
  WindowPointer& operator=(const WindowPointer&) = delete;

  bool hooked() const { return _stage != nullptr; }

 private:
  void hook();
  void unhook();
  DisplayObject* _owner;
  Handlers _handlers;
  StageDetector _detector;
  Stage* _stage = nullptr;
  ListenerId _moveId = 0, _upId = 0, _leaveId = 0;
};

}  // namespace paxu
