#pragma once
// Moves one numeric property from begin to finish over a wall-clock duration, updated on
// every frame tick. Sends "motionChange" after each update and "motionFinish" at the end.
#include <functional>
#include <memory>
#include <string>

#include "platform/EventDispatcher.h"

namespace paxu {

class DisplayObject;

namespace Easing {
// t: elapsed, b: begin, c: change, d: duration (Penner's form).
using Fn = double (*)(double t, double b, double c, double d);
double linear(double t, double b, double c, double d);
double quintEaseOut(double t, double b, double c, double d);
}  // namespace Easing

class Tween : public EventDispatcher, public std::enable_shared_from_this<Tween> {
 public:
  static constexpr const char* MOTION_CHANGE = "motionChange";
  static constexpr const char* MOTION_FINISH = "motionFinish";

  // Starts at once: the property takes begin now. Seconds are wall-clock time.
  static std::shared_ptr<Tween> create(std::function<void(double)> setter, Easing::Fn easing,
                                       double begin, double finish, double seconds);
  // prop: "x", "y", "scaleX", "scaleY", "alpha". The tween keeps the node alive while it runs.
  static std::shared_ptr<Tween> create(std::shared_ptr<DisplayObject> target,
                                       const std::string& prop, Easing::Fn easing, double begin,
                                       double finish, double seconds);
  ~Tween() override;

  void stop();
  // Finishes as soon as the property is within delta of its finish: from there on the motion
  // would be too small to see, and a motion that goes on unseen looks like one that stopped.
  void setSettleWithin(double delta) { _settle = delta; }
  bool isPlaying() const { return _playing; }
  double position() const { return _position; }
  double finish() const { return _finish; }
  double duration() const { return _seconds; }
  // Clock time at which it began.
  double startMs() const { return _startMs; }
  // Advances every running tween to the current clock time (called on each frame tick).
  static void updateAll();
  static int runningCount();

 private:
  Tween() = default;
  void update(double nowMs);
  std::function<void(double)> _setter;
  std::shared_ptr<DisplayObject> _target;
  Easing::Fn _easing = nullptr;
  double _begin = 0, _finish = 0, _seconds = 0, _startMs = 0, _position = 0, _settle = 0;
  bool _playing = false;
};

using TweenPtr = std::shared_ptr<Tween>;

}  // namespace paxu
