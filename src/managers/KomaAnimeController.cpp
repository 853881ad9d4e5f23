#include "managers/KomaAnimeController.h"

#include "panel/PageViewPanel.h"

namespace paxu {

KomaAnimeController& KomaAnimeController::getInstance() {
  static KomaAnimeController instance{SingletonEnforcer{}};
  return instance;
}

void KomaAnimeController::setPanels(PageViewPanel& pageViewPanel) {
  const auto& layers = pageViewPanel.layers();
  if (layers.size() < 3) return;
  _bitmapPage = layers[0];
  _bitmapKoma = layers[1];
  _bitmapAnime = layers[2];
}

// The panel animation engine arrives with anime mode; until then page mode is all there is,
// and these commands leave the page view as it is.
void KomaAnimeController::execute(std::shared_ptr<KomaLinkedList>) {}
void KomaAnimeController::stepForMove() {}
void KomaAnimeController::stepBackMove() {}
void KomaAnimeController::Start() {}
void KomaAnimeController::Pause() {}
void KomaAnimeController::Stop() {}
bool KomaAnimeController::isPlaying() const { return false; }

}  // namespace paxu
