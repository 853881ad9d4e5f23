/*
 * Draws the page view whenever the plain fitted picture in layer 0 is not enough: another fit
 * mode, a zoom, a pan or cropped margins. present takes over a new page, startPlacement lays its
 * content box out in the view, and redraw renders that placement into a view-sized bitmap in layer
 * 3, hiding layer 0. The scale is the fit scale times _zoom, so zooming, panning and panel steps
 * all come down to a new _place followed by redraw. PageViewManager must have fitted the page
 * before present is called, since its layout and layer 0 are read here.
 */
#include "managers/PageViewTransform.h"

#include <algorithm>
#include <cmath>

#include "comic/CurrentPage.h"
#include "config/Settings.h"
#include "formats/AnalysisImage.h"
#include "formats/MarginCrop.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/DataManager.h"
#include "managers/PageLayers.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "managers/ReadingMode.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
using VT = ViewTransform;

constexpr int VIEW_LAYER = 3;
// A panel zoomed onto keeps this share of the view around it.
constexpr double PANEL_FILL = 0.95;

// Zoom steps multiply and divide, so a way in and back out may miss 1 by a rounding error; this
// tolerance still takes it as the plain fit.
bool nearOne(double z) { return std::abs(z - 1) < 1e-6; }

DrawQuality qualityFor(const std::string& method) {
  // "No Filter" draws at the stage's quality; every other method's zoomed view is the
  // 16x16 draw, as the panel view's.
  if (method != ResizeMethod::NO_FILTER) return DrawQuality::High16x16;
  const std::string q = Settings::stage ? Settings::stage->quality : "high";
  if (q == "low") return DrawQuality::Low;
  if (q == "medium") return DrawQuality::Medium;
  if (q == "best") return DrawQuality::Best;
  return DrawQuality::High;
}
}  // namespace

PageViewTransform::PageViewTransform(SingletonEnforcer) {
  std::weak_ptr<bool> alive = _alive;
  // redraw does nothing outside page mode, so layer 3 has to be hidden here when the mode is left.
  // The weak token keeps the listener from touching an instance that is gone.
  ReadingMode::getInstance().addEventListener(ReadingMode::MODE_CHANGED, [this, alive](Event&) {
    if (!alive.expired() && !ReadingMode::isPageMode() && _layers) hide(*_layers);
  });
}

PageViewTransform& PageViewTransform::getInstance() {
  static PageViewTransform instance{SingletonEnforcer{}};
  return instance;
}

void PageViewTransform::loadStored() {
  DataManager::getInstance().use("view settings not read", [this](DataManager& store) {
    // A stored name that is not a known mode falls back to the whole page. Nothing is redrawn or
    // announced here.
    _fit = VT::fitModeNamed(store.getFitMode()).value_or(FitMode::Whole);
    _keepZoom = store.getKeepZoom();
    _crop = store.getCropMargins();
  });
}

void PageViewTransform::setFitMode(FitMode mode, bool store) {
  _fit = mode;
  if (store)
    DataManager::getInstance().use("fit mode not stored",
                                   [mode](DataManager& s) { s.updateFitMode(VT::name(mode)); });
  // With no page yet there is nothing to lay out; the mode is used once a page is taken.
  if (!_page) return changed();
  // A new fit starts the page afresh at that fit.
  _zoom = 1;
  _panelIndex = -1;
  startPlacement(fitScaleNow());
  redraw();
  changed();
}

void PageViewTransform::setKeepZoom(bool keep, bool store) {
  _keepZoom = keep;
  if (store)
    DataManager::getInstance().use("zoom choice not stored",
                                   [keep](DataManager& s) { s.updateKeepZoom(keep); });
  changed();
}

void PageViewTransform::setCropMargins(bool crop, bool store) {
  _crop = crop;
  if (store)
    DataManager::getInstance().use("crop choice not stored",
                                   [crop](DataManager& s) { s.updateCropMargins(crop); });
  if (!_page) return changed();
  // takePage measures the box only while cropping is on, so a page taken without it is measured at
  // the first switch-on. Switching off leaves _cropBox in place, and a second switch-on reuses it.
  if (crop && _cropBox.isEmpty() && _layers && !_layers->layers().empty())
    if (const BitmapDataPtr& fitted = _layers->layers()[0]->bitmapData())
      _cropBox = measureCrop(*fitted);
  _box = crop && !_cropBox.isEmpty() ? _cropBox : Rectangle{0, 0, _imageW, _imageH};
  _zoom = 1;
  _panelIndex = -1;
  startPlacement(fitScaleNow());
  redraw();
  changed();
}

