/*
 * Translates a key press in two steps: KeyBindings gives the action bound to the key, and lookup()
 * turns that action into a transport command, a bookmark prompt or an exit. Nothing is carried out
 * here; Main acts on the result. While a browser is open, Main first asks worksOverPanels() and
 * drops the key if it says no. One key can give different results, because continuous reading and
 * page overflow are checked at the press and the reading direction is passed in.
 */
#include "app/KeyMap.h"

#include "config/KeyBindings.h"
#include "managers/FileManager.h"
#include "managers/PageViewTransform.h"
#include "managers/TransportController.h"
#include "platform/Event.h"

namespace paxu {

namespace {

// Sets the command together with Send, so that Main can dereference it for that action without a
// check.
KeyMap::Binding send(const Command& c) { return {KeyMap::Action::Send, c}; }
KeyMap::Binding label(const std::string& l) { return send(Command::fromLabel(l)); }

// While the page is larger than the view the arrows read through it first (the page turns at
// its end), as the wheel does.
bool arrowsScroll() {
  // Continuous reading is ruled out even when the page overflows, so there the arrows keep their
  // page and panel commands.
  return !FileManager::getInstance().isContinuous() && PageViewTransform::getInstance().overflows();
}
// The value of way tells the keys apart: 1 and -1 for next and previous panel, 2 and -2 for page
// left and page right.
KeyMap::Binding scroll(int way) {
  return send(Command::scrollView(way, PageViewTransform::KEY_STEP));
}

}  // namespace

KeyMap::Binding KeyMap::lookup(std::uint32_t keyCode, bool ctrl, bool leftToRight) {
  using T = TransportController;
  using A = KeyBindings::Action;
  const std::optional<A> action = KeyBindings::actionOf({keyCode, ctrl});
  // A key with no binding gives Action::None, on which Main does nothing.
  if (!action) return {};
  switch (*action) {
    case A::PageLeft:
      // Scrolling follows the key's side whatever the reading direction. Turning depends on it:
      // with leftToRight false, this key gives NEXT_PAGE and PageRight gives PREV_PAGE.
      if (arrowsScroll()) return scroll(2);
      return label(leftToRight ? T::PREV_PAGE : T::NEXT_PAGE);
    case A::PageRight:
      if (arrowsScroll()) return scroll(-2);
      return label(leftToRight ? T::NEXT_PAGE : T::PREV_PAGE);
    case A::NextPage:
      // In continuous reading Page Down and Up scroll by a screen.
      if (FileManager::getInstance().isContinuous()) return send(Command::scrollScreens(1));
      return label(T::NEXT_PAGE);
    case A::PrevPage:
      if (FileManager::getInstance().isContinuous()) return send(Command::scrollScreens(-1));
      return label(T::PREV_PAGE);
    case A::NextPanel:
      if (arrowsScroll()) return scroll(1);
      return label(T::NEXT_KOMA);
    case A::PrevPanel:
      if (arrowsScroll()) return scroll(-1);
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
    case A::FitWhole:
      return send(Command::setFitMode(int(FitMode::Whole)));
    case A::FitWidth:
      return send(Command::setFitMode(int(FitMode::Width)));
    case A::FitHeight:
      return send(Command::setFitMode(int(FitMode::Height)));
    case A::FitOriginal:
      return send(Command::setFitMode(int(FitMode::Original)));
    case A::ZoomIn:
      return send(Command::zoom(1));
    case A::ZoomOut:
      return send(Command::zoom(-1));
    case A::ZoomFit:
      return send(Command::zoom(0));
    case A::ZoomPanel: {
      // A key press has no position of its own, so the pointer's place at that moment picks the
      // panel.
      const PageViewTransform& view = PageViewTransform::getInstance();
      const Point p = view.pointer();
      return send(Command::zoomToPanelAt(p.x, p.y));
    }
    case A::NextPanelZoom:
      return send(Command::zoomToNextPanel(true));
    case A::PrevPanelZoom:
      return send(Command::zoomToNextPanel(false));
    case A::KeepZoom:
      return send(Command::toggleKeepZoom());
    case A::CropMargins:
      return send(Command::toggleCropMargins());
    case A::Continuous:
      return send(Command::toggleContinuous());
    case A::Bookmark:
      // No command goes along, because the note has to be asked for first; Main builds the command
      // from the answer.
      return {Action::AskBookmark, {}};
    case A::Quit:
      return {Action::Exit, {}};
  }
  // Reached only by an action without a case above. With no default label, compilers can warn when
  // a newly added action is not handled.
  return {};
}

// The history and overview keys also close the panels they opened.
bool KeyMap::worksOverPanels(std::uint32_t keyCode, bool ctrl) {
  using A = KeyBindings::Action;
  // For an unbound key the optional is empty and equals none of the actions below, so the key is
  // refused.
  const std::optional<A> action = KeyBindings::actionOf({keyCode, ctrl});
  return action == A::Escape || action == A::Quit || action == A::History ||
         action == A::Overview;
}

}  // namespace paxu
