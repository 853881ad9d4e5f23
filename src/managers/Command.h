#pragma once
// One thing the reader asked for, from whatever route it came: a button, a gesture, a key, the
// page slider, the speed dots, the credits, the command line. Label commands are the transport
// labels; the others carry what they need (a page, a period, a path, a full-screen state).
#include <ostream>
#include <string>

namespace paxu {

class Command {
 public:
  enum class Kind {
    Ignored,  // a label the transport does not know
    // The transport labels.
    Play,
    NextPage,
    PrevPage,
    FirstPage,
    LastPage,
    PrevKoma,
    NextKoma,
    PickFile,
    PickFolder,
    FullScreen,  // the label: accepted, does nothing
    Credits,
    // Commands with a payload, or without a label.
    GoToPage,
    SetSpeed,
    OpenPath,
    ToggleFullScreen,  // the window and the full-screen layout
    SetFullScreen,
    ToggleControlPanel,  // the tap on the page in full screen
    CloseCredits,
    ShowRemoteBrowser,  // the NET action: the remote library, connected anew
  };

  static Command fromLabel(const std::string& label);
  static Command goToPage(int page) { return {Kind::GoToPage, page}; }
  static Command setSpeed(int timerPeriod) { return {Kind::SetSpeed, timerPeriod}; }
  static Command openPath(std::string path) { return {Kind::OpenPath, 0, std::move(path)}; }
  static Command toggleFullScreen() { return {Kind::ToggleFullScreen}; }
  static Command setFullScreen(bool on) { return {Kind::SetFullScreen, on ? 1 : 0}; }
  static Command toggleControlPanel() { return {Kind::ToggleControlPanel}; }
  static Command closeCredits() { return {Kind::CloseCredits}; }
  static Command showRemoteBrowser() { return {Kind::ShowRemoteBrowser}; }

  Kind kind() const { return _kind; }
  int page() const { return _value; }
  int timerPeriod() const { return _value; }
  bool fullScreen() const { return _value != 0; }
  const std::string& path() const { return _path; }

  // The transport label of a label command; otherwise a name for diagnostics.
  std::string name() const;

  bool operator==(const Command&) const = default;

 private:
  Command(Kind kind, int value = 0, std::string path = {})
      : _kind(kind), _value(value), _path(std::move(path)) {}

  Kind _kind;
  int _value;
  std::string _path;
};

inline std::ostream& operator<<(std::ostream& out, const Command& c) { return out << c.name(); }

}  // namespace paxu