// ---- the page ------------------------------------------------------------------------------

void PageViewTransform::present(const CurrentPage& page, PageLayers& layers) {
  _layers = &layers;
  if (layers.layers().size() <= VIEW_LAYER) return;
  const bool sameView = _forWidth == viewWidth() && _forHeight == viewHeight();
  if (newPage(page)) {
    takePage(page, layers);
  } else if (!sameView && _page) {
    // Same page in a resized view: the zoom is a factor on the fit, so it survives while the pan
    // starts over. At zoom 2 a fit going from 0.4 to 0.5 takes the scale from 0.8 to 1.
    startPlacement(fitScaleNow() * _zoom);
  }
  redraw();
}

bool PageViewTransform::newPage(const CurrentPage& page) const {
  return page.data() != _page || page.document() != _document || page.index() != _index;
}

void PageViewTransform::takePage(const CurrentPage& page, PageLayers& layers) {
  // Has to be read before _page is set: the start scale applies to the first page alone.
  const bool first = !_page;
  _page = page.data();
  _fullSize.reset();
  _fullSizeWanted = false;
  _fullSizeDecoder = page.fullSizeDecoder();
  _document = page.document();
  _index = page.index();
  // The source size is the page's own, even when the decode was reduced; _box, _place.scale and
  // the panel boxes are all in these page pixels.
  _imageW = _page->sourceWidth();
  _imageH = _page->sourceHeight();
  _cropBox = {};
  if (_crop)
    if (const BitmapDataPtr& fitted = layers.layers()[0]->bitmapData())
      _cropBox = measureCrop(*fitted);
  _box = !_cropBox.isEmpty() ? _cropBox : Rectangle{0, 0, _imageW, _imageH};
  _panelIndex = -1;
  const double fit = fitScaleNow();
  if (first && _startScale > 0) {
    // Turns an absolute scale into a zoom on the fit: a start scale of 1 on a page that fits at
    // 0.5 gives zoom 2, if the limits allow it.
    _zoom = std::clamp(_startScale / fit, VT::MIN_ZOOM, VT::MAX_ZOOM);
    _startScale = 0;
  } else if (!_keepZoom) {
    // When the zoom is kept, the factor carries over, not the scale: zoom 1.5 gives 0.6 on a page
    // fitting at 0.4 and 0.75 on one fitting at 0.5.
    _zoom = 1;
  }
  startPlacement(fit * _zoom);
  // Good for one placement: it must stay set until startPlacement has read it, and later
  // placements of this page start at the beginning.
  _enterAtEnd = false;
  changed();
}

// The content box in page pixels, measured on the reduction the panel detector analyses.
Rectangle PageViewTransform::measureCrop(const BitmapData& fitted) const {
  if (fitted.width() < 1 || fitted.height() < 1 || _imageW <= 0) return {};
  const AnalysisImage::Reduced reduced = AnalysisImage::reduce(fitted, Settings::HEIGHT_ANALYSIS);
  const std::optional<Rectangle> box = MarginCrop::contentBox(*reduced.bitmap);
  if (!box) return {};
  // Back from the reduction to page pixels: with a page 2000 wide reduced to 500, sx is 4, and a
  // box starting at 10 starts at 40 on the page.
  const double sx = _imageW / reduced.bitmap->width(), sy = _imageH / reduced.bitmap->height();
  return {box->x * sx, box->y * sy, box->width * sx, box->height * sy};
}

double PageViewTransform::viewWidth() const { return Settings::targetWidth; }
double PageViewTransform::viewHeight() const { return Settings::targetHeight; }

double PageViewTransform::fitScaleNow() const {
  // Fits the content box, not the page, so cropping margins enlarges the content at the same zoom.
  return VT::fitScale(_fit, _box.width, _box.height, viewWidth(), viewHeight());
}

void PageViewTransform::startPlacement(double scale) {
  // present compares this size with the current one to notice a resized view.
  _forWidth = viewWidth();
  _forHeight = viewHeight();
  _place = VT::start(_box.width, _box.height, _forWidth, _forHeight, scale, Settings::isLeftToRight,
                     _enterAtEnd);
}

