#pragma once
// Headless panel detection for scripts and tests.
#include <QString>

namespace paxu {

struct PanelsArgs {
  double screenSize = 6.0;
  bool landscape = false;
  int page = 0;
  int targetWidth = 1080, targetHeight = 1500;
  QString dumpAnalysis;  // where to write the black-and-white analysis image, if anywhere
};

// Detection on a black-and-white analysis image file; prints the JSON result. Returns the
// process exit code.
int runPanelsBw(const QString& path, const PanelsArgs& args);
// Detection on page args.page of an archive, folder or image, fitted and reduced as the
// reader does it. Needs a running Qt application.
int runPanels(const QString& file, const PanelsArgs& args);

}  // namespace paxu
