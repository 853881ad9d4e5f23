/*
 * Maps pressed keys to reader actions and back, and lets a text file replace the default keys
 * action by action. One table holds the defaults and another the keys in effect, both indexed by
 * the action's number. loadFile resets to the defaults, checks and reads the file, and passes its
 * text to apply, which builds a complete new table and installs it only if the whole text is
 * acceptable. Lookups such as actionOf and describe read the table in effect, so they follow a
 * load at once.
 */
#include "config/KeyBindings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cctype>

#include "platform/Event.h"

namespace paxu {

namespace {

using Action = KeyBindings::Action;
using Key = KeyBindings::Key;
namespace K = Keyboard;

// A file larger than this is not a key file.
constexpr qint64 MAX_FILE_BYTES = 64 * 1024;

struct ActionInfo {
  Action action;
  const char* name;
  std::vector<Key> defaults;
};

// Rows must stand in the order of the Action enum, one for each value: keysOf and name index by
// int(action), and actionOf turns a row number back into an Action. A misplaced row would silently
// give one action the keys of another. The second member of a Key is ctrl, so {']', true} is
// Ctrl+].
const std::vector<ActionInfo>& actions() {
  static const std::vector<ActionInfo> table = {
      {Action::PageLeft, "page-left", {{K::LEFT}}},
      {Action::PageRight, "page-right", {{K::RIGHT}}},
      {Action::NextPage, "next-page", {{K::PAGE_DOWN}, {K::BROWSER_FORWARD}}},
      {Action::PrevPage, "previous-page", {{K::PAGE_UP}, {K::BROWSER_BACK}}},
      {Action::NextPanel, "next-panel", {{K::DOWN}}},
      {Action::PrevPanel, "previous-panel", {{K::UP}}},
      {Action::Play, "play", {{K::SPACE}}},
      {Action::FirstPage, "first-page", {{K::HOME}}},
      {Action::LastPage, "last-page", {{K::END}}},
      {Action::FullScreen, "full-screen", {{K::F}}},
      {Action::Escape, "escape", {{K::ESCAPE}}},
      {Action::Direction, "reading-direction", {{K::R}}},
      {Action::Detector, "panel-detector", {{K::D}}},
      {Action::Library, "library", {{K::L}}},
      {Action::History, "history", {{K::H}}},
      {Action::EndOfComic, "end-of-comic", {{K::E}}},
      {Action::PageView, "page-view", {{'V'}}},
      {Action::SpreadShift, "spread-shift", {{'P'}}},
      {Action::TurnPage, "turn-page", {{']'}}},
      {Action::TurnPageBack, "turn-page-back", {{'['}}},
      {Action::TurnComic, "turn-comic", {{']', true}}},
      {Action::TurnComicBack, "turn-comic-back", {{'[', true}}},
      {Action::Overview, "page-overview", {{K::O}}},
      {Action::FitWhole, "fit-whole-page", {{'1'}}},
      {Action::FitWidth, "fit-width", {{'2'}}},
      {Action::FitHeight, "fit-height", {{'3'}}},
      {Action::FitOriginal, "original-size", {{'4'}}},
      {Action::ZoomIn, "zoom-in", {{'+'}, {'='}, {'+', true}, {'=', true}}},
      {Action::ZoomOut, "zoom-out", {{'-'}, {'-', true}}},
      {Action::ZoomFit, "zoom-to-fit", {{'0'}, {'0', true}}},
      {Action::ZoomPanel, "zoom-to-panel", {{'Z'}}},
      {Action::NextPanelZoom, "zoom-next-panel", {{K::TAB}}},
      {Action::PrevPanelZoom, "zoom-previous-panel", {{K::BACKTAB}}},
      {Action::KeepZoom, "keep-zoom", {{'K'}}},
      {Action::CropMargins, "crop-margins", {{'M'}}},
      {Action::Continuous, "continuous", {{K::C}}},
      {Action::Bookmark, "bookmark", {{K::B}}},
      {Action::Quit, "quit", {{K::Q, true}, {K::BACK}}},
  };
  return table;
}

struct KeyNameInfo {
  std::uint32_t code;
  const char* name;    // as written in the file
  const char* shown;   // as a hint shows it
  bool mouse = false;  // a mouse button that arrives as a key
};

// Letters and digits are absent because parseKey and keyName handle them directly. Punctuation is
// spelled as words since some of it has a meaning in the file: a comma separates keys, so that key
// must be written as Comma.
const std::vector<KeyNameInfo>& keyNames() {
  static const std::vector<KeyNameInfo> table = {
      {K::LEFT, "Left", "Left"},
      {K::RIGHT, "Right", "Right"},
      {K::UP, "Up", "Up"},
      {K::DOWN, "Down", "Down"},
      {K::PAGE_UP, "PgUp", "Page Up"},
      {K::PAGE_DOWN, "PgDown", "Page Down"},
      {K::HOME, "Home", "Home"},
      {K::END, "End", "End"},
      {K::SPACE, "Space", "Space"},
      {K::ESCAPE, "Esc", "Escape"},
      {K::ENTER, "Enter", "Enter"},
      {K::BACKSPACE, "Backspace", "Backspace"},
      {K::BACK, "Back", "Back"},
      {K::BROWSER_BACK, "MouseBack", "mouse back", true},
      {K::BROWSER_FORWARD, "MouseForward", "mouse forward", true},
      {'+', "Plus", "+"},
      {'-', "Minus", "-"},
      {',', "Comma", ","},
      {'.', "Period", "."},
      {'/', "Slash", "/"},
      {'[', "BracketLeft", "["},
      {']', "BracketRight", "]"},
      {'=', "Equals", "="},
      {K::TAB, "Tab", "Tab"},
      {K::BACKTAB, "Shift+Tab", "Shift+Tab"},
  };
  return table;
}

// Other spellings a reader may write.
struct Alias {
  const char* name;
  std::uint32_t code;
};
// parseKey tries these after the main names. keyName does not produce them, so a key read as
// "PgDn" is written back as "PgDown".
constexpr std::array<Alias, 8> ALIASES = {{{"PageUp", K::PAGE_UP},
                                           {"PgDn", K::PAGE_DOWN},
                                           {"PageDown", K::PAGE_DOWN},
                                           {"Escape", K::ESCAPE},
                                           {"Return", K::ENTER},
                                           {"Left Arrow", K::LEFT},
                                           {"Right Arrow", K::RIGHT},
                                           {"Spacebar", K::SPACE}}};

// Also strips the carriage return that CRLF files leave at the end of a line. The casts are needed
// because isspace is undefined for negative char values, which non-ASCII bytes can be.
std::string trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Ignores case. The sizes must be compared first, because std::equal reads as many characters from
// b as a has.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The keys in effect, row i for Action(i), copied from the defaults on first use. Whatever
// replaces the table must keep one row per action, as keysOf does not check its index.
std::vector<std::vector<Key>>& current() {
  static std::vector<std::vector<Key>> keys = [] {
    std::vector<std::vector<Key>> k;
    for (const auto& a : actions()) k.push_back(a.defaults);
    return k;
  }();
  return keys;
}

// An empty path means no override, so setFile with an empty string brings back the standard
// location.
std::string& fileOverride() {
  static std::string path;
  return path;
}

std::optional<Action> actionNamed(std::string_view name) {
  for (const auto& a : actions())
    if (sameName(a.name, name)) return a.action;
  return std::nullopt;
}

}  // namespace

// Code and ctrl must both match: ] alone yields TurnPage, Ctrl+] yields TurnComic. The first row
// with the key wins, but apply refuses a table in which two rows share one.
std::optional<Action> KeyBindings::actionOf(Key key) {
  const auto& keys = current();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (std::find(keys[i].begin(), keys[i].end(), key) != keys[i].end()) return Action(i);
  return std::nullopt;
}

// The reference points into the live table, and a successful apply replaces the rows, so do not
// hold it across a load.
const std::vector<Key>& KeyBindings::keysOf(Action action) { return current()[int(action)]; }

const char* KeyBindings::name(Action action) { return actions()[int(action)].name; }

std::string KeyBindings::describe(Action action) {
  std::string out;
  for (const Key& k : keysOf(action)) {
    const auto it = std::find_if(keyNames().begin(), keyNames().end(),
                                 [&](const KeyNameInfo& n) { return n.code == k.code; });
    if (it != keyNames().end() && it->mouse) continue;
    std::string shown = it != keyNames().end() ? it->shown : keyName(k);
    // keyName already puts Ctrl+ in front, so it is added here only to a name taken from the
    // table.
    if (it != keyNames().end() && k.ctrl) shown = "Ctrl+" + shown;
    out += (out.empty() ? "" : ", ") + shown;
  }
  return out;
}

std::optional<Key> KeyBindings::parseKey(std::string_view text) {
  std::string s = trimmed(text);
  Key key;
  // More than five characters are required, so a bare "Ctrl+" matches nothing and is refused,
  // while "ctrl+shift+tab" loses its prefix and is found as "Shift+Tab".
  if (s.size() > 5 && sameName(std::string_view(s).substr(0, 5), "Ctrl+")) {
    key.ctrl = true;
    s = trimmed(std::string_view(s).substr(5));
  }
  // Letters are stored in upper case, so "q" and "Q" are the same key. A single punctuation
  // character does not pass here and needs its word, such as Plus.
  if (s.size() == 1 && std::isalnum(static_cast<unsigned char>(s[0]))) {
    key.code = std::uint32_t(std::toupper(static_cast<unsigned char>(s[0])));
    return key;
  }
  for (const auto& n : keyNames())
    if (sameName(n.name, s)) {
      key.code = n.code;
      return key;
    }
  for (const auto& a : ALIASES)
    if (sameName(a.name, s)) {
      key.code = a.code;
      return key;
    }
  return std::nullopt;
}

std::string KeyBindings::keyName(Key key) {
  std::string name;
  for (const auto& n : keyNames())
    if (n.code == key.code) name = n.name;
  if (name.empty() && key.code < 128 && std::isalnum(int(key.code))) name = char(key.code);
  if (name.empty()) name = "#" + std::to_string(key.code);
  return key.ctrl ? "Ctrl+" + name : name;
}

// Works on a private copy of the defaults in three passes: read the lines, take keys the file
// claims away from actions it leaves out, then look for a key held by two rows.
KeyBindings::Loaded KeyBindings::apply(std::string_view text) {
  Loaded result;
  std::vector<std::vector<Key>> keys;
  for (const auto& a : actions()) keys.push_back(a.defaults);
  std::vector<bool> chosenInFile(keys.size(), false);
  bool bad = false;
  bool inKeys = true;  // entries before any section header count as keys
  int lineNumber = 0;
  std::size_t start = 0;
  // The last line needs no newline: a failed find is clamped to the text's size, and start then
  // moves past it and ends the loop.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    const std::string at = "line " + std::to_string(lineNumber) + ": ";
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      inKeys = sameName(line, "[keys]");
      if (!inKeys) result.problems.push_back(at + "unknown section " + line + ", skipped");
      continue;
    }
    const std::size_t eq = line.find('=');
    // Tested before inKeys, so a line without = rejects the file even inside a skipped section.
    if (eq == std::string::npos) {
      result.problems.push_back(at + "not \"action = keys\": " + line);
      bad = true;
      continue;
    }
    if (!inKeys) continue;
    const std::string actionName = trimmed(std::string_view(line).substr(0, eq));
    const std::optional<Action> action = actionNamed(actionName);
    if (!action) {
      result.problems.push_back(at + "unknown action \"" + actionName + "\", skipped");
      continue;
    }
    std::vector<Key> chosen;
    const std::string list = line.substr(eq + 1);
    std::size_t from = 0;
    while (from <= list.size()) {
      const std::size_t comma = std::min(list.find(',', from), list.size());
      const std::string keyText = trimmed(std::string_view(list).substr(from, comma - from));
      from = comma + 1;
      if (keyText.empty()) continue;
      if (const auto key = parseKey(keyText))
        chosen.push_back(*key);
      else
        result.problems.push_back(at + "unknown key \"" + keyText + "\", skipped");
    }
    // A second line for the same action replaces the first. The flag is kept apart from the list
    // because an empty list, as in "play =", is also a choice and switches the action off.
    keys[int(*action)] = std::move(chosen);
    chosenInFile[std::size_t(*action)] = true;
  }
  // A key the file gives to an action is no longer the default of another.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (chosenInFile[i]) continue;
    // For example, "next-panel = Space" takes Space from play, which has no other default and is
    // left without a key.
    std::erase_if(keys[i], [&](const Key& k) {
      for (std::size_t j = 0; j < keys.size(); ++j)
        if (chosenInFile[j] && std::find(keys[j].begin(), keys[j].end(), k) != keys[j].end())
          return true;
      return false;
    });
  }
  // A key the file gives to two actions makes it unusable: which one was meant is unknown.
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (const Key& k : keys[i])
      for (std::size_t j = i + 1; j < keys.size(); ++j)
        if (std::find(keys[j].begin(), keys[j].end(), k) != keys[j].end()) {
          // "next-page = N" with "library = N" reports "N is given to both next-page and library".
          // Repeating a key within one action is no conflict, since j starts after i.
          result.problems.push_back(keyName(k) + " is given to both " + actions()[i].name +
                                    " and " + actions()[j].name);
          bad = true;
        }
  // current() has not been touched yet, so a refused text leaves the keys from before the call in
  // effect; loadFile has already set those to the defaults.
  if (bad) {
    result.problems.push_back("the file is not used: the default keys stay");
    return result;
  }
  current() = std::move(keys);
  result.used = true;
  return result;
}