void PageViewTransform::setPlacement(const VT::Placement& p) {
  _place = p;
  redraw();
}

// Two pages side by side, or a turned page, are shown as their fitted picture.
bool PageViewTransform::plainPage() const {
  const PageLayout& layout = PageViewManager::getInstance().layout();
  return layout.pages.size() == 1 && layout.pages.front().quarterTurns == 0;
}

bool PageViewTransform::transformed() const {
  return _page && plainPage() &&
         (_fit != FitMode::Whole || !nearOne(_zoom) || _box.x != 0 || _box.y != 0 ||
          _box.width != _imageW || _box.height != _imageH);
}

bool PageViewTransform::overflows() const {
  return ReadingMode::isPageMode() && transformed() &&
         VT::overflows(_place, viewWidth(), viewHeight());
}

void PageViewTransform::hide(PageLayers& layers) {
  if (layers.layers().size() > VIEW_LAYER) layers.layers()[VIEW_LAYER]->setVisible(false);
}

// ---- drawing -------------------------------------------------------------------------------

void PageViewTransform::redraw() {
  if (!_layers || _layers->layers().size() <= VIEW_LAYER || !ReadingMode::isPageMode()) return;
  const auto& layers = _layers->layers();
  const auto& view = layers[VIEW_LAYER];
  // Layer 0 already holds exactly this picture, so it is shown and no window is drawn.
  if (!transformed()) {
    layers[0]->setVisible(true);
    view->setVisible(false);
    if (Stage* stage = Stage::current()) stage->presentSoon();
    return;
  }
  const int w = int(viewWidth()), h = int(viewHeight());
  if (w < 1 || h < 1 || !_page || _page->disposed()) return;
  // A reduced decode has fewer pixels than the page: a view that would enlarge them is drawn
  // from the page at its own size, once decoded (until then from what there is).
  const double reduced = _page->width() / _imageW;
  // A page 4000 wide decoded to 1000 has reduced = 0.25, so a placement at 0.5 wants the full page
  // and one at 0.2 does not. The small margin keeps rounding from asking for a decode at equal
  // scale.
  const bool wantFull = _page->isReduced() && _place.scale > reduced * 1.0001;
  if (wantFull && !_fullSize) requestFullSize();
  const bool fromFull = wantFull && _fullSize;
  const BitmapData& src = fromFull ? *_fullSize : *_page;
  const double k = fromFull ? 1 : reduced;
  // _place is where the content box starts in the view, so the offset of the box in the page is
  // taken off: box x 100 at scale 0.5 with _place.x 20 gives a shift of -30, and page pixel 100
  // lands at 20. Dividing by k makes the same placement hold for the reduced and the full bitmap.
  const Matrix m = Matrix::scaling(_place.scale / k, _place.scale / k)
                       .then(Matrix::translation(_place.x - _box.x * _place.scale,
                                                 _place.y - _box.y * _place.scale));
  BitmapDataPtr window = drawScaledNew(
      src, m, w, h, true, qualityFor(PageViewManager::getInstance().method()), 0xFF000000);
  blankOutsideBox(*window);
  window->checkOpaque();
  ++_draws;
  _drawnFromFull = fromFull;
  // The window being replaced is disposed at once, so nobody may keep using it after a redraw.
  if (const BitmapDataPtr& old = view->bitmapData()) old->dispose();
  view->setBitmapData(std::move(window));
  view->setPosition(0, 0);
  view->setVisible(true);
  layers[0]->setVisible(false);
  if (Stage* stage = Stage::current()) stage->presentSoon();
}

// The margins a crop took away stay black where the view has room beside the content box.
void PageViewTransform::blankOutsideBox(BitmapData& window) const {
  if (_box.x == 0 && _box.y == 0 && _box.width == _imageW && _box.height == _imageH) return;
  const int w = window.width(), h = window.height();
  // Rounded outwards, so pixels the box covers in part are kept: from 20.4 to 120.7 leaves columns
  // 20 to 120. right and bottom are clamped to no less than left and top, which keeps the range
  // valid when the box lies outside the view.
  const int left = std::clamp(int(std::floor(_place.x)), 0, w);
  const int top = std::clamp(int(std::floor(_place.y)), 0, h);
  const int right = std::clamp(int(std::ceil(_place.x + _place.width)), left, w);
  const int bottom = std::clamp(int(std::ceil(_place.y + _place.height)), top, h);
  constexpr std::uint32_t BLACK = 0xFF000000;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* row = window.row(y);
    if (y < top || y >= bottom) {
      std::fill(row, row + w, BLACK);
      continue;
    }
    std::fill(row, row + left, BLACK);
    std::fill(row + right, row + w, BLACK);
  }
  window.touch();
}

