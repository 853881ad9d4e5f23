/*
 * Assembles the developer panels over an existing parent and connects them to PanelManager and
 * DebugController. Children added later lie on top, so the button row ends above the others. One
 * overlay object is shared by both managers and the button row, so they all act on the same
 * frames.
 */
#include "panel/DebugConfiguration.h"

#include <algorithm>

#include "managers/PanelManager.h"
#include "panel/DebugBtnPanel.h"
#include "panel/DebugControlPanel.h"
#include "panel/DebugController.h"
#include "panel/HistogramPanel.h"
#include "panel/ImagePanels.h"
#include "panel/KomaLocationPanel.h"
#include "panel/TraceFieldPanel.h"

namespace paxu {

std::shared_ptr<DebugBtnPanel> DebugConfiguration::build(DisplayObjectContainer& parent,
                                                         const DebugOptions& options) {
  auto& panels = PanelManager::getInstance();
  auto& controller = DebugController::getInstance();

  auto images = controller.imagePanels();
  images->setVisible(false);
  parent.addChild(images);
  panels.setImagePanels(images);

  auto overlay = make<KomaLocationPanel>();
  overlay->setVisible(false);
  parent.addChild(overlay);
  panels.setKomaLocationPanel(overlay);
  controller.setKomaLocationPanel(overlay);

  // Panels are numbered from 1. A request for 5 makes three of them, and -1 makes none.
  for (int n = 1; n <= std::clamp(options.histogramPanels, 0, 3); ++n) {
    auto histogram = make<HistogramPanel>();
    histogram->setPanelNumber(n);
    parent.addChild(histogram);
    controller.addHistogramPanel(histogram);
  }

  auto trace = make<TraceFieldPanel>();
  parent.addChild(trace);
  trace->subscribe(options.verbose);

  auto control = make<DebugControlPanel>();
  parent.addChild(control);
  control->setVisible(false);

  auto buttons = make<DebugBtnPanel>(control, overlay);
  buttons->setRecordFolder(options.recordFolder);
  parent.addChild(buttons);

  // Started last, when the image, overlay and histogram panels are in place to receive a page's
  // results.
  controller.follow();
  return buttons;
}

}  // namespace paxu
