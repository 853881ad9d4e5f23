#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/DisplayObject.h"

namespace paxu {

// The root of the display tree: its size, the full-screen size, the frame rate and display
// state, and the entry points for pointer and key input.
class Stage : public DisplayObjectContainer {
 public:
  Stage(int width, int height);
  ~Stage() override;
  std::string className() const override { return "Stage"; }

  // The stage of this process (the last one made).
  static Stage* current();

  int stageWidth() const { return _width; }
  int stageHeight() const { return _height; }
  // Changes the size and sends RESIZE.
  void setSize(int width, int height);
  int fullScreenWidth() const { return _fullW; }
  int fullScreenHeight() const { return _fullH; }
  void setFullScreenSize(int w, int h) {
    _fullW = w;
    _fullH = h;
  }

  double frameRate() const { return _frameRate; }
  void setFrameRate(double fps);
  // "normal", "fullScreen" or "fullScreenInteractive".
  const std::string& displayState() const { return _displayState; }
  void setDisplayState(const std::string& state);
  std::string quality = "high";
  std::string scaleMode = "noScale";
  std::string align = "TL";

  double width() const override { return _width; }
  double height() const override { return _height; }
  void setWidth(double) override {}
  void setHeight(double) override {}
  Rectangle contentBounds() const override { return {0, 0, double(_width), double(_height)}; }
  bool hasContent() const override { return true; }
  bool contentContains(Point p) const override { return contentBounds().contains(p.x, p.y); }

  // Pointer input in stage pixels.
  void pointerDown(double x, double y);
  void pointerMove(double x, double y);
  void pointerUp(double x, double y);
  void pointerLeave();
  void wheel(double x, double y, int delta);
  void rightClick(double x, double y);
  void keyDown(std::uint32_t keyCode, bool ctrl);
  // Whether Ctrl is held, as the window last saw it: the pointer events carry it.
  void setCtrlHeld(bool held) { _ctrlHeld = held; }
  // The hint of the node under the point, or of the nearest parent with one; empty if none.
  std::string toolTipAt(double x, double y);
  // A drag longer than this counts as a swipe (stage pixels).
  double swipeDistance = 60;
  double doubleClickMs = 400;

  // One frame: tweens, ENTER_FRAME listeners, then a redraw request if anything changed.
  void tick();
  int frameCount() const { return _frames; }
  // A stage with nothing to do (no tween running, no ENTER_FRAME listener, nothing
  // invalidated, no bitmap changed) stops ticking until something gives it work again.
  bool ticking() const { return _frameTask != 0 || _inTick; }
  // Something changed that a frame must handle: every stage that stopped ticking starts
  // again. Called by invalidations, new tweens, new ENTER_FRAME listeners and, through
  // BitmapData, by the first bitmap change after a stage stopped (from any thread).
  static void wake() {
    if (s_idleStages > 0) wakeIdleStages();
  }
  // Set by the window: called when the stage needs redrawing, and on display state changes.
  std::function<void()> onRenderRequest;
  // Set by the window: draws the stage as soon as the event being handled is done, without
  // waiting for the next frame (a new page).
  std::function<void()> onPresentRequest;
  // Called instead of onRenderRequest when what changed can show only inside this area (stage
  // coordinates); without it the whole stage is drawn.
  std::function<void(const Rectangle&)> onRenderAreaRequest;
  void presentSoon();
  // Set by the window: draws what a frame tick asked to redraw at once, inside that tick,
  // rather than after the platform's own wait for an update: the picture then shows the
  // tweens where the tick put them, one frame period after the last one.
  std::function<void()> onFramePresent;
  std::function<void(const std::string&)> onDisplayStateChange;
  // Whether any bitmap on the stage changed since it was last drawn.
  bool bitmapsChanged() const;
  // Asks the window to redraw what changed since the last request: the areas the changes can
  // show in (DisplayObject::invalidAreas, bitmaps whose pixels changed included), or the whole
  // stage when a change may show anywhere. Returns whether anything had changed.
  bool redrawChanges();

 private:
  void scheduleFrame();
  void runFrame();
  // The next frame after a pause: the first one of the old rhythm that is not past.
  void resume();
  void goIdle();
  // Whether anything is left for the next frame.
  bool hasWork() const;
  static void wakeIdleStages();
  static inline int s_idleStages = 0;
  // Marks every shown bitmap whose pixels changed since it was drawn; whether there was one.
  bool invalidateChangedBitmaps();
  DisplayObject* targetAt(double x, double y);
  void dispatchMouse(DisplayObject* target, const char* type, double x, double y, int delta = 0);
  int _width, _height, _fullW, _fullH;
  double _frameRate = 60;
  std::string _displayState = "normal";
  Clock::TaskId _frameTask = 0;
  double _nextFrameAt = 0;
  double _lastFrameAt = -1e18;
  int _frames = 0;
  std::uint64_t _redrawRequests = 0;
  bool _idle = false;
  bool _inTick = false;
  std::uint64_t _mutationsSeen = 0;
  // The mutation and invalidation counts at which a walk last found every bitmap drawn.
  mutable std::uint64_t _drawnAtMutations = ~0ull, _drawnAtInvalidations = ~0ull;
  // pointer state
  bool _ctrlHeld = false;
  std::weak_ptr<DisplayObject> _downTarget, _hoverTarget, _lastClickTarget;
  DisplayObject* _downRaw = nullptr;
  bool _pressed = false;
  Point _downPos;
  double _downAt = 0, _lastClickAt = -1e9;
};

}  // namespace paxu