void PageViewTransform::requestFullSize() {
  // One request for a page: redraw asks again at every draw until the bitmap is there, and the
  // flag stays set even after a failure. takePage clears it.
  if (_fullSizeWanted || !_fullSizeDecoder) return;
  _fullSizeWanted = true;
  std::weak_ptr<bool> alive = _alive;
  const BitmapDataPtr forPage = _page;
  const int w = int(_imageW), h = int(_imageH);
  ImageDecoder::runAsync(_fullSizeDecoder, [this, alive, forPage, w, h](DecodeResult r) {
    // forPage keeps the old bitmap alive, so its address cannot be reused and the comparison tells
    // reliably whether the page has changed meanwhile.
    if (alive.expired() || forPage != _page || !r) return;
    // redraw draws this bitmap with k = 1, which is right only if it has exactly the page's size.
    if (r.bitmap->width() != w || r.bitmap->height() != h) return;
    _fullSize = r.bitmap;
    redraw();
  });
}

void PageViewTransform::changed() {
  Event e(VIEW_CHANGED);
  dispatchEvent(e);
}

std::string PageViewTransform::describe() const {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
  if (_page && plainPage() && !nearOne(_zoom)) {
    // The percentage is of page pixels, not of the fit: zoom 2 on a page fitting at 0.35 reads
    // "70%", with cropping "70% crop". The whole-page fit without zoom or crop gives an empty
    // text.
    add(std::to_string(int(std::lround(_place.scale * 100))) + "%");
  } else if (_fit == FitMode::Width) {
    add("width");
  } else if (_fit == FitMode::Height) {
    add("height");
  } else if (_fit == FitMode::Original) {
    add("1:1");
  }
  if (_crop) add("crop");
  return text;
}

// ---- zoom and pan --------------------------------------------------------------------------

Point PageViewTransform::pointer() const {
  if (_hasPointer) return _pointer;
  return {viewWidth() / 2, viewHeight() / 2};
}

void PageViewTransform::zoomBy(int steps, double x, double y) {
  if (!_page || !plainPage()) return;
  // A negative coordinate stands for no given point: the pointer's last place is used, or the
  // view's centre.
  if (x < 0 || y < 0) {
    const Point p = pointer();
    x = p.x;
    y = p.y;
  }
  double zoom = 1;
  // Zero steps means back to the fit, and goes on even at zoom 1, so that a panned page is laid
  // out again. Otherwise a zoom already at its limit changes nothing and is not announced.
  if (steps != 0) {
    zoom = std::clamp(_zoom * std::pow(VT::ZOOM_STEP, steps), VT::MIN_ZOOM, VT::MAX_ZOOM);
    if (nearOne(zoom)) zoom = 1;
  }
  if (zoom == _zoom && steps != 0) return;
  _zoom = zoom;
  _panelIndex = -1;
  setPlacement(VT::zoomAbout(_place, _box.width, _box.height, viewWidth(), viewHeight(),
                             fitScaleNow() * _zoom, x, y));
  changed();
}

void PageViewTransform::zoomToScale(double scale) {
  if (!_page || scale <= 0) return;
  // Limited like any zoom, so the scale reached may differ from the one asked for.
  _zoom = std::clamp(scale / fitScaleNow(), VT::MIN_ZOOM, VT::MAX_ZOOM);
  if (nearOne(_zoom)) _zoom = 1;
  setPlacement(VT::zoomAbout(_place, _box.width, _box.height, viewWidth(), viewHeight(),
                             fitScaleNow() * _zoom, viewWidth() / 2, viewHeight() / 2));
  changed();
}

bool PageViewTransform::panBy(double dx, double dy) {
  if (!overflows()) return false;
  const VT::Placement p =
      VT::panBy(_place, _box.width, _box.height, viewWidth(), viewHeight(), dx, dy);
  // False tells the caller that nothing moved, because the page is at its edge in that direction
  // or does not overflow the view.
  if (p == _place) return false;
  setPlacement(p);
  return true;
}

