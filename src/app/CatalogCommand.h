#pragma once
// The catalog on the command line: its entries printed as JSON.
#include <QString>

namespace paxu {

// Reads the feed at `url` and every page after it (rel="next"), prints its entries as JSON on
// standard output; a failure is one line on standard error. Needs a running Qt application.
// Returns the process exit code.
int runCatalogList(const QString& url);

}  // namespace paxu
