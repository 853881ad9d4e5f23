#pragma once
// Named events. Listeners receive them synchronously; display events may bubble.
#include <cstdint>
#include <string>

namespace paxu {

class EventDispatcher;

class Event {
 public:
  // Platform event names.
  static constexpr const char* ADDED = "added";
  static constexpr const char* REMOVED = "removed";
  static constexpr const char* ADDED_TO_STAGE = "addedToStage";
  static constexpr const char* REMOVED_FROM_STAGE = "removedFromStage";
  static constexpr const char* ENTER_FRAME = "enterFrame";
  static constexpr const char* RESIZE = "resize";
  static constexpr const char* ORIENTATION_CHANGE = "orientationChange";
  static constexpr const char* ACTIVATE = "activate";
  static constexpr const char* DEACTIVATE = "deactivate";
  static constexpr const char* COMPLETE = "complete";
  static constexpr const char* CHANGE = "change";
  static constexpr const char* SELECT = "select";
  static constexpr const char* CLOSE = "close";

  explicit Event(std::string type, bool bubbles = false, bool cancelable = false)
      : _type(std::move(type)), _bubbles(bubbles), _cancelable(cancelable) {}
  virtual ~Event() = default;

  const std::string& type() const { return _type; }
  bool bubbles() const { return _bubbles; }
  bool cancelable() const { return _cancelable; }
  EventDispatcher* target() const { return _target; }
  EventDispatcher* currentTarget() const { return _currentTarget; }

  void stopPropagation() { _stopped = true; }
  void stopImmediatePropagation() { _stopped = _stoppedImmediate = true; }
  void preventDefault() {
    if (_cancelable) _defaultPrevented = true;
  }
  bool isDefaultPrevented() const { return _defaultPrevented; }
  bool propagationStopped() const { return _stopped; }
  bool immediatePropagationStopped() const { return _stoppedImmediate; }

 private:
  friend class EventDispatcher;
  friend class DisplayObject;
  std::string _type;
  bool _bubbles;
  bool _cancelable;
  bool _stopped = false;
  bool _stoppedImmediate = false;
  bool _defaultPrevented = false;
  EventDispatcher* _target = nullptr;
  EventDispatcher* _currentTarget = nullptr;
};

class MouseEvent : public Event {
 public:
  static constexpr const char* MOUSE_DOWN = "mouseDown";
  static constexpr const char* MOUSE_UP = "mouseUp";
  static constexpr const char* CLICK = "click";
  static constexpr const char* DOUBLE_CLICK = "doubleClick";
  static constexpr const char* MOUSE_MOVE = "mouseMove";
  static constexpr const char* ROLL_OUT = "rollOut";
  static constexpr const char* MOUSE_WHEEL = "mouseWheel";
  // The secondary button, pressed and released (the desktop's stand-in for a long press).
  static constexpr const char* RIGHT_CLICK = "rightClick";
  // Sent to the stage when the pointer leaves the window.
  static constexpr const char* MOUSE_LEAVE = "mouseLeave";

  MouseEvent(std::string type, double stageX, double stageY, bool bubbles = true)
      : Event(std::move(type), bubbles), stageX(stageX), stageY(stageY) {}
  double stageX;
  double stageY;
  double localX = 0;  // in the current target's coordinates, set while it is dispatched
  double localY = 0;
  int delta = 0;  // wheel: positive away from the reader
  bool buttonDown = false;
  bool ctrlKey = false;
  bool shiftKey = false;
};

class KeyboardEvent : public Event {
 public:
  static constexpr const char* KEY_DOWN = "keyDown";
  static constexpr const char* KEY_UP = "keyUp";
  KeyboardEvent(std::string type, std::uint32_t keyCode, bool ctrlKey = false)
      : Event(std::move(type), true, true), keyCode(keyCode), ctrlKey(ctrlKey) {}
  std::uint32_t keyCode;
  bool ctrlKey;
};

// Key codes the reader handles: letters by their capital's code, the others as the window
// reports them to the stage.
namespace Keyboard {
constexpr std::uint32_t BACK = 0x01000016;
constexpr std::uint32_t Q = 81;
constexpr std::uint32_t D = 68;
constexpr std::uint32_t F = 70;
constexpr std::uint32_t H = 72;
constexpr std::uint32_t L = 76;
constexpr std::uint32_t E = 69;
constexpr std::uint32_t O = 79;
constexpr std::uint32_t C = 67;
constexpr std::uint32_t B = 66;
constexpr std::uint32_t K = 75;
constexpr std::uint32_t DELETE_KEY = 46;
// Keys without a character, with the codes of the original runtime.
constexpr std::uint32_t BACKSPACE = 8;
constexpr std::uint32_t ENTER = 13;
constexpr std::uint32_t TAB = 9;
// Shift+Tab, which the window reports as a key of its own.
constexpr std::uint32_t BACKTAB = 0x01000002;
constexpr std::uint32_t ESCAPE = 27;
constexpr std::uint32_t PAGE_UP = 33;
constexpr std::uint32_t PAGE_DOWN = 34;
constexpr std::uint32_t UP = 38;
constexpr std::uint32_t DOWN = 40;
constexpr std::uint32_t R = 82;
constexpr std::uint32_t SPACE = 32;
constexpr std::uint32_t END = 35;
constexpr std::uint32_t HOME = 36;
constexpr std::uint32_t LEFT = 37;
constexpr std::uint32_t RIGHT = 39;
// The mouse's back and forward buttons arrive as keys.
constexpr std::uint32_t BROWSER_BACK = 166;
constexpr std::uint32_t BROWSER_FORWARD = 167;
}  // namespace Keyboard

class TransformGestureEvent : public Event {
 public:
  static constexpr const char* GESTURE_SWIPE = "gestureSwipe";
  TransformGestureEvent(std::string type, int offsetX, int offsetY)
      : Event(std::move(type), true), offsetX(offsetX), offsetY(offsetY) {}
  int offsetX;  // -1, 0 or +1
  int offsetY;
};

class TimerEvent : public Event {
 public:
  static constexpr const char* TIMER = "timer";
  static constexpr const char* TIMER_COMPLETE = "timerComplete";
  using Event::Event;
};

}  // namespace paxu