void KeyBindings::useDefaults() {
  auto& keys = current();
  for (std::size_t i = 0; i < actions().size(); ++i) keys[i] = actions()[i].defaults;
}

// Keys are written through keyName in the spelling parseKey reads: zoom-in becomes "zoom-in =
// Plus, Equals, Ctrl+Plus, Ctrl+Equals".
std::string KeyBindings::defaultsText() {
  std::string out =
      "# PAXU manga Free: the keys of the reader. One action a line, \"action = key, key\".\n"
      "# Keys: Left Right Up Down PgUp PgDown Home End Space Esc Enter Backspace Back\n"
      "# MouseBack MouseForward Plus Minus Equals Comma Period Slash Tab Shift+Tab, the letters\n"
      "# A-Z and the digits"
      " 0-9, each with Ctrl+ in front when Ctrl is held (Ctrl+Q). An empty list turns an\n"
      "# action"
      " off; an action left out keeps its default. page-left and page-right are the arrows:\n"
      "# which way they turn follows the reading direction (R). F11 always switches full screen.\n"
      "[keys]\n";
  for (const auto& a : actions()) {
    out += std::string(a.name) + " =";
    for (std::size_t i = 0; i < a.defaults.size(); ++i)
      out += (i ? ", " : " ") + keyName(a.defaults[i]);
    out += "\n";
  }
  return out;
}

