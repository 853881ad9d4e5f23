/*
 * Translates between transport labels and commands, and gives a command its text for diagnostics.
 * One table of label and kind pairs serves both directions: fromLabel() searches it by text,
 * name() by kind. Kinds the table lacks go on to the switch in name(), which appends the payload
 * from the shared _value, _path and _entry fields where it has a case for it.
 */
#include "managers/Command.h"

#include <utility>

#include "managers/TransportController.h"

namespace paxu {

namespace {

using T = TransportController;
using K = Command::Kind;

// The table takes only the addresses of the labels, so it can be built before the strings
// themselves are initialised; they are read when a lookup runs.
const std::pair<const std::string*, K> LABELS[] = {
    {&T::PLAY, K::Play},          {&T::NEXT_PAGE, K::NextPage},
    {&T::PREV_PAGE, K::PrevPage}, {&T::FIRST_PAGE, K::FirstPage},
    {&T::LAST_PAGE, K::LastPage}, {&T::PREV_KOMA, K::PrevKoma},
    {&T::NEXT_KOMA, K::NextKoma}, {&T::FILE, K::PickFile},
    {&T::FOLDER, K::PickFolder},  {&T::FULLSCREEN, K::FullScreen},
    {&T::ZUBBO, K::Credits},
};

}  // namespace

// Compares the text exactly, case included; an unknown label gives an Ignored command rather than
// an error, so the caller has a command to pass on either way.
Command Command::fromLabel(const std::string& label) {
  for (const auto& [text, kind] : LABELS)
    if (*text == label) return {kind};
  return {Kind::Ignored};
}

// A kind in the table returns its label unchanged; a kind with neither a table row nor a case here
// comes out as "ignored".
std::string Command::name() const {
  for (const auto& [text, kind] : LABELS)
    if (kind == _kind) return *text;
  switch (_kind) {
    case Kind::GoToPage:
      return "goToPage " + std::to_string(_value);
    case Kind::SetSpeed:
      return "setSpeed " + std::to_string(_value);
    case Kind::OpenPath:
      // A negative page means none was chosen and is left out: page 4 of a.zip gives "openPath
      // a.zip @4", page -1 just "openPath a.zip".
      return _value < 0 ? "openPath " + _path : "openPath " + _path + " @" + std::to_string(_value);
    case Kind::ToggleFullScreen:
      return "toggleFullScreen";
    case Kind::SetFullScreen:
      return _value ? "setFullScreen on" : "setFullScreen off";
    case Kind::ToggleControlPanel:
      return "toggleControlPanel";
    case Kind::CloseCredits:
      return "closeCredits";
    case Kind::ShowLibrary:
      return _path.empty() ? "showLibrary" : "showLibrary " + _path;
    case Kind::LibraryAction:
      return "library " + _path;
    case Kind::ToggleHistory:
      return "toggleHistory";
    case Kind::HideHistory:
      return "hideHistory";
    case Kind::Escape:
      return "escape";
    case Kind::SwitchDirection:
      return "switchDirection";
    case Kind::ToggleDetector:
      return "toggleDetector";
    case Kind::ShowRemoteBrowser:
      return "showRemoteBrowser";
    case Kind::OpenRemote:
      return _value < 0 ? "openRemote " + _path
                        : "openRemote " + _path + " @" + std::to_string(_value);
    case Kind::ConnectRemote:
      return "connectRemote";
    case Kind::ListRemote:
      return "listRemote " + _path;
    case Kind::ShowCatalogBrowser:
      return "showCatalogBrowser " + _path;
    case Kind::BrowseCatalog:
      return "browseCatalog " + _path;
    // _entry counts from 0 and follows the #; the page follows the @ only when it isn't negative:
    // entry 2 at page 5 ends in "#2 @5".
    case Kind::OpenCatalogEntry:
      return "openCatalogEntry " + _path + " #" + std::to_string(_entry) +
             (_value < 0 ? "" : " @" + std::to_string(_value));
    case Kind::MoreCatalog:
      return "moreCatalog";
    case Kind::BackCatalog:
      return "backCatalog";
    case Kind::SearchCatalog:
      return "searchCatalog " + _path;
    case Kind::SetServer:
      return "setServer " + _path;
    case Kind::SwitchEndOfComic:
      return "switchEndOfComic";
    case Kind::SwitchPageView:
      return "switchPageView";
    case Kind::ShiftSpreads:
      return "shiftSpreads";
    case Kind::TurnPages:
      return "turnPages " + std::to_string(_value);
    case Kind::TurnComic:
      return "turnComic " + std::to_string(_value);
    case Kind::ToggleOverview:
      return "toggleOverview";
    case Kind::SetOverview:
      return _value ? "showOverview" : "hideOverview";
    case Kind::SetFitMode:
      return "setFitMode " + std::to_string(_value);
    case Kind::Zoom:
      return "zoom " + std::to_string(_value);
    case Kind::PanView:
      // The move lies in _x and _y, which no name here includes, so two different pans read the
      // same.
      return "panView";
    case Kind::ScrollView:
      return "scrollView " + std::to_string(_value);
    case Kind::ZoomToPanel:
      return "zoomToPanel " + std::to_string(_value);
    case Kind::ToggleKeepZoom:
      return "toggleKeepZoom";
    case Kind::ToggleCropMargins:
      return "toggleCropMargins";
    case Kind::SetContinuous:
      return _value ? "setContinuous on" : "setContinuous off";
    case Kind::ToggleContinuous:
      return "toggleContinuous";
    case Kind::ScrollBy:
      return "scrollBy " + std::to_string(_value);
    case Kind::ScrollScreens:
      return "scrollScreens " + std::to_string(_value);
    case Kind::AddBookmark:
      return "addBookmark " + _path;
    default:
      return "ignored";
  }
}

}  // namespace paxu
