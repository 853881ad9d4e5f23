#pragma once
// The debug configuration's link to the page analysis: after every page fit it analyses the
// fitted page as detection does and shows the result on the image panels, the histogram
// panels and the panel-frame overlay.
#include <memory>
#include <vector>

#include "managers/PagePipeline.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class ImagePanels;
class HistogramPanel;
class KomaLocationPanel;

class DebugController {
  class SingletonEnforcer {};

 public:
  explicit DebugController(SingletonEnforcer);
  ~DebugController();
  static DebugController& getInstance();

  const std::shared_ptr<ImagePanels>& imagePanels() const { return _imagePanels; }
  void addHistogramPanel(std::shared_ptr<HistogramPanel> panel);
  void setKomaLocationPanel(std::shared_ptr<KomaLocationPanel> panel) {
    _komaLocationPanel = std::move(panel);
  }
  // Follows the page view from now on.
  void follow();
  // Analyses the page now in layer 0 and shows it everywhere.
  void showCurrentPage();
  // The panel-frame overlay over the page, or at half size over image area 0 in debug mode.
  void placeOverlay();
  // The last analysis shown; its image is null before the first page.
  const PagePipeline::Analysis& analysis() const { return _analysis; }

  // The analysis image with its cuts (content box, rows, panels of each row), and with the
  // panels found, numbered by colour, for the image panels.
  static BitmapDataPtr cutsImage(const PagePipeline::Analysis& a);
  static BitmapDataPtr panelsImage(const PagePipeline::Analysis& a);

 private:
  std::shared_ptr<ImagePanels> _imagePanels;
  std::vector<std::shared_ptr<HistogramPanel>> _histograms;
  std::shared_ptr<KomaLocationPanel> _komaLocationPanel;
  PagePipeline::Analysis _analysis;
  Point _pageOffset;  // where the fitted page lies in the page view's area
  ListenerId _resized = 0;
};

}  // namespace paxu
