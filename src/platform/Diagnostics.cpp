/*
 * Passes failures, traces and clears to the registered listeners in order of their subscription
 * ids, with the state kept in one process-wide Sink. Unless the echo is off, a failure goes
 * through qWarning before delivery, even when nobody listens; traces and clears are dropped
 * without listeners.
 */
#include "platform/Diagnostics.h"

#include <QtGlobal>
#include <exception>
#include <map>

namespace paxu {

namespace {

struct Sink {
  std::map<Diagnostics::SubscriptionId, Diagnostics::Listener> listeners;
  Diagnostics::SubscriptionId next = 1;
  bool echo = true;
};

Sink& sink() {
  static Sink s;
  return s;
}

void deliver(Diagnostics::Kind kind, const std::string& text) {
  // A listener may unsubscribe itself while it is told.
  auto copy = sink().listeners;
  // A listener removed by an earlier one during this loop is still called this once, from the
  // copy.
  for (auto& [id, listener] : copy) listener(kind, text);
}

}  // namespace

void Diagnostics::failure(const std::string& message) {
  if (sink().echo) qWarning("paxu: %s", message.c_str());
  deliver(Kind::Failure, message);
}

void Diagnostics::caught(const std::string& what) {
  try {
    // Rethrows the exception being handled to learn its type; with none in flight the program
    // would terminate.
    throw;
  } catch (const std::exception& e) {
    failure(what + ": " + e.what());
  } catch (...) {
    failure(what + ": unknown error");
  }
}

void Diagnostics::trace(const std::string& line) {
  if (!sink().listeners.empty()) deliver(Kind::Trace, line);
}

void Diagnostics::clear() {
  if (!sink().listeners.empty()) deliver(Kind::Clear, std::string());
}

Diagnostics::SubscriptionId Diagnostics::subscribe(Listener listener) {
  SubscriptionId id = sink().next++;
  sink().listeners.emplace(id, std::move(listener));
  return id;
}

void Diagnostics::unsubscribe(SubscriptionId id) { sink().listeners.erase(id); }

void Diagnostics::setEchoFailures(bool on) { sink().echo = on; }

bool Diagnostics::listening() { return !sink().listeners.empty(); }

}  // namespace paxu
