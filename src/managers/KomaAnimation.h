#pragma once
// The engine of anime mode. It moves and zooms a copy of the page inside the page view so that
// one panel at a time fills the view, centred, then fades to a sharp rendering of that view
// drawn from the full-resolution page. A repeating timer, whose period is the reading speed,
// holds each panel for a number of ticks that grows with its share of the page; after the last
// panel the engine asks the file manager for the next page.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formats/BitmapData.h"
#include "formats/Geom.h"
#include "managers/AnimePage.h"
#include "platform/EventDispatcher.h"
#include "platform/ImageDecoder.h"
#include "platform/Tween.h"

namespace paxu {

class Bitmap;
class KomaLinkedList;
class Timer;

class KomaAnimation : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  // Sent at the end of setNewPage2, once the new page's panels are held.
  static constexpr const char* PAGE_COMPLETED = "pageCompleted";

  static constexpr int DEFAULT_TIMER_PERIOD = 900;
  // Beyond this zoom a small panel would show its pixels more than it shows its drawing.
  static constexpr double MAX_KOMA_SCALE = 3;
  static constexpr double LINEAR_SECONDS = 0.45;
  static constexpr double ZOOM_IN_SECONDS = 1.0;
  static constexpr double EASE_SECONDS = 0.75;
  static constexpr double FADE_SECONDS = 0.25;
  // The first frame of a move that takes over from a moving camera is drawn this long after the
  // move starts, in an event of its own, rather than at the next frame tick: time enough for the
  // camera to have moved on screen. A move from the sharp view is drawn at once.
  static constexpr double FIRST_FRAME_MS = 2;

  explicit KomaAnimation(SingletonEnforcer);
  ~KomaAnimation() override;
  // The first call reads the stored timer period and creates the (stopped) timer.
  static KomaAnimation& getInstance();

  // Takes a new page: the animation layer (a copy of the fitted page), the panel layer and the
  // page with its panels in reading order. Places the layer over the whole page, holds the
  // decoded page and dispatches "pageCompleted". Does not touch the timer or komaId.
  void setNewPage2(std::shared_ptr<Bitmap> bitmapAnime, std::shared_ptr<Bitmap> bitmapKoma,
                   const AnimePage& komaDataArray_);
  // Moves the view to panel komaId_ and renders its sharp view. Throws std::out_of_range for an
  // index the current page does not have.
  void moveKoma(unsigned komaId_);

  // Starts the timer if it is not running; leaves page mode in any case.
  void start();
  // Stops the timer and every running tween where it is.
  void stop();
  // A new reading speed, applied at once: a running timer counts a full new period from now.
  void resetDelay(int timerPeriod);

  // Manual steps: one panel forward or back, crossing into the next or previous page (with
  // wrap-around) at either end. They never touch the timer.
  void stepForMove();
  void stepBackMove();
  // Takes the page on screen (loading it again only when it is not shown fitted to the view) and
  // lands on its first panel.
  void stepMoveFirstKoma();
  // The page the steps count from, when it is not the last page taken (a page shown whole).
  void setPagePosition(int page, int pageCount);

  bool isRunning() const;
  unsigned komaId() const { return unsigned(_komaId); }
  void setKomaId(unsigned id) { _komaId = int(id); }
  const std::vector<Rectangle>& komaSeqArr() const { return _komaSeqArr; }
  const std::vector<int>& komaFlgArr() const { return _komaFlgArr; }
  unsigned komaSeqLength() const { return _komaSeqLength; }
  // Writing the period does not change the timer; resetDelay does.
  int TIMER_PERIOD() const { return TIMER_PERIOD_; }
  void setTIMER_PERIOD(int ms) { TIMER_PERIOD_ = ms; }
  // Debug hold: stops a running timer and rewinds to panel 0; moves then build no motion.
  void setDEBUG(bool value);
  bool DEBUG() const { return DEBUG_; }

