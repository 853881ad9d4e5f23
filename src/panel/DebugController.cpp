/*
 * Runs the page analysis on the fitted page and spreads the result over the debug views. After
 * follow, a PAGE_RESIZED event leads to showCurrentPage, which stores the analysis, fills the
 * three image areas and the histograms, then updates the overlay. _pageOffset and _analysis are
 * shared state: placeOverlay depends on the offset from the last page shown, and can also be
 * called alone when the debug mode changes.
 */
#include "panel/DebugController.h"

#include <algorithm>
#include <exception>

#include "config/ControlBand.h"
#include "config/Settings.h"
#include "managers/DebugInfoManager.h"
#include "managers/PageLayers.h"
#include "managers/PageViewManager.h"
#include "panel/HistogramPanel.h"
#include "panel/ImagePanels.h"
#include "panel/KomaLocationPanel.h"
#include "platform/Diagnostics.h"

namespace paxu {

namespace {

constexpr std::uint32_t CONTENT_COLOR = 0xFF00FF00;
constexpr std::uint32_t ROW_COLOR = 0xFF0000FF;
constexpr std::uint32_t CELL_COLOR = 0xFFFF9933;
constexpr std::uint32_t PANEL_COLOR = 0xFFFF0000;

void frame(BitmapData& bd, const Rectangle& r, std::uint32_t color, double t = 1) {
  // The four strips lie inside the rectangle. For x 10, y 20, 100 by 50 and t 2, the bottom strip
  // starts at y 68 and the right one at x 108.
  bd.fillRect({r.x, r.y, r.width, t}, color);
  bd.fillRect({r.x, r.y + r.height - t, r.width, t}, color);
  bd.fillRect({r.x, r.y, t, r.height}, color);
  bd.fillRect({r.x + r.width - t, r.y, t, r.height}, color);
}

// The analysis image in colour, so that the marks stand out from the black and white.
BitmapDataPtr copyOf(const BitmapData& bw) {
  // Marks go onto this new bitmap, because the analysis image itself is shown unmarked in area 0.
  auto out = std::make_shared<BitmapData>(bw.width(), bw.height(), false);
  out->copyPixels(bw, bw.rect(), {0, 0});
  return out;
}

// Where the page view's area starts on the stage, where the image panels also lie.
Point pageAreaOrigin() {
  const PageArea a = ControlBand::pageArea(0, 0, Settings::scale, 0, Settings::isFullscreen,
                                           Settings::isLandscape);
  return {a.x, a.y};
}

}  // namespace

DebugController::DebugController(SingletonEnforcer) : _imagePanels(make<ImagePanels>()) {
  _imagePanels->setVisible(false);
}

DebugController::~DebugController() {
  if (_resized)
    PageViewManager::getInstance().removeEventListener(PageViewManager::PAGE_RESIZED, _resized);
}

DebugController& DebugController::getInstance() {
  static DebugController instance{SingletonEnforcer{}};
  return instance;
}

void DebugController::addHistogramPanel(std::shared_ptr<HistogramPanel> panel) {
  // A fourth panel is ignored without notice.
  if (_histograms.size() < 3) _histograms.push_back(std::move(panel));
}

void DebugController::follow() {
  // A listener id other than 0 means the subscription exists, so a second call does not double the
  // analysis for a page.
  if (_resized) return;
  _resized = PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                             [this](Event&) { showCurrentPage(); });
}

