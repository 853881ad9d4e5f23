#pragma once
// The one dispatcher of the reader's commands. Buttons, page gestures, keys, the page slider,
// the speed dots, the credits and the command line all arrive here as a Command (the labels
// through transport(label)); the dispatcher owns the order of stop, mode and load, deciding by
// the current mode what the file manager, the animation and the panel registry do.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "managers/Bookmark.h"
#include "managers/Command.h"
#include "managers/History.h"

namespace paxu {

class FileManager;
class PanelManager;
class KomaAnimation;
class KomaAnimeController;
class ReadingMode;

class TransportController {
  class SingletonEnforcer {};

 public:
  // The command labels, spelled with full-width arrows and bars.
  inline static const std::string PLAY = "＞";
  inline static const std::string NEXT_PAGE = "＞＞";
  inline static const std::string PREV_PAGE = "＜＜";
  inline static const std::string FIRST_PAGE = "｜＜";
  inline static const std::string LAST_PAGE = "＞｜";
  inline static const std::string PREV_KOMA = "＜｜";
  inline static const std::string NEXT_KOMA = "｜＞";
  inline static const std::string FILE = "FILE";
  inline static const std::string FOLDER = "FOLDER";
  inline static const std::string FULLSCREEN = "FULLSCREEN";
  inline static const std::string ZUBBO = "ZUBBO";

  explicit TransportController(SingletonEnforcer);
  static TransportController& getInstance();

  void dispatch(const Command& command);
  // The label route of the buttons and gestures; an unknown label changes nothing.
  void transport(const std::string& label) { dispatch(Command::fromLabel(label)); }

  // The remote library lives in the user interface layer, which registers how to show it.
  static void setRemoteBrowserOpener(std::function<void()> opener);
  // The same for the catalog browser, shown on the catalogs or on the feed at an address.
  static void setCatalogBrowserOpener(std::function<void(const std::string& url)> opener);
  // Stops the animation and shows the playback as stopped.
  void stopAnime();

  // What the browsers show besides what they list themselves: the history of a location
  // ("local", "net", "" for the combined list), the place still waiting to be written
  // included; nothing when the store cannot be read (it is then kept aside, never erased).
  std::optional<std::vector<History>> historyList(const std::string& location);
  // The bookmarks, most recent first; nothing when the store cannot be read. A removal names
  // the index in that list.
  std::optional<std::vector<Bookmark>> bookmarks();
  void removeBookmark(int index);
  // The remote library's server address, "HOST:PORT".
  std::string serverAddress() const;

 private:
  void play();
  void turnPage(bool forward);
  void jumpTo(bool first);
  void pick(bool folder);
  void showCredits();
  void closeCredits();
  void goToPage(int page);
  void setSpeed(int timerPeriod);
  void toggleDetector();
  void switchEndOfComic();
  void switchPageView();
  void setContinuous(bool on);
  void addBookmark(const std::string& note, int page);
  // In continuous reading the page commands move the strip; false when it is not shown.
  bool stripTurn(bool forward);
  bool stripJump(bool first);
  bool stripStep(bool forward);
  void open(const std::string& path, int page);
  void openRemote(const std::string& path, int page);
  void openCatalogEntry(const std::string& url, int entry, int page);
  void setServer(const std::string& address);
  void setFullScreen(bool on);
  void toggleControlPanel();
  void showLibrary(const std::string& folder);
  void libraryAction(const std::string& label);
  void showHistory(bool show);
  void showOverview(bool show);
  void escape();
  void switchDirection();
  void replayPanels(const char* what);
  void stop();
  void start();
  void pause();
  void showPlayback(bool active);
  void backToWholePage();
  void reloadFromFirstKoma();
  void viewCommand(const Command& command);
  void scrollView(int way, double fraction);

  FileManager& _files;
  PanelManager& _panels;
  KomaAnimation& _engine;
  KomaAnimeController& _anime;
  ReadingMode& _mode;
};

}  // namespace paxu
