/*
 * Repeats by scheduling one Clock task at a time, each firing setting up the next; _task is 0
 * while none is pending.
 */
#include "platform/Timer.h"

#include <algorithm>

namespace paxu {

void Timer::start() {
  if (_running) return;
  _running = true;
  scheduleNext(Clock::instance().now());
}

void Timer::setDelay(double ms) {
  _delay = ms;
  if (!_running || _task == 0) return;
  Clock::instance().cancel(_task);
  scheduleNext(Clock::instance().now());
}

void Timer::stop() {
  if (!_running) return;
  _running = false;
  Clock::instance().cancel(_task);
  _task = 0;
}

void Timer::scheduleNext(double from) {
  _task = Clock::instance().schedule(from + std::max(1.0, _delay), [this] { fire(); });
}

void Timer::fire() {
  _task = 0;
  ++_count;
  double firedAt = Clock::instance().now();
  // Done before the listeners run, so that a stop() or setDelay() from one of them acts on the
  // next firing.
  if (_repeat <= 0 || _count < _repeat)
    scheduleNext(firedAt);
  else
    _running = false;
  auto alive = _alive;  // a listener may destroy this timer
  TimerEvent e(TimerEvent::TIMER);
  dispatchEvent(e);
  if (!*alive) return;
  // Checked again because a listener may have restarted the timer.
  if (_repeat > 0 && _count >= _repeat && !_running && _task == 0) {
    TimerEvent done(TimerEvent::TIMER_COMPLETE);
    dispatchEvent(done);
  }
}

}  // namespace paxu
