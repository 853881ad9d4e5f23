#include "app/KeyMap.h"

#include "config/KeyBindings.h"
#include "managers/TransportController.h"
#include "platform/Event.h"

namespace paxu {

namespace {

KeyMap::Binding send(const Command& c) { return {KeyMap::Action::Send, c}; }
KeyMap::Binding label(const std::string& l) { return send(Command::fromLabel(l)); }

}  // namespace

KeyMap::Binding KeyMap::lookup(std::uint32_t keyCode, bool ctrl, bool leftToRight) {
  using T = TransportController;
  using A = KeyBindings::Action;
  const std::optional<A> action = KeyBindings::actionOf({keyCode, ctrl});
  if (!action) return {};
  switch (*action) {
    case A::PageLeft:
      return label(leftToRight ? T::PREV_PAGE : T::NEXT_PAGE);
    case A::PageRight:
      return label(leftToRight ? T::NEXT_PAGE : T::PREV_PAGE);
    case A::NextPage:
      return label(T::NEXT_PAGE);
    case A::PrevPage:
      return label(T::PREV_PAGE);
    case A::NextPanel:
      return label(T::NEXT_KOMA);
    case A::PrevPanel:
      return label(T::PREV_KOMA);
    case A::Play:
      return label(T::PLAY);
    case A::FirstPage:
      return label(T::FIRST_PAGE);
    case A::LastPage:
      return label(T::LAST_PAGE);
    case A::FullScreen:
      return label(T::FULLSCREEN);
    case A::Escape:
      return send(Command::escape());
    case A::Direction:
      return send(Command::switchDirection());
    case A::Detector:
      return send(Command::toggleDetector());
    case A::Library:
      return send(Command::showLibrary());
    case A::History:
      return send(Command::toggleHistory());
    case A::EndOfComic:
      return send(Command::switchEndOfComic());
    case A::PageView:
      return send(Command::switchPageView());
    case A::SpreadShift:
      return send(Command::shiftSpreads());
    case A::TurnPage:
      return send(Command::turnPages(1));
    case A::TurnPageBack:
      return send(Command::turnPages(-1));
    case A::TurnComic:
      return send(Command::turnComic(1));
    case A::TurnComicBack:
      return send(Command::turnComic(-1));
    case A::Overview:
      return send(Command::toggleOverview());
    case A::Quit:
      return {Action::Exit, {}};
  }
  return {};
}

// The history and overview keys also close the panels they opened.
bool KeyMap::worksOverPanels(std::uint32_t keyCode, bool ctrl) {
  using A = KeyBindings::Action;
  const std::optional<A> action = KeyBindings::actionOf({keyCode, ctrl});
  return action == A::Escape || action == A::Quit || action == A::History ||
         action == A::Overview;
}

}  // namespace paxu