bool PageViewTransform::scroll(bool forward, double fraction) {
  if (!overflows()) return false;
  const auto p = VT::scrollStep(_place, _box.width, _box.height, viewWidth(), viewHeight(), forward,
                                Settings::isLeftToRight, fraction);
  if (!p) return false;
  setPlacement(*p);
  return true;
}

bool PageViewTransform::scrollAcross(bool towardsLeft, double fraction) {
  const double step = fraction * viewWidth();
  return panBy(towardsLeft ? step : -step, 0);
}

// ---- panels --------------------------------------------------------------------------------

// The panels of the page on screen in reading order, in page pixels.
std::vector<Rectangle> PageViewTransform::panelBoxes() {
  std::vector<Rectangle> boxes;
  if (!_page) return boxes;
  const auto panels = PagePipeline::getInstance().panelsOnScreen();
  if (!panels || panels->fittedWidth < 1) return boxes;
  const double a = panels->detected.analysisScale;
  // Panels are in the pixels of the analysed reduction, which is the fitted size times a. For a
  // page 2000 wide, fitted to 1000 and analysed at 0.5, sx is 4, and a panel at 30 starts at 120
  // on the page.
  const double sx = _imageW / (panels->fittedWidth * a), sy = _imageH / (panels->fittedHeight * a);
  auto it = panels->detected.panels.iterator();
  while (it->hasNext()) {
    const KomaDataPtr k = it->next();
    if (!k) break;
    boxes.push_back({k->rect.x * sx, k->rect.y * sy, k->rect.width * sx, k->rect.height * sy});
  }
  return boxes;
}

void PageViewTransform::zoomToBox(const Rectangle& r) {
  const double tW = viewWidth(), tH = viewHeight();
  const double scale = VT::fitScale(FitMode::Whole, r.width, r.height, tW, tH) * PANEL_FILL;
  _zoom = std::clamp(scale / fitScaleNow(), VT::MIN_ZOOM, VT::MAX_ZOOM);
  // Computed again from the limited _zoom, since the centring below must use the scale really
  // drawn. With s = 1.5, cx = 500 and a view 1200 wide, the box starts at 600 - 750 = -150, which
  // puts the panel's centre at 600.
  const double s = fitScaleNow() * _zoom;
  // The panel's centre at the view's centre, as far as the page's edges allow.
  const double cx = r.x + r.width / 2 - _box.x, cy = r.y + r.height / 2 - _box.y;
  setPlacement(VT::place(_box.width, _box.height, tW, tH, s, tW / 2 - cx * s, tH / 2 - cy * s));
  changed();
}

bool PageViewTransform::zoomToPanelAt(double x, double y) {
  if (!_page || !plainPage()) return false;
  const std::vector<Rectangle> boxes = panelBoxes();
  // The view point in page pixels.
  const double px = (x - _place.x) / _place.scale + _box.x;
  // The reverse of redraw's mapping: with _place.y 20, scale 0.5 and box y 100, view point 70 is
  // page pixel 50 / 0.5 + 100 = 200.
  const double py = (y - _place.y) / _place.scale + _box.y;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].contains(px, py)) {
      // Set before zoomToBox, which announces the change. Where panels overlap, the first in
      // reading order is taken.
      _panelIndex = int(i);
      zoomToBox(boxes[i]);
      return true;
    }
  return false;
}

bool PageViewTransform::stepPanel(bool forward) {
  if (!_page || !plainPage()) return false;
  const std::vector<Rectangle> boxes = panelBoxes();
  if (boxes.empty()) return false;
  const int n = int(boxes.size());
  // From the fit the first (or last) panel; past either end, the fit again.
  const int next = _panelIndex < 0 ? (forward ? 0 : n - 1) : _panelIndex + (forward ? 1 : -1);
  // With three panels, a step forward from index 2 gives 3: the page returns to its fit, and the
  // next step forward starts at panel 0. That return counts as a step too, so false means there
  // was no plain page or no panel to step through.
  if (next < 0 || next >= n) {
    _panelIndex = -1;
    zoomBy(0, viewWidth() / 2, viewHeight() / 2);
    return true;
  }
  _panelIndex = next;
  zoomToBox(boxes[next]);
  return true;
}

}  // namespace paxu
