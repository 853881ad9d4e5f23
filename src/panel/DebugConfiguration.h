#pragma once
// The reader with its developer tools: the button row, the debug control panel, the trace
// panel, the image panels, the panel-frame overlay and the histogram panels, over the reading
// screen. Without it none of them is made and the diagnostics sink keeps nothing.
#include <memory>
#include <string>

namespace paxu {

class DisplayObjectContainer;
class DebugBtnPanel;

struct DebugOptions {
  bool verbose = false;      // traces also go to standard error
  int histogramPanels = 1;   // 0 to 3
  std::string recordFolder;  // where REC writes; empty for a dated folder under the videos
};

class DebugConfiguration {
 public:
  DebugConfiguration() = delete;
  // Adds the debug panels on top of what parent shows; call after the reading screen is made.
  static std::shared_ptr<DebugBtnPanel> build(DisplayObjectContainer& parent,
                                              const DebugOptions& options);
};

}  // namespace paxu
