#pragma once
#include <memory>

#include "platform/Clock.h"
#include "platform/EventDispatcher.h"

namespace paxu {

// Fires "timer" every delay milliseconds; after repeatCount firings (0: forever) it stops and
// fires "timerComplete".
class Timer : public EventDispatcher {
 public:
  explicit Timer(double delayMs, int repeatCount = 0) : _delay(delayMs), _repeat(repeatCount) {}
  ~Timer() override {
    *_alive = false;
    stop();
  }
  void start();
  void stop();
  void reset() {
    stop();
    _count = 0;
  }
  bool running() const { return _running; }
  double delay() const { return _delay; }
  // A running timer starts counting the new delay from now.
  void setDelay(double ms);
  int currentCount() const { return _count; }
  int repeatCount() const { return _repeat; }
  void setRepeatCount(int n) { _repeat = n; }

 private:
  void fire();
  void scheduleNext(double from);
  double _delay;
  int _repeat;
  int _count = 0;
  bool _running = false;
  Clock::TaskId _task = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
