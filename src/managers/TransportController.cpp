#include "managers/TransportController.h"

#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimeController.h"
#include "managers/PanelManager.h"
#include "managers/PlaybackDisplay.h"

namespace paxu {

TransportController::TransportController(SingletonEnforcer)
    : _files(FileManager::getInstance()),
      _panels(PanelManager::getInstance()),
      _anime(KomaAnimeController::getInstance()) {}

TransportController& TransportController::getInstance() {
  static TransportController instance{SingletonEnforcer{}};
  return instance;
}

void TransportController::transport(const std::string& label) {
  if (label == PLAY)
    play();
  else if (label == NEXT_PAGE)
    turnPage(true);
  else if (label == PREV_PAGE)
    turnPage(false);
  else if (label == FIRST_PAGE)
    jumpTo(true);
  else if (label == LAST_PAGE)
    jumpTo(false);
  else if (label == PREV_KOMA)
    _anime.stepBackMove();
  else if (label == NEXT_KOMA)
    _anime.stepForMove();
  else if (label == FILE)
    pick(false);
  else if (label == FOLDER)
    pick(true);
  else if (label == ZUBBO)
    showCredits();
  // "FULLSCREEN" is accepted and, like any unknown label, changes nothing.
}

void TransportController::stopAnime() { stop(); }

void TransportController::play() {
  if (!_files.hasPages()) return;
  if (Settings::isPageMode) {
    _anime.stepForMove();
    Settings::isPageMode = false;
    start();
  } else if (_anime.isPlaying()) {
    pause();
  } else if (!_anime.isSetMangaData()) {
    pause();
    Settings::isPageMode = true;
  } else {
    start();
    Settings::isPageMode = false;
  }
}

void TransportController::turnPage(bool forward) {
  stop();
  if (!Settings::isPageMode) {
    // The first turn in anime mode shows the page whole; the next one turns it.
    backToWholePage();
    return;
  }
  try {
    forward ? _files.loadNextPage() : _files.loadPrevPage();
  } catch (...) {
  }
}

void TransportController::jumpTo(bool first) {
  if (!Settings::isPageMode) stop();
  first ? _files.loadFirstPage() : _files.loadLastPage();
}

void TransportController::pick(bool folder) {
  stop();
  Settings::isPageMode = true;
  try {
    folder ? _files.showFolderBrowser() : _files.showFileBrowser();
  } catch (...) {
  }
  try {
    reloadFromFirstKoma();
  } catch (...) {
  }
}

void TransportController::showCredits() {
  stop();
  Settings::isPageMode = true;
  if (auto credit = _panels.creditPanel()) _panels.showPanel(credit.get());
  reloadFromFirstKoma();
}

void TransportController::backToWholePage() {
  Settings::isPageMode = true;
  try {
    _files.loadCurrentPage();
  } catch (...) {
  }
}

// The page is shown whole while a picker or the credits are up, and anime mode later starts
// from the first panel: a stop of the stopped engine only resets its panel index to 0.
void TransportController::reloadFromFirstKoma() {
  _files.loadCurrentPage();
  _anime.Stop();
}

void TransportController::stop() {
  _anime.Stop();
  showPlayback(false);
}

void TransportController::start() {
  _anime.Start();
  showPlayback(true);
}

void TransportController::pause() {
  _anime.Pause();
  showPlayback(false);
}

// Both control panels follow the animation, the hidden one included, so a rotation shows the
// right state at once.
void TransportController::showPlayback(bool active) {
  for (const auto& panel : {_panels.controlPanel(), _panels.controlPanelV()}) {
    auto* display = dynamic_cast<PlaybackDisplay*>(panel.get());
    if (!display || !display->showsPlayback()) continue;
    if (active) display->showPlaybackActive();
    else display->showPlaybackInactive();
  }
}

}  // namespace paxu
