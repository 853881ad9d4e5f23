#pragma once
#include <string>

namespace paxu {

// One diagnostic line for a failure on the page-loading road: the trace, the diagnostics sink
// and the process's error output. The reader sees nothing.
void sourceTrace(const std::string& message);

}  // namespace paxu
