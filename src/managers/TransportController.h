#pragma once
// The one dispatcher of the reader's commands: every button, page gesture and the F key become
// a label, which turns into file-manager and animation calls by the current mode.
#include <string>

namespace paxu {

class FileManager;
class PanelManager;
class KomaAnimeController;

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

  void transport(const std::string& label);
  // Stops the animation and shows the playback as stopped.
  void stopAnime();

 private:
  void play();
  void turnPage(bool forward);
  void jumpTo(bool first);
  void pick(bool folder);
  void showCredits();
  void stop();
  void start();
  void pause();
  void showPlayback(bool active);
  void backToWholePage();
  void reloadFromFirstKoma();

  FileManager& _files;
  PanelManager& _panels;
  KomaAnimeController& _anime;
};

}  // namespace paxu
