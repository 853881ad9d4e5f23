/*
 * Drives properties over time from one shared list of running tweens. The list holds a reference
 * to each, so a tween plays on even if its creator drops the pointer. create() applies the first
 * value and adds the tween, updateAll() advances the list by the clock, and stop() takes a tween
 * out.
 */
#include "platform/Tween.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/Clock.h"
#include "platform/DisplayObject.h"
#include "platform/Stage.h"

namespace paxu {

namespace Easing {
double linear(double t, double b, double c, double d) { return d <= 0 ? b + c : c * t / d + b; }
double quintEaseOut(double t, double b, double c, double d) {
  if (d <= 0) return b + c;
  // Shifts progress to the range -1 to 0, so motion starts fast and slows down: halfway, (-0.5)^5
  // + 1 gives about 0.97 of the change.
  t = t / d - 1;
  return c * (t * t * t * t * t + 1) + b;
}
}  // namespace Easing

namespace {
std::vector<std::shared_ptr<Tween>>& running() {
  static std::vector<std::shared_ptr<Tween>> r;
  return r;
}
}  // namespace

std::shared_ptr<Tween> Tween::create(std::function<void(double)> setter, Easing::Fn easing,
                                     double begin, double finish, double seconds) {
  std::shared_ptr<Tween> t(new Tween());
  t->_setter = std::move(setter);
  t->_easing = easing ? easing : Easing::linear;
  t->_begin = begin;
  t->_finish = finish;
  t->_seconds = seconds;
  t->_startMs = Clock::instance().now();
  t->_playing = true;
  t->_position = begin;
  t->_setter(begin);
  running().push_back(t);
  Stage::wake();
  return t;
}

std::shared_ptr<Tween> Tween::create(std::shared_ptr<DisplayObject> target, const std::string& prop,
                                     Easing::Fn easing, double begin, double finish,
                                     double seconds) {
  // The setters hold a plain pointer; _target, set below, is what keeps the node alive.
  DisplayObject* n = target.get();
  std::function<void(double)> set;
  if (prop == "x")
    set = [n](double v) { n->setX(v); };
  else if (prop == "y")
    set = [n](double v) { n->setY(v); };
  else if (prop == "scaleX")
    set = [n](double v) { n->setScaleX(v); };
  else if (prop == "scaleY")
    set = [n](double v) { n->setScaleY(v); };
  else if (prop == "alpha")
    set = [n](double v) { n->setAlpha(v); };
  else
    throw std::invalid_argument("Tween: unknown property " + prop);
  auto t = create(std::move(set), easing, begin, finish, seconds);
  t->_target = std::move(target);
  return t;
}

Tween::~Tween() = default;

void Tween::stop() {
  if (!_playing) return;
  _playing = false;
  auto& r = running();
  // May drop the last reference, so nothing of this object may be used afterwards unless the
  // caller holds one.
  r.erase(std::remove_if(r.begin(), r.end(), [this](auto& t) { return t.get() == this; }), r.end());
}

void Tween::update(double nowMs) {
  if (!_playing) return;
  double elapsed = (nowMs - _startMs) / 1000.0;
  bool done = elapsed >= _seconds;
  // A late tick must not carry the easing past its end.
  if (done) elapsed = _seconds;
  _position = _easing(elapsed, _begin, _finish - _begin, _seconds);
  // With a finish of 100 and a settle distance of 0.5, a position of 99.6 jumps to 100 and ends
  // the tween.
  if (!done && _settle > 0 && std::abs(_finish - _position) < _settle) {
    done = true;
    _position = _finish;
  }
  _setter(_position);
  auto keep = shared_from_this();
  Event change(MOTION_CHANGE);
  dispatchEvent(change);
  // A listener may have stopped the tween during the change event; then no finish is sent.
  if (done && _playing) {
    stop();
    Event fin(MOTION_FINISH);
    dispatchEvent(fin);
  }
}

void Tween::updateAll() {
  double now = Clock::instance().now();
  // Setters and listeners may start or stop tweens, which changes the list, so the loop runs over
  // a copy. New tweens wait for the next pass.
  auto snapshot = running();
  for (auto& t : snapshot) t->update(now);
}

int Tween::runningCount() { return int(running().size()); }

}  // namespace paxu
