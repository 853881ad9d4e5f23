#include "managers/KomaAnimeController.h"

#include <stdexcept>

#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PageLayers.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"

namespace paxu {

// The fitted page is drawn onto opaque white, so an opaque copy shows the same pixels; the
// renderer scales an opaque bitmap without converting it at every frame of a move.
BitmapDataPtr KomaAnimeController::animationCopy(const BitmapDataPtr& page) {
  if (!page || page->disposed()) return nullptr;
  auto copy = std::make_shared<BitmapData>(page->width(), page->height(), false, 0xFFFFFFFF);
  copy->copyPixels(*page, page->rect(), {0, 0});
  return copy;
}

void KomaAnimeController::offerCopy(const BitmapDataPtr& from, BitmapDataPtr copy) {
  _offeredFrom = from;
  _offered = std::move(copy);
}

KomaAnimeController::KomaAnimeController(SingletonEnforcer)
    : _komaAnimation(KomaAnimation::getInstance()) {
  PanelManager::getInstance();
}

KomaAnimeController& KomaAnimeController::getInstance() {
  static KomaAnimeController instance{SingletonEnforcer{}};
  return instance;
}

void KomaAnimeController::setPanels(PageLayers& pageViewPanel) {
  const auto& layers = pageViewPanel.layers();
  if (layers.size() < 3) return;
  setLayers(layers[0], layers[1], layers[2]);
}

void KomaAnimeController::setLayers(std::shared_ptr<Bitmap> page, std::shared_ptr<Bitmap> koma,
                                    std::shared_ptr<Bitmap> anime) {
  _bitmapPage = std::move(page);
  _bitmapKoma = std::move(koma);
  _bitmapAnime = std::move(anime);
}

void KomaAnimeController::execute(const AnimePage& komaDataArr_) {
  if (!_bitmapPage || !_bitmapKoma || !_bitmapAnime) return;
  copyPageIntoAnimationLayer();
  // A pending page-crossing step lands on its panel inside this call ("pageCompleted").
  _komaAnimation.setNewPage2(_bitmapAnime, _bitmapKoma, komaDataArr_);
  _bitmapAnime->setVisible(true);
  _bitmapKoma->setVisible(false);
  _bitmapPage->setVisible(false);
  if (ReadingMode::isWaitingPage()) restartAfterTimedPageChange();
  _isSetMangaData = true;
}

void KomaAnimeController::copyPageIntoAnimationLayer() {
  _bitmapAnime->smoothing = true;
  const BitmapDataPtr page = _bitmapPage->bitmapData();
  const BitmapDataPtr& old = _bitmapAnime->bitmapData();
  // The animation layer is moved and scaled, never drawn into: a copy of the page already on it
  // is still good.
  if (old && !old->disposed() && old == _copy.lock() && page && page == _copiedFrom.lock()) return;
  if (old) old->dispose();
  BitmapDataPtr copy = page && page == _offeredFrom.lock() && _offered && !_offered->disposed()
                           ? std::move(_offered)
                           : animationCopy(page);
  _offered.reset();
  _offeredFrom.reset();
  _copy = copy;
  _copiedFrom = page;
  _bitmapAnime->setBitmapData(std::move(copy));
}

void KomaAnimeController::restartAfterTimedPageChange() {
  ReadingMode::getInstance().setWaitingPage(false);
  _komaAnimation.setKomaId(0);
  try {
    _komaAnimation.moveKoma(0);
  } catch (const std::out_of_range&) {
    // A page without panels is shown whole; the timer turns it after its dwell.
  }
  _komaAnimation.start();
}

void KomaAnimeController::showAnimationLayer() {
  _isSetMangaData = true;
  if (_bitmapAnime) _bitmapAnime->setVisible(true);
  if (_bitmapPage) _bitmapPage->setVisible(false);
}

void KomaAnimeController::stepForMove() {
  showAnimationLayer();
  if (ReadingMode::isPageMode()) {
    ReadingMode::getInstance().setPageMode(false);
    _komaAnimation.stepMoveFirstKoma();
  } else {
    _komaAnimation.stepForMove();
  }
}

void KomaAnimeController::stepBackMove() {
  showAnimationLayer();
  if (ReadingMode::isPageMode()) {
    // The engine's panels belong to the last anime-mode page, not to the page on screen: one
    // panel back from a whole page is the last panel of the page before it.
    ReadingMode::getInstance().setPageMode(false);
    const FileManager& files = FileManager::getInstance();
    _komaAnimation.setPagePosition(files.page(), files.totalPage());
    _komaAnimation.setKomaId(0);
  }
  _komaAnimation.stepBackMove();
}

void KomaAnimeController::Start() {
  if (!_isSetMangaData) return;
  if (_bitmapAnime) _bitmapAnime->setVisible(true);
  if (_bitmapPage) _bitmapPage->setVisible(false);
  _komaAnimation.start();
}

void KomaAnimeController::Pause() { _komaAnimation.stop(); }

void KomaAnimeController::Stop() {
  if (_komaAnimation.isRunning()) _komaAnimation.stop();
  _komaAnimation.setKomaId(0);
}

bool KomaAnimeController::isPlaying() const { return _komaAnimation.isRunning(); }

}  // namespace paxu
