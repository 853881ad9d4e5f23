#pragma once
// The front of anime mode: knows the page view's page, panel and animation layers, hands each
// anime-mode page with its panels to the engine, decides which layer shows, restarts the
// engine after a timed page change, and turns the transport commands into engine calls.
#include <memory>

#include "managers/AnimePage.h"
#include "platform/Bitmap.h"

namespace paxu {

class KomaAnimation;
class PageLayers;

class KomaAnimeController {
  class SingletonEnforcer {};

 public:
  explicit KomaAnimeController(SingletonEnforcer);
  static KomaAnimeController& getInstance();

  // Takes the page view's layers: 0 the page, 1 the sharp panel, 2 the animation layer.
  void setPanels(PageLayers& pageViewPanel);
  void setLayers(std::shared_ptr<Bitmap> page, std::shared_ptr<Bitmap> koma,
                 std::shared_ptr<Bitmap> anime);
  // Hands a new anime-mode page with its panels, in reading order, to the engine.
  void execute(const AnimePage& komaDataArr_);
  void stepForMove();
  void stepBackMove();
  // Only once panel data has been set: shows the animation layer and starts the timer.
  void Start();
  // Stops the timer and any move where it is.
  void Pause();
  // Stops a running engine and rewinds to the first panel.
  void Stop();
  bool isPlaying() const;
  bool isSetMangaData() const { return _isSetMangaData; }

  // The animation layer's own copy of a fitted page (any thread).
  static BitmapDataPtr animationCopy(const BitmapDataPtr& page);
  // A copy made ahead of the fitted page `from`, taken when that page is handed over.
  void offerCopy(const BitmapDataPtr& from, BitmapDataPtr copy);

  const std::shared_ptr<Bitmap>& bitmapPage() const { return _bitmapPage; }
  const std::shared_ptr<Bitmap>& bitmapKoma() const { return _bitmapKoma; }
  const std::shared_ptr<Bitmap>& bitmapAnime() const { return _bitmapAnime; }

 private:
  void copyPageIntoAnimationLayer();
  void showAnimationLayer();
  void restartAfterTimedPageChange();

  KomaAnimation& _komaAnimation;
  std::shared_ptr<Bitmap> _bitmapPage;
  std::shared_ptr<Bitmap> _bitmapKoma;
  std::shared_ptr<Bitmap> _bitmapAnime;
  std::weak_ptr<const BitmapData> _copiedFrom;  // the fitted page the animation layer copies
  std::weak_ptr<const BitmapData> _copy;        // and that copy
  std::weak_ptr<const BitmapData> _offeredFrom;
  BitmapDataPtr _offered;
  bool _isSetMangaData = false;
};

}  // namespace paxu
