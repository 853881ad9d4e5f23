#pragma once
// Waiting in headless runs: the event loop turns until something has happened or time is up.
#include <functional>

namespace paxu {

// How long a headless run waits for a page to be read and shown.
constexpr int PAGE_WAIT_MS = 10000;

// Runs the event loop for ms, or until done() holds.
void runEventsFor(int ms, const std::function<bool()>& done);

}  // namespace paxu
