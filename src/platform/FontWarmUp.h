#pragma once

namespace paxu {

// Reads the system's font configuration on a thread of its own, started before the
// application object: the first text laid out then finds the configuration loaded instead
// of parsing it on the event thread (several milliseconds of every start). Later calls do
// nothing.
void warmUpFonts();

}  // namespace paxu
