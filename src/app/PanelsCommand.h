#pragma once
// Headless panel detection for scripts and tests: --panels-bw (and --panels once pages load).
#include <QString>

namespace paxu {

struct PanelsArgs {
  double screenSize = 6.0;
  bool landscape = false;
};

// Runs detection on a black-and-white analysis image file and prints the JSON result.
// Returns the process exit code.
int runPanelsBw(const QString& path, const PanelsArgs& args);

}  // namespace paxu
