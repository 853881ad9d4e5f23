#pragma once
// Headless panel detection for scripts and tests.
#include <QString>
#include <string>
#include <vector>

#include "formats/KomaResult.h"

namespace paxu {

struct PanelsArgs {
  double screenSize = 6.0;
  bool landscape = false;
  int page = 0;
  int targetWidth = 1080, targetHeight = 1500;
  QString dumpAnalysis;            // where to write the black-and-white analysis image, if anywhere
  std::string detector = "exact";  // or "refined"
  bool leftToRight = false;        // panels read left to right, as western comics
};

// Detection on a black-and-white analysis image file; prints the JSON result. Returns the
// process exit code.
int runPanelsBw(const QString& path, const PanelsArgs& args);
// Detection on page args.page of an archive, folder or image, fitted and reduced as the
// reader does it. Needs a running Qt application.
int runPanels(const QString& file, const PanelsArgs& args);
// Detection on every page of an archive or folder, scored against a truth file
// ({"pages": [{"file": NAME, "panels": [[x, y, w, h], ...]}, ...]}, or {"pages": {NAME: [[x, y,
// w, h], ...], ...}}; panels in reading order,
// in the page's pixels; its pages in file-name order are the book's pages in reading order).
// Prints one line per page, then precision, recall (a match is IoU >= 0.5) and the pages found
// whole and in order. Needs a running Qt application.
int runPanelsScore(const QString& truthFile, const QString& file, const PanelsArgs& args);

// The scoring itself, on panels in page pixels.
struct PanelScore {
  int truth = 0, found = 0, matched = 0;
  bool rightOrder = false;  // every panel found, nothing else, in the true order
};
PanelScore scorePage(const std::vector<Rectangle>& truth, const std::vector<Rectangle>& found);
// The panels a detection result stands for: partial views of one panel count as that panel.
std::vector<Rectangle> panelsOf(const KomaResult& result);

}  // namespace paxu
