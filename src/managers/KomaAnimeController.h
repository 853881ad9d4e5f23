#pragma once
// The front of anime mode: knows the page view's page, panel and animation layers and turns
// the transport commands into calls on the panel animation engine.
#include <memory>

#include "platform/Bitmap.h"

namespace paxu {

class KomaLinkedList;
class PageViewPanel;

class KomaAnimeController {
  class SingletonEnforcer {};

 public:
  explicit KomaAnimeController(SingletonEnforcer) {}
  static KomaAnimeController& getInstance();

  // Takes the page view's layers: 0 the page, 1 the sharp panel, 2 the animation layer.
  void setPanels(PageViewPanel& pageViewPanel);
  // Hands a new anime-mode page and its panels, in reading order, to the engine.
  void execute(std::shared_ptr<KomaLinkedList> komaDataArr_);
  void stepForMove();
  void stepBackMove();
  void Start();
  void Pause();
  void Stop();
  bool isPlaying() const;
  bool isSetMangaData() const { return _isSetMangaData; }

  const std::shared_ptr<Bitmap>& bitmapPage() const { return _bitmapPage; }
  const std::shared_ptr<Bitmap>& bitmapKoma() const { return _bitmapKoma; }
  const std::shared_ptr<Bitmap>& bitmapAnime() const { return _bitmapAnime; }

 private:
  std::shared_ptr<Bitmap> _bitmapPage;
  std::shared_ptr<Bitmap> _bitmapKoma;
  std::shared_ptr<Bitmap> _bitmapAnime;
  bool _isSetMangaData = false;
};

}  // namespace paxu
