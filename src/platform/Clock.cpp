/*
 * Keeps tasks in a map ordered by due time and then id, and runs them from the front. In real mode
 * one single-shot QTimer is armed for the earliest task and its timeout enters runDue(); in manual
 * mode the timer stays stopped and advance() drives the same runNext(). _dueOf finds a task's map
 * key from its id, so both maps must change together.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cmath>

namespace paxu {

struct Clock::Impl {
  QElapsedTimer wall;
  QTimer timer;
};

Clock& Clock::instance() {
  static Clock c;
  return c;
}

Clock::Clock() : _impl(std::make_unique<Impl>()) {
  _impl->wall.start();
  _impl->timer.setSingleShot(true);
  _impl->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&_impl->timer, &QTimer::timeout, [this] { runDue(); });
}

double Clock::now() const {
  if (_manual) return _manualNow;
  return double(_impl->wall.nsecsElapsed()) / 1e6;
}

Clock::TaskId Clock::schedule(double dueMs, std::function<void()> fn) {
  TaskId id = _nextId++;
  _tasks.emplace(Key{dueMs, id}, std::move(fn));
  _dueOf[id] = dueMs;
  arm();
  return id;
}

void Clock::cancel(TaskId id) {
  auto it = _dueOf.find(id);
  if (it == _dueOf.end()) return;
  _tasks.erase(Key{it->second, id});
  _dueOf.erase(it);
}

bool Clock::pending(TaskId id) const { return _dueOf.count(id) > 0; }

void Clock::setManual(bool manual) {
  if (manual == _manual) return;
  // Read before the flag flips, so manual time starts where the wall clock stands.
  _manualNow = now();
  _manual = manual;
  if (manual) _impl->timer.stop();
  arm();
}

bool Clock::runNext(double limit) {
  if (_tasks.empty()) return false;
  auto it = _tasks.begin();
  if (it->first.due > limit) return false;
  auto fn = std::move(it->second);
  if (_manual) _manualNow = std::max(_manualNow, it->first.due);
  // Both entries go before fn() runs, so the task may schedule or cancel others and is itself no
  // longer pending.
  _dueOf.erase(it->first.id);
  _tasks.erase(it);
  fn();
  return true;
}

void Clock::advance(double ms) {
  double target = _manualNow + ms;
  while (runNext(target)) {
  }
  _manualNow = target;
}

void Clock::runDue() {
  // Tasks scheduled by tasks for "now" run in the next round, so a zero-delay loop cannot
  // starve the event loop.
  double limit = now();
  int budget = int(_tasks.size());
  while (budget-- > 0 && runNext(limit)) {
  }
  arm();
}

void Clock::arm() {
  if (_manual || _tasks.empty()) {
    _impl->timer.stop();
    return;
  }
  double wait = _tasks.begin()->first.due - now();
  // Rounded up so that a fraction is not cut to an early wake-up: a wait of 0.4 becomes 1.
  int ms = wait <= 0 ? 0 : int(std::ceil(wait));
  // An earlier wake-up is left alone; runDue() then finds nothing due and arms again.
  if (_impl->timer.isActive() && _impl->timer.remainingTime() <= ms) return;
  _impl->timer.start(ms);
}

}  // namespace paxu
