#pragma once
// The reader's keys: what each key on the stage asks for, after the reader's own choices in
// KeyBindings. Page and panel keys become the transport's commands, so the mode, the animation
// and the page caption follow them exactly as they follow the buttons.
#include <cstdint>
#include <optional>

#include "managers/Command.h"

namespace paxu {

class KeyMap {
 public:
  KeyMap() = delete;

  enum class Action { None, Send, Exit, AskBookmark };
  struct Binding {
    Action action = Action::None;
    std::optional<Command> command;  // with Send
  };

  // The binding of a key (a stage key code) with Ctrl held or not. The arrows read right to
  // left (Left turns to the next page, as a sideways swipe does) unless leftToRight.
  static Binding lookup(std::uint32_t keyCode, bool ctrl, bool leftToRight);

  // Whether the key still acts while a browser or the page slider is open: the keys that
  // close or leave, never one that would turn a page underneath.
  static bool worksOverPanels(std::uint32_t keyCode, bool ctrl);
};

}  // namespace paxu
