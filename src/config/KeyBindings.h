#pragma once
// The reader's keys by what they do: the defaults, and the reader's own choices from a small text
// file (keys.ini in the desktop's configuration folder) that replace them action by action.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paxu {

class KeyBindings {
 public:
  KeyBindings() = delete;

  // PageLeft and PageRight are the arrows: which way they turn follows the reading direction.
  enum class Action {
    PageLeft,
    PageRight,
    NextPage,
    PrevPage,
    NextPanel,
    PrevPanel,
    Play,
    FirstPage,
    LastPage,
    FullScreen,
    Escape,
    Direction,
    Detector,
    Library,
    History,
    EndOfComic,
    PageView,
    SpreadShift,
    TurnPage,
    TurnPageBack,
    TurnComic,
    TurnComicBack,
    Overview,
    FitWhole,
    FitWidth,
    FitHeight,
    FitOriginal,
    ZoomIn,
    ZoomOut,
    ZoomFit,
    ZoomPanel,
    NextPanelZoom,
    PrevPanelZoom,
    KeepZoom,
    CropMargins,
    Continuous,
    Bookmark,
    Quit,
  };
  static constexpr int ACTION_COUNT = int(Action::Quit) + 1;

  struct Key {
    std::uint32_t code = 0;  // a stage key code
    bool ctrl = false;
    bool operator==(const Key&) const = default;
  };

  struct Loaded {
    bool used = false;                  // the file's choices are in effect
    std::vector<std::string> problems;  // one line each, for the diagnostics
  };

  static std::optional<Action> actionOf(Key key);
  static const std::vector<Key>& keysOf(Action action);
  // The keyboard keys of an action as a hint shows them ("Left, Page Down"); mouse buttons left
  // out.
  static std::string describe(Action action);
  static const char* name(Action action);  // as in the file: "next-page"

  static std::optional<Key> parseKey(std::string_view text);
  static std::string keyName(Key key);

  // Takes the choices of a file's text. A key the file gives to an action leaves the default of
  // any other. Unknown action or key names are reported and skipped; a line that is not
  // "name = keys", or one key given to two actions in the file, makes the whole file unusable,
  // and the defaults stay.
  static Loaded apply(std::string_view text);
  static void useDefaults();
  static std::string defaultsText();

  // The file: $XDG_CONFIG_HOME/paxu/keys.ini unless a test set another.
  static std::string file();
  static void setFile(const std::string& path);
  // Reads the file; when there is none, writes the defaults there for the reader to edit.
  static Loaded loadFile(bool writeDefaultsIfMissing);
};

}  // namespace paxu