  // State of the current panel and move, for the debug panels and the tests.
  int timerCount() const { return _timerCount; }
  double komaArea() const { return _komaArea; }
  double komaScale() const { return _komaScale; }
  double komaScale2() const { return _komaScale2; }
  double xNum() const { return _xNum; }
  double yNum() const { return _yNum; }
  unsigned tweenCounter() const { return _tweenCounter; }
  // The motion of the current move (null before the first move) and whether it zooms in.
  const TweenPtr& tween(int i) const { return _tweens[i]; }
  const TweenPtr& fadeTween() const { return _fade; }
  bool isZoomIn() const { return _isZoomIn; }
  const BitmapDataPtr& fullResolutionPage() const { return _fullRes; }
  // The current page decoded at full size for a zoomed panel (null until one needed it).
  const BitmapDataPtr& fullSizePage() const { return _fullSize; }
  // Whether the sharp view of the current panel has been drawn (it is drawn on a worker).
  bool sharpViewIsReady() const;
  // Whether a thread has taken up drawing the current panel's sharp view (it may be done).
  bool sharpViewStarted() const;

  // The rules themselves, free of engine state.

  // Dwell in timer ticks of a panel rect on an analysis page xNum x yNum, with its flags.
  static int calcKomaArea(const Rectangle& rect, double xNum, double yNum, int flags);
  // The largest scale, at most MAX_KOMA_SCALE, at which a panel of the given page-layer size
  // fits the view.
  static double calcKomaScale(double komaWidth, double komaHeight, double viewWidth,
                              double viewHeight);
  struct Motion {
    Easing::Fn easing;
    double seconds;
  };
  // Moving the layer right reads on to the left-hand neighbour: a quick, even glide. Every
  // other move settles softly, longer when it zooms in.
  static Motion chooseMotion(double x0, double x1, bool zoomIn);

  // Where the sharp view of a panel comes from in the full-resolution page.
  struct SharpRegion {
    double f = 0;            // full-resolution pixels per analysis pixel
    double r = 0;            // view pixels per full-resolution pixel at the end of the move
    double regionWidth = 0;  // RW, RH: the view's extent in full-resolution pixels
    double regionHeight = 0;
    Point centre;      // the panel's centre in full-resolution pixels
    Rectangle source;  // the part of the page inside the region, clipped to the image
    Point dest;        // where that part lies inside the region
  };
  static SharpRegion calcSharpRegion(const Rectangle& rect, double analysisScale, double pageScale,
                                     double komaScale, double targetWidth, double targetHeight,
                                     int imageWidth, int imageHeight);
  // The view-sized sharp rendering of a region; what lies beyond the page is black.
  static BitmapDataPtr renderSharpView(const BitmapData& page, const SharpRegion& region,
                                       int viewWidth, int viewHeight);

 private:
  void onTimer();
  void advanceTimed();
  void requestNextPageForTimer();
  void calcKomaScale();
  void animateKoma(bool presentAtOnce);
  void stopTweens();
  void presentFirstFrame(bool atOnce);
  void onTweenFinished();
  void startFadeOut();
  struct SharpJob;
  void resampleKoma();
  void takeSharpView();
  void readStoredTimerPeriod();
  int nextPage() const;
  int prevPage() const;
  void onNextPageCompleted(std::function<void()> land);

  std::shared_ptr<Bitmap> _bitmapAnime;
  std::shared_ptr<Bitmap> _bitmapKoma;
  std::unique_ptr<Timer> _timer;
  TweenPtr _tweens[4];
  ListenerId _tweenListeners[4] = {0, 0, 0, 0};
  TweenPtr _fade;

  std::vector<Rectangle> _komaSeqArr;
  std::vector<int> _komaFlgArr;
  unsigned _komaSeqLength = 0;
  int _komaId = 0;
  int _timerCount = 0;
  int TIMER_PERIOD_ = DEFAULT_TIMER_PERIOD;
  int _page = 0;
  int _pageLast = 0;
  double _analysisScale = 1;
  double _pageScale = 1;
  double _xNum = 0, _yNum = 0;
  double VIEW_WIDTH = 0, VIEW_HEIGHT = 0;
  double _viewCenterX = 0, _viewCenterY = 0;
  double _komaWidth = 0, _komaHeight = 0;
  double _komaScale = 1;
  double _scaleToPageSize = 1;
  double _komaScale2 = 1;
  double _komaArea = 0;
  unsigned _tweenCounter = 0;
  std::uint64_t _firstFrameTask = 0;
  bool _isZoomIn = false;
  BitmapDataPtr _fullRes;                          // the current page as decoded
  BitmapDataPtr _fullSize;                         // and at full size, once decoded
  std::function<DecodeResult()> _fullSizeDecoder;  // empty for a page decoded whole
  std::shared_ptr<SharpJob> _sharp;                // the sharp view being drawn, until it is taken
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool DEBUG_ = false;
};

}  // namespace paxu
