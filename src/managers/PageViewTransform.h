#pragma once
// How the page of page mode lies in the view when it is not simply fitted whole: fit width,
// fit height or original size, a zoom about a point, the pan of a page larger than the view,
// the content box of a page with its margins cropped, and the zoom onto one panel.
//
// Layer 0 keeps the whole-page fit whatever is shown (panel detection and anime mode read it).
// While the view differs from that fit, the view-sized window of the page is drawn into the
// spare layer 3 from the decoded page (at full size once a zoom needs more pixels than a
// reduced decode holds) with the page view's resampling, and shown in place of layer 0.
// Spreads and turned pages are shown as the page view fits them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/BitmapData.h"
#include "formats/Geom.h"
#include "formats/ViewTransform.h"
#include "platform/EventDispatcher.h"
#include "platform/ImageDecoder.h"

namespace paxu {

class CurrentPage;
class PageLayers;

class PageViewTransform : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  // Sent when the fit, the zoom or the crop has changed (what the mode indicator shows).
  static constexpr const char* VIEW_CHANGED = "viewChanged";
  // A turn of the wheel and an arrow key scroll this share of the view.
  static constexpr double WHEEL_STEP = 0.3;
  static constexpr double KEY_STEP = 0.9;

  explicit PageViewTransform(SingletonEnforcer);
  static PageViewTransform& getInstance();

  // The stored choices (fit mode, kept zoom, cropped margins), taken from the open store.
  void loadStored();
  FitMode fitMode() const { return _fit; }
  bool keepZoom() const { return _keepZoom; }
  bool cropMargins() const { return _crop; }
  // For this run only (the command line), or stored as well (the keys).
  void setFitMode(FitMode mode, bool store);
  void setKeepZoom(bool keep, bool store);
  void setCropMargins(bool crop, bool store);
  // The first page shown is shown at this scale (view pixels per page pixel); 0: at the fit.
  void setStartScale(double scale) { _startScale = scale; }

  // Page mode: shows the page in the view as chosen (layer 0 when that is the whole-page fit).
  void present(const CurrentPage& page, PageLayers& layers);
  // Anime mode has the layers: the window is put away.
  void hide(PageLayers& layers);

  // Whether the page is shown other than fitted whole, and whether part of it is out of view.
  bool transformed() const;
  bool overflows() const;
  // View pixels per page pixel, and the zoom as a factor of the fit.
  double scale() const { return _place.scale; }
  double zoom() const { return _zoom; }
  const ViewTransform::Placement& placement() const { return _place; }
  // The part of the page fitted: the whole page or its content box (page pixels).
  const Rectangle& box() const { return _box; }
  // For the mode indicator: "width", "height", "1:1" or the zoom ("250%", of the page's own
  // size), then "crop" when cropping; empty for the whole page at its fit.
  std::string describe() const;

  // The pointer over the page view (view pixels), for zooms asked for by keys.
  void setPointer(double x, double y) {
    _pointer = {x, y};
    _hasPointer = true;
  }
  void clearPointer() { _hasPointer = false; }
  // Where the pointer is, or the view's centre when it is not over the view.
  Point pointer() const;

  // Zoom by steps about a view point (negative: the pointer, else the centre); 0 steps goes
  // back to the fit.
  void zoomBy(int steps, double x, double y);
  // The zoom as a scale, about the view's centre.
  void zoomToScale(double scale);
  bool panBy(double dx, double dy);
  // One step through a page larger than the view; false when the end that way is shown.
  bool scroll(bool forward, double fraction);
  // A step towards the page's left or right side; false when that side is shown.
  bool scrollAcross(bool towardsLeft, double fraction);
  // The page the next turn shows begins at its end (it was reached by scrolling back).
  void enterNextPageAtEnd() { _enterAtEnd = true; }
  // The panel under a view point, or the next or previous one in reading order (after the
  // last, the fit again). False when there is no panel to go to.
  bool zoomToPanelAt(double x, double y);
  bool stepPanel(bool forward);
  int panelIndex() const { return _panelIndex; }

  // How many windows have been drawn, for the tests and benchmarks.
  std::uint64_t draws() const { return _draws; }
  // Whether the window was last drawn from the page decoded at full size.
  bool drawnFromFullSize() const { return _drawnFromFull; }

 private:
  bool plainPage() const;
  bool newPage(const CurrentPage& page) const;
  void takePage(const CurrentPage& page, PageLayers& layers);
  Rectangle measureCrop(const BitmapData& fitted) const;
  double fitScaleNow() const;
  void startPlacement(double scale);
  void setPlacement(const ViewTransform::Placement& p);
  void redraw();
  void requestFullSize();
  void blankOutsideBox(BitmapData& window) const;
  void changed();
  std::vector<Rectangle> panelBoxes();
  void zoomToBox(const Rectangle& r);
  double viewWidth() const;
  double viewHeight() const;

  FitMode _fit = FitMode::Whole;
  bool _keepZoom = false;
  bool _crop = false;
  double _startScale = 0;
  bool _enterAtEnd = false;

  PageLayers* _layers = nullptr;
  BitmapDataPtr _page;      // the decoded page on screen
  BitmapDataPtr _fullSize;  // the same at its own size, once a zoom needed it
  std::function<DecodeResult()> _fullSizeDecoder;
  bool _fullSizeWanted = false;
  std::uint64_t _document = 0;
  int _index = -1;
  std::uint64_t _shownCount = 0;
  double _imageW = 0, _imageH = 0;
  double _forWidth = 0, _forHeight = 0;  // the view the placement is for
  Rectangle _box;
  Rectangle _cropBox;  // the content box of the page on screen; empty: none
  double _zoom = 1;
  ViewTransform::Placement _place;
  Point _pointer;
  bool _hasPointer = false;
  int _panelIndex = -1;
  std::uint64_t _draws = 0;
  bool _drawnFromFull = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