std::string KeyBindings::file() {
  if (!fileOverride().empty()) return fileOverride();
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          "/paxu/keys.ini")
      .toStdString();
}

void KeyBindings::setFile(const std::string& path) { fileOverride() = path; }

// The reset comes first so that each early return leaves the defaults in effect, not keys from an
// earlier load. A missing file is no problem in itself: used stays false and the problem list is
// empty unless writing the defaults fails.
KeyBindings::Loaded KeyBindings::loadFile(bool writeDefaultsIfMissing) {
  useDefaults();
  const QString path = QString::fromStdString(file());
  const QFileInfo info(path);
  if (!info.exists()) {
    Loaded none;
    if (!writeDefaultsIfMissing) return none;
    QDir().mkpath(info.absolutePath());
    QSaveFile out(path);
    const std::string text = defaultsText();
    // QSaveFile puts its temporary file in place only at commit, so a failed or short write leaves
    // no partial key file. The commit must therefore stay last in this chain.
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit())
      none.problems.push_back("the default keys could not be written to " + file());
    return none;
  }
  Loaded result;
  // Checked before opening, since opening or reading a pipe or device could block. Exactly 65536
  // bytes is still accepted.
  if (!info.isFile() || info.size() > MAX_FILE_BYTES) {
    result.problems.push_back("not a key file (a folder, a device or over 64 KiB): default keys");
    return result;
  }
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) {
    result.problems.push_back("cannot be read: default keys");
    return result;
  }
  // Memory stays bounded even if the file has grown since its size was checked.
  const QByteArray bytes = in.read(MAX_FILE_BYTES + 1);
  if (bytes.contains('\0')) {
    result.problems.push_back("not a text file: default keys");
    return result;
  }
  return apply(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

}  // namespace paxu
