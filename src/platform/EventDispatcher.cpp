/*
 * Keeps each dispatcher's listeners by event type and calls them synchronously, walking a snapshot
 * so that listeners may change the lists meanwhile. Beside these, one process-wide list holds the
 * dispatchers that listen for ENTER_FRAME: adding and removing listeners keeps it in step, and the
 * destructor takes the object off it.
 */
#include "platform/EventDispatcher.h"

#include <algorithm>

#include "platform/Stage.h"

namespace paxu {

namespace {
ListenerId nextListenerId = 1;
// Never destroyed: singletons made before its first use are destroyed after it at exit, and
// still take themselves off it then.
std::vector<EventDispatcher*>& frameRegistry() {
  static auto* r = new std::vector<EventDispatcher*>;
  return *r;
}
}  // namespace

EventDispatcher::~EventDispatcher() {
  auto& r = frameRegistry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener) {
  auto e = std::make_shared<Entry>();
  e->id = nextListenerId++;
  e->fn = std::move(listener);
  _listeners[type].push_back(e);
  if (type == Event::ENTER_FRAME) updateFrameRegistration();
  return e->id;
}

void EventDispatcher::removeEventListener(const std::string& type, ListenerId id) {
  auto it = _listeners.find(type);
  if (it == _listeners.end()) return;
  auto& v = it->second;
  // Erasing alone would not reach a dispatch in progress, whose snapshot shares these entries; the
  // mark makes it skip them.
  for (auto& e : v)
    if (e->id == id) e->removed = true;
  v.erase(std::remove_if(v.begin(), v.end(), [](auto& e) { return e->removed; }), v.end());
  // hasEventListener only tests whether the key exists, so an empty list must not stay behind.
  if (v.empty()) _listeners.erase(it);
  if (type == Event::ENTER_FRAME) updateFrameRegistration();
}

void EventDispatcher::removeEventListeners(const std::string& type) {
  auto it = _listeners.find(type);
  if (it == _listeners.end()) return;
  for (auto& e : it->second) e->removed = true;
  _listeners.erase(it);
  if (type == Event::ENTER_FRAME) updateFrameRegistration();
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
  return _listeners.count(type) > 0;
}

void EventDispatcher::updateFrameRegistration() {
  auto& r = frameRegistry();
  bool listening = hasEventListener(Event::ENTER_FRAME);
  bool registered = std::find(r.begin(), r.end(), this) != r.end();
  if (listening && !registered) {
    r.push_back(this);
    Stage::wake();
  }
  if (!listening && registered) r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Returns a copy, so a caller can walk it while listeners come and go, asking isFrameListener
// whether one is still registered.
std::vector<EventDispatcher*> EventDispatcher::frameListeners() { return frameRegistry(); }

bool EventDispatcher::isFrameListener(const EventDispatcher* d) {
  const auto& r = frameRegistry();
  return std::find(r.begin(), r.end(), d) != r.end();
}

void EventDispatcher::notifyListeners(Event& event) {
  auto it = _listeners.find(event.type());
  if (it == _listeners.end()) return;
  auto snapshot = it->second;  // listeners may change the list while we walk it
  event._currentTarget = this;
  for (auto& e : snapshot) {
    if (e->removed) continue;
    e->fn(event);
    // stopPropagation alone does not end this loop; the remaining listeners here still run.
    if (event._stoppedImmediate) break;
  }
}

bool EventDispatcher::dispatchEvent(Event& event) {
  event._target = this;
  notifyListeners(event);
  return !event._defaultPrevented;
}

}  // namespace paxu
