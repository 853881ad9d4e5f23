/*
 * Maps a key code, the Ctrl state and the reading direction to a binding without changing any
 * state; an empty binding means the key does nothing. Carrying out the binding is left to the
 * caller.
 */
#include "app/KeyMap.h"

#include "managers/TransportController.h"
#include "platform/Event.h"

namespace paxu {

namespace {

KeyMap::Binding send(const Command& c) { return {KeyMap::Action::Send, c}; }
KeyMap::Binding label(const std::string& l) { return send(Command::fromLabel(l)); }

}  // namespace

KeyMap::Binding KeyMap::lookup(std::uint32_t keyCode, bool ctrl, bool leftToRight) {
  using T = TransportController;
  namespace K = Keyboard;
  // Tested ahead of Ctrl, so BACK leaves with or without it.
  if (keyCode == K::BACK) return {Action::Exit, {}};
  // Q needs its own line before the general Ctrl test, which would leave Ctrl+Q without an action.
  if (keyCode == K::Q) return ctrl ? Binding{Action::Exit, {}} : Binding{};
  if (ctrl) return {};
  switch (keyCode) {
    case K::F:
      return label(T::FULLSCREEN);
    // Left is PREV_PAGE when leftToRight and NEXT_PAGE otherwise; the page and browser keys below
    // ignore the direction.
    case K::LEFT:
      return label(leftToRight ? T::PREV_PAGE : T::NEXT_PAGE);
    case K::RIGHT:
      return label(leftToRight ? T::NEXT_PAGE : T::PREV_PAGE);
    case K::PAGE_DOWN:
    case K::BROWSER_FORWARD:
      return label(T::NEXT_PAGE);
    case K::PAGE_UP:
    case K::BROWSER_BACK:
      return label(T::PREV_PAGE);
    case K::DOWN:
      return label(T::NEXT_KOMA);
    case K::UP:
      return label(T::PREV_KOMA);
    case K::SPACE:
      return label(T::PLAY);
    case K::HOME:
      return label(T::FIRST_PAGE);
    case K::END:
      return label(T::LAST_PAGE);
    case K::ESCAPE:
      return send(Command::escape());
    case K::R:
      return send(Command::switchDirection());
    case K::D:
      return send(Command::toggleDetector());
    case K::L:
      return send(Command::showLibrary());
    case K::H:
      return send(Command::toggleHistory());
    default:
      return {};
  }
}

// H also closes the history panel it opened.
bool KeyMap::worksOverPanels(std::uint32_t keyCode, bool ctrl) {
  // Ctrl+Escape passes here too, but lookup() then gives it no binding.
  return keyCode == Keyboard::ESCAPE || keyCode == Keyboard::BACK ||
         (keyCode == Keyboard::Q && ctrl) || (keyCode == Keyboard::H && !ctrl);
}

}  // namespace paxu
