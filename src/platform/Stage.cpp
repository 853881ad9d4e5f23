#include "platform/Stage.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Tween.h"

namespace paxu {

namespace {
Stage* g_stage = nullptr;
std::vector<Stage*>& stages() {
  static std::vector<Stage*> s;
  return s;
}
std::thread::id g_eventThread;
std::atomic<bool> g_wakePosted{false};

// The first bitmap change after a stage stopped ticking: on the event thread it wakes the
// stages at once; a worker's change (a decode, a fit) wakes them through the event loop.
void onBitmapMutation() {
  if (std::this_thread::get_id() == g_eventThread) {
    Stage::wake();
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || g_wakePosted.exchange(true)) return;
  QMetaObject::invokeMethod(
      app,
      [] {
        g_wakePosted = false;
        Stage::wake();
      },
      Qt::QueuedConnection);
}
}  // namespace

Stage* Stage::current() { return g_stage; }

Stage::Stage(int width, int height)
    : _width(width), _height(height), _fullW(width), _fullH(height) {
  g_stage = this;
  g_eventThread = std::this_thread::get_id();
  stages().push_back(this);
  setStageRecursive(this);
  scheduleFrame();
}

Stage::~Stage() {
  Clock::instance().cancel(_frameTask);
  auto& all = stages();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (_idle && --s_idleStages == 0) BitmapData::callOnNextMutation(nullptr);
  _idle = false;
  removeChildren();
  if (g_stage == this) g_stage = nullptr;
}

void Stage::setSize(int width, int height) {
  if (width == _width && height == _height) return;
  _width = width;
  _height = height;
  invalidate();
  Event e(Event::RESIZE);
  dispatchEvent(e);
}

void Stage::setFrameRate(double fps) {
  if (fps <= 0) return;
  _frameRate = fps;
  // A stopped stage takes the new rate when it starts again; a frame under way schedules
  // the next one itself.
  if (_idle) return;
  Clock::instance().cancel(_frameTask);
  _frameTask = 0;
  _nextFrameAt = 0;
  if (!_inTick) scheduleFrame();
}

void Stage::setDisplayState(const std::string& state) {
  if (state == _displayState) return;
  _displayState = state;
  if (onDisplayStateChange) onDisplayStateChange(state);
}

void Stage::scheduleFrame() {
  const double period = 1000.0 / _frameRate;
  const double now = Clock::instance().now();
  if (_nextFrameAt <= 0) {
    _nextFrameAt = now + period;
  } else {
    // Frames keep their rhythm; a late frame does not push the following ones back, nor bring
    // the next one right behind it: that one would show for a moment only, and the frames of
    // a camera move would come in a burst after a stall. The next frame is the first one of the
    // rhythm at least half a period after the late one.
    _nextFrameAt += period;
    const double earliest = std::max(now, _lastFrameAt + period / 2);
    if (_nextFrameAt < earliest)
      _nextFrameAt += std::ceil((earliest - _nextFrameAt) / period) * period;
  }
  _frameTask = Clock::instance().schedule(_nextFrameAt, [this] { runFrame(); });
}

void Stage::runFrame() {
  _frameTask = 0;
  _inTick = true;
  const std::uint64_t requested = _redrawRequests;
  tick();
  _inTick = false;
  if (_redrawRequests != requested && onFramePresent) onFramePresent();
  if (_frameTask) return;
  if (hasWork())
    scheduleFrame();
  else
    goIdle();
}

bool Stage::hasWork() const {
  return Tween::runningCount() > 0 || !EventDispatcher::frameListeners().empty() ||
         DisplayObject::isInvalid();
}

void Stage::goIdle() {
  _idle = true;
  ++s_idleStages;
  BitmapData::callOnNextMutation(&onBitmapMutation);
  // A worker's change between this frame's look at the bitmaps and the call above.
  if (BitmapData::mutations() != _mutationsSeen) wake();
}

// The frame after a pause lands where it would have, had the stage gone on ticking: frames
// keep their rhythm, and nothing is drawn sooner or later than it was. A frame at once would
// put a whole redraw right behind whatever woke the stage (at start-up, the first page's
// road); what must show at once asks for it (presentSoon).
void Stage::resume() {
  _idle = false;
  if (--s_idleStages == 0) BitmapData::callOnNextMutation(nullptr);
  const double now = Clock::instance().now();
  const double period = 1000.0 / _frameRate;
  _nextFrameAt = _lastFrameAt + period;
  if (_nextFrameAt < now) _nextFrameAt += std::ceil((now - _nextFrameAt) / period) * period;
  _frameTask = Clock::instance().schedule(_nextFrameAt, [this] { runFrame(); });
}

void Stage::wakeIdleStages() {
  for (Stage* s : stages())
    if (s->_idle) s->resume();
}

void Stage::tick() {
  ++_frames;
  _lastFrameAt = Clock::instance().now();
  Tween::updateAll();
  for (EventDispatcher* d : EventDispatcher::frameListeners()) {
    // A listener may have stopped listening, or been destroyed, since the snapshot.
    if (!EventDispatcher::isFrameListener(d)) continue;
    Event e(Event::ENTER_FRAME);
    d->notifyListeners(e);
  }
  _mutationsSeen = BitmapData::mutations();
  redrawChanges();
}

bool Stage::redrawChanges() {
  invalidateChangedBitmaps();
  if (!DisplayObject::isInvalid()) return false;
  const std::optional<std::vector<Rectangle>> areas = DisplayObject::invalidAreas();
  DisplayObject::consumeInvalid();
  // Changes that show only in a few areas (a camera move inside the page view, a new page
  // and its number) repaint those areas alone; changes that show nowhere, nothing.
  if (areas && onRenderAreaRequest) {
    for (const Rectangle& r : *areas) onRenderAreaRequest(r);
    if (!areas->empty()) ++_redrawRequests;
  } else if ((!areas || !areas->empty()) && onRenderRequest) {
    onRenderRequest();
    ++_redrawRequests;
  }
  return true;
}

void Stage::presentSoon() {
  // Without a window the next frame draws it, as it draws any change.
  if (onPresentRequest) onPresentRequest();
}

namespace {

// Every shown bitmap whose pixels differ from those last drawn.
void findChangedBitmaps(DisplayObject& n, std::vector<Bitmap*>* found, bool& any) {
  if (!n.visible()) return;
  if (auto* b = dynamic_cast<Bitmap*>(&n)) {
    const auto& d = b->bitmapData();
    if (d && (d.get() != b->paintedData() || d->version() != b->paintedVersion())) {
      any = true;
      if (!found) return;
      found->push_back(b);
    }
  }
  if (auto* c = dynamic_cast<DisplayObjectContainer*>(&n))
    for (auto& ch : c->children()) {
      findChangedBitmaps(*ch, found, any);
      if (any && !found) return;
    }
}

}  // namespace

bool Stage::bitmapsChanged() const {
  // Every frame asks; while no bitmap anywhere has changed and nothing was invalidated since a
  // walk found everything drawn, the answer stands without walking the tree again.
  const std::uint64_t mutations = BitmapData::mutations();
  const std::uint64_t invalidations = DisplayObject::invalidations();
  if (mutations == _drawnAtMutations && invalidations == _drawnAtInvalidations) return false;
  bool changed = false;
  findChangedBitmaps(const_cast<Stage&>(*this), nullptr, changed);
  _drawnAtMutations = changed ? ~0ull : mutations;
  _drawnAtInvalidations = changed ? ~0ull : invalidations;
  return changed;
}

bool Stage::invalidateChangedBitmaps() {
  if (!bitmapsChanged()) return false;
  std::vector<Bitmap*> changed;
  bool any = false;
  findChangedBitmaps(*this, &changed, any);
  for (Bitmap* b : changed) b->invalidateShown();
  return any;
}

DisplayObject* Stage::targetAt(double x, double y) {
  DisplayObject* t = hitTarget(x, y);
  return t ? t : this;
}

void Stage::dispatchMouse(DisplayObject* target, const char* type, double x, double y, int delta) {
  MouseEvent e(type, x, y, std::string(type) != MouseEvent::ROLL_OUT);
  e.delta = delta;
  e.buttonDown = _pressed;
  e.ctrlKey = _ctrlHeld;
  target->dispatchEvent(e);
}

void Stage::pointerDown(double x, double y) {
  DisplayObject* t = targetAt(x, y);
  _pressed = true;
  _downPos = {x, y};
  _downAt = Clock::instance().now();
  _downRaw = t;
  _downTarget = t->self();
  dispatchMouse(t, MouseEvent::MOUSE_DOWN, x, y);
}

void Stage::pointerMove(double x, double y) {
  DisplayObject* t = targetAt(x, y);
  auto hover = _hoverTarget.lock();
  if (hover && hover.get() != t) {
    auto* c = dynamic_cast<DisplayObjectContainer*>(hover.get());
    if (!(c && c->contains(t))) dispatchMouse(hover.get(), MouseEvent::ROLL_OUT, x, y);
  }
  _hoverTarget = t->self();
  dispatchMouse(t, MouseEvent::MOUSE_MOVE, x, y);
}

void Stage::pointerLeave() {
  if (auto hover = _hoverTarget.lock()) dispatchMouse(hover.get(), MouseEvent::ROLL_OUT, -1, -1);
  _hoverTarget.reset();
  Event leave(MouseEvent::MOUSE_LEAVE);
  dispatchEvent(leave);
}

void Stage::pointerUp(double x, double y) {
  if (!_pressed) return;
  _pressed = false;
  DisplayObject* t = targetAt(x, y);
  auto keep = t->self();
  dispatchMouse(t, MouseEvent::MOUSE_UP, x, y);
  auto down = _downTarget.lock();
  bool sameTarget = down ? down.get() == t : _downRaw == t;
  if (sameTarget) {
    double now = Clock::instance().now();
    auto last = _lastClickTarget.lock();
    bool isDouble = t->doubleClickEnabled && last.get() == t && now - _lastClickAt <= doubleClickMs;
    if (isDouble) {
      _lastClickAt = -1e9;
      dispatchMouse(t, MouseEvent::DOUBLE_CLICK, x, y);
    } else {
      _lastClickAt = now;
      _lastClickTarget = t->self();
      dispatchMouse(t, MouseEvent::CLICK, x, y);
    }
  }
  double dx = x - _downPos.x, dy = y - _downPos.y;
  double dist = std::hypot(dx, dy);
  if (dist > swipeDistance && Clock::instance().now() - _downAt <= 1000) {
    // A mostly straight drag gives one axis; a diagonal one gives both.
    int ox = 0, oy = 0;
    if (std::abs(dx) >= std::abs(dy) * 0.5) ox = dx > 0 ? 1 : -1;
    if (std::abs(dy) >= std::abs(dx) * 0.5) oy = dy > 0 ? 1 : -1;
    DisplayObject* st = down ? down.get() : t;
    TransformGestureEvent g(TransformGestureEvent::GESTURE_SWIPE, ox, oy);
    st->dispatchEvent(g);
  }
}

void Stage::wheel(double x, double y, int delta) {
  dispatchMouse(targetAt(x, y), MouseEvent::MOUSE_WHEEL, x, y, delta);
}

void Stage::rightClick(double x, double y) {
  dispatchMouse(targetAt(x, y), MouseEvent::RIGHT_CLICK, x, y);
}

std::string Stage::toolTipAt(double x, double y) {
  for (DisplayObject* n = hitTarget(x, y); n; n = n->parent())
    if (n->toolTip && n->visible()) return n->toolTip();
  return {};
}

void Stage::keyDown(std::uint32_t keyCode, bool ctrl) {
  KeyboardEvent e(KeyboardEvent::KEY_DOWN, keyCode, ctrl);
  dispatchEvent(e);
}

}  // namespace paxu
