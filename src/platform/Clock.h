#pragma once
// The one source of time for timers, tweens and frame ticks. In real mode it follows the wall
// clock and fires tasks from the Qt event loop; in manual mode (tests) time moves only when
// advance() is called, and due tasks run in time order inside that call.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace paxu {

class Clock {
 public:
  using TaskId = std::uint64_t;
  static Clock& instance();

  // Milliseconds since the clock was made.
  double now() const;
  // Runs fn once at or after dueMs (clock time). Tasks due at the same time run in the order
  // they were scheduled.
  TaskId schedule(double dueMs, std::function<void()> fn);
  TaskId scheduleIn(double delayMs, std::function<void()> fn) {
    return schedule(now() + delayMs, std::move(fn));
  }
  void cancel(TaskId id);
  bool pending(TaskId id) const;
  // How many tasks wait: none, and the clock wakes nobody.
  std::size_t scheduledCount() const { return _tasks.size(); }

  // Switches to manual time (for tests); idempotent.
  void setManual(bool manual);
  bool manual() const { return _manual; }
  // Manual mode: moves time forward by ms, running every task that falls due on the way.
  void advance(double ms);
  // Runs the tasks due now (real mode, called from the event loop).
  void runDue();

 private:
  Clock();
  struct Key {
    double due;
    TaskId id;
    bool operator<(const Key& o) const { return due < o.due || (due == o.due && id < o.id); }
  };
  std::map<Key, std::function<void()>> _tasks;
  std::map<TaskId, double> _dueOf;
  TaskId _nextId = 1;
  bool _manual = false;
  double _manualNow = 0;
  struct Impl;
  std::unique_ptr<Impl> _impl;
  void arm();
  bool runNext(double limit);
};

}  // namespace paxu
