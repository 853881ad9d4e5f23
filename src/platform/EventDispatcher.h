#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Event.h"

namespace paxu {

using ListenerId = std::uint64_t;

// Listeners run in the order they were added. Adding or removing listeners while an event is
// being dispatched is safe: a listener removed mid-dispatch is not called any more, one added
// mid-dispatch is called from the next dispatch on.
class EventDispatcher {
 public:
  using Listener = std::function<void(Event&)>;

  EventDispatcher() = default;
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;
  virtual ~EventDispatcher();

  ListenerId addEventListener(const std::string& type, Listener listener);
  // Typed convenience: the listener receives the event as E (events of another class are skipped).
  template <class E>
  ListenerId on(const std::string& type, std::function<void(E&)> fn) {
    return addEventListener(type, [fn = std::move(fn)](Event& e) {
      if (auto* t = dynamic_cast<E*>(&e)) fn(*t);
    });
  }
  void removeEventListener(const std::string& type, ListenerId id);
  void removeEventListeners(const std::string& type);
  bool hasEventListener(const std::string& type) const;

  // Returns false when a listener prevented the default action.
  virtual bool dispatchEvent(Event& event);
  bool dispatchEvent(Event&& event) { return dispatchEvent(static_cast<Event&>(event)); }

  // Calls the listeners of this dispatcher only, as the event's current target.
  void notifyListeners(Event& event);

  // Every dispatcher that listens for ENTER_FRAME, in the order they started listening.
  static std::vector<EventDispatcher*> frameListeners();
  static bool isFrameListener(const EventDispatcher* d);

 private:
  struct Entry {
    ListenerId id;
    Listener fn;
    bool removed = false;
  };
  std::map<std::string, std::vector<std::shared_ptr<Entry>>> _listeners;
  void updateFrameRegistration();
};

}  // namespace paxu