void DebugController::showCurrentPage() {
  PageLayers* layers = PageViewManager::getInstance().pageLayers();
  if (!layers || layers->layers().empty()) return;
  const auto& layer0 = layers->layers()[0];
  const BitmapDataPtr fitted = layer0->bitmapData();
  if (!fitted || fitted->disposed()) return;
  try {
    // The assignment happens after analyze returns, so a page that throws leaves the previous
    // analysis and its images in place.
    _analysis = PagePipeline::analyze(*fitted);
  } catch (const std::exception& e) {
    Diagnostics::failure(std::string("debug analysis: ") + e.what());
    return;
  }
  const KomaResult& r = _analysis.result;
  // Area 0 holds the analysis image where the fitted page would lie at half size, so that the
  // overlay at its debug scale frames the panels on it.
  const Point at = layer0->localToGlobal({0, 0});
  const Point origin = pageAreaOrigin();
  _pageOffset = {at.x - origin.x, at.y - origin.y};
  // The factor undoes the analysis scale and then halves. A fitted page 800 wide at scale 0.25 has
  // an analysis image 200 wide; 0.5 / 0.25 = 2 shows it at 400, half the page. The offset is
  // halved to match.
  _imagePanels->showImage(0, _analysis.image, 0.5 / _analysis.scale, _pageOffset.x / 2,
                          _pageOffset.y / 2);
  _imagePanels->showImage(1, cutsImage(_analysis));
  _imagePanels->showImage(2, panelsImage(_analysis));
  for (auto& h : _histograms) h->drawHistogram(r);
  if (_komaLocationPanel) {
    // The overlay draws in fitted-page pixels from the analysis scale of this page.
    Settings::analysisScale = _analysis.scale;
    _komaLocationPanel->show(r.komaSeqArr);
    placeOverlay();
  }
}

void DebugController::placeOverlay() {
  if (!_komaLocationPanel) return;
  // In debug mode the overlay follows the half-size image, so an offset of 40 moves it 20 from the
  // area's origin. Otherwise the full offset puts it back on the fitted page.
  if (DebugInfoManager::getInstance().isDebugMode) {
    const auto area = _imagePanels->getImgArea(0);
    const Point origin = area ? area->localToGlobal({0, 0}) : Point{};
    _komaLocationPanel->setPosition(origin.x + _pageOffset.x / 2, origin.y + _pageOffset.y / 2);
  } else {
    const Point origin = pageAreaOrigin();
    _komaLocationPanel->setPosition(origin.x + _pageOffset.x, origin.y + _pageOffset.y);
  }
}

BitmapDataPtr DebugController::cutsImage(const PagePipeline::Analysis& a) {
  if (!a.image) return nullptr;
  auto out = copyOf(*a.image);
  const KomaResult& r = a.result;
  frame(*out, r.contentBox, CONTENT_COLOR, 2);
  for (const auto& row : r.komasH) {
    // front() below needs at least one cell.
    if (row.empty()) continue;
    double top = row.front().y, bottom = row.front().y + row.front().height;
    for (const auto& cell : row) {
      top = std::min(top, cell.y);
      bottom = std::max(bottom, cell.y + cell.height);
      // Cells are measured from the content box, so its corner is added: a box at (15, 15) puts a
      // cell at (0, 10) on the image at (15, 25).
      frame(*out, {cell.x + r.contentBox.x, cell.y + r.contentBox.y, cell.width, cell.height},
            CELL_COLOR);
    }
    // The lines enclose the tallest extent of the row. Cells spanning y 0 to 100 and 10 to 130 in
    // a box at y 15 give lines at 15 and 144.
    out->fillRect({r.contentBox.x, top + r.contentBox.y, r.contentBox.width, 1}, ROW_COLOR);
    out->fillRect({r.contentBox.x, bottom + r.contentBox.y - 1, r.contentBox.width, 1}, ROW_COLOR);
  }
  return out;
}

BitmapDataPtr DebugController::panelsImage(const PagePipeline::Analysis& a) {
  if (!a.image) return nullptr;
  auto out = copyOf(*a.image);
  const auto& rects = a.result.komaSeqArr;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    // These rectangles are already in image coordinates, so unlike the cells in cutsImage they get
    // no content box offset.
    frame(*out, rects[i], PANEL_COLOR, 2);
    // The reading order as a row of marks in the panel's corner: one mark per place.
    for (std::size_t k = 0; k <= i; ++k)
      out->fillRect({rects[i].x + 4 + double(k) * 5, rects[i].y + 4, 3, 3}, PANEL_COLOR);
  }
  return out;
}

}  // namespace paxu
