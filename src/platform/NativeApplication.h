#pragma once
#include "platform/EventDispatcher.h"

namespace paxu {

// The running application: activation events and the request to end.
class NativeApplication : public EventDispatcher {
 public:
  static NativeApplication& instance();
  // Asks the event loop to end (after the current event). Tests read exitRequested().
  void exit(int code = 0);
  bool exitRequested() const { return _exitRequested; }
  int exitCode() const { return _exitCode; }
  void activate();    // sends ACTIVATE
  void deactivate();  // sends DEACTIVATE
  bool active() const { return _active; }

 private:
  NativeApplication() = default;
  bool _exitRequested = false;
  int _exitCode = 0;
  bool _active = true;
};

}  // namespace paxu
