#include "panel/PageViewPanel.h"

#include <algorithm>
#include <cmath>

#include "config/ControlBand.h"
#include "config/Settings.h"
#include "formats/ScaledDraw.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageViewTransform.h"
#include "managers/PanelManager.h"
#include "managers/ReadingMode.h"
#include "managers/StripView.h"
#include "managers/TransportController.h"
#include "panel/Artwork.h"
#include "platform/Graphics.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
constexpr std::uint32_t CLEAR = 0x00FFFFFF;
constexpr double TAP_DISTANCE = 24;
constexpr double WHEEL_LINE = 40;

// Truncates, but never below 1, so a view without area still gets a bitmap size: 0.4 and -5 both
// give 1.
int whole(double v) { return std::max(1, int(v)); }

// The mascot, drawn from its artwork when it is first painted: a file opened at start hides it
// before any frame shows it. Until then it has the size of its pixels, all clear.
class Mascot : public Bitmap {
 public:
  Mascot() : Bitmap(nullptr, true) {}
  int side() const { return bitmapData() ? bitmapData()->width() : 0; }
  // The clear placeholder gives side() its new value at once; the artwork itself is rendered at
  // the next paint.
  void setSide(int side) {
    _pending = true;
    setBitmapData(std::make_shared<BitmapData>(side, side, true, CLEAR));
  }
  void paintContent(QPainter& p) override {
    if (_pending) {
      _pending = false;
      setBitmapData(Artwork::render("zubbo.svg", side(), side()));
    }
    Bitmap::paintContent(p);
  }

 private:
  bool _pending = false;
};
}  // namespace

PageViewPanel::PageViewPanel(int numOfLayers)
    : send([](const Command& command) { TransportController::getInstance().dispatch(command); }),
      _numOfLayers(numOfLayers) {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

void PageViewPanel::init() {
  if (_initialised) return;
  _initialised = true;
  // Scale and ad height are read only here, so a resize() before this point lays out with 1 and 0.
  _scale = Settings::scale;
  _adHeight = int(Settings::AdHeight());
  FileManager::getInstance().setPageViewPanel(this);
  auto& panels = PanelManager::getInstance();
  panels.addPanelList(self());
  panels.setPageViewPanel(self());
  // The panel takes all pointer input itself, whatever lies on top of the page.
  mouseChildren = false;
  doubleClickEnabled = true;
  installHandlers();
}

void PageViewPanel::installHandlers() {
  on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) { onPress(e); });
  on<MouseEvent>(MouseEvent::MOUSE_UP, [this](MouseEvent& e) { onRelease(e); });
  on<MouseEvent>(MouseEvent::DOUBLE_CLICK, [this](MouseEvent& e) {
    // With Ctrl held, a double click zooms to the panel under it (or back from one).
    if (e.ctrlKey) {
      send(PageViewTransform::getInstance().panelIndex() >= 0
               ? Command::zoom(0)
               : Command::zoomToPanelAt(e.localX, e.localY));
      return;
    }
    send(Command::fromLabel(TransportController::FULLSCREEN));
  });
  on<MouseEvent>(MouseEvent::MOUSE_MOVE, [this](MouseEvent& e) { onMove(e); });
  on<MouseEvent>(MouseEvent::ROLL_OUT,
                 [](MouseEvent&) { PageViewTransform::getInstance().clearPointer(); });
  on<TransformGestureEvent>(TransformGestureEvent::GESTURE_SWIPE,
                            [this](TransformGestureEvent& e) { onSwipe(e); });
  on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [this](MouseEvent& e) { onWheel(e); });
}

// ---- layout --------------------------------------------------------------------------------

void PageViewPanel::resize() {
  // A small desktop window may have stepped the UI scale down since the last layout.
  _scale = Settings::scale;
  _adHeight = int(Settings::AdHeight());
  layOut();
  Settings::targetWidth = std::uint32_t(std::max(0.0, _width));
  Settings::targetHeight = std::uint32_t(std::max(0.0, _height));
  PanelManager::getInstance().bringToBottom(this);
  fillBackground();
  // The zoomed camera layer must not spill over the bands around the view.
  clipRect = Rectangle{0, 0, std::max(0.0, _width), std::max(0.0, _height)};
  if (FileManager::getFilePath().empty())
    drawZubbo();
  else
    hideZubbo();
  buildLayers();
  StripView::getInstance().resize(_width, _height);
}

void PageViewPanel::layOut() {
  Stage* st = stage() ? stage() : Settings::stage;
  // Without a stage the previous size and position stay in force.
  if (!st) return;
  const PageArea area =
      ControlBand::pageArea(st->stageWidth(), st->stageHeight(), _scale, _adHeight,
                            Settings::isFullscreen, Settings::isLandscape);
  _width = area.width;
  _height = area.height;
  setPosition(area.x, area.y);
}

void PageViewPanel::fillBackground() {
  graphics().clear();
  graphics().beginFill(0x000000);
  graphics().drawRect(0, 0, std::max(0.0, _width), std::max(0.0, _height));
  graphics().endFill();
}

void PageViewPanel::buildLayers() {
  const int w = whole(_width), h = whole(_height);
  if (int(_layers.size()) < _numOfLayers)
    makeLayers(w, h);
  else
    rescaleLayers(w, h);
}

void PageViewPanel::makeLayers(int w, int h) {
  while (int(_layers.size()) < _numOfLayers) {
    auto layer = make<Bitmap>(make<BitmapData>(w, h, true, CLEAR));
    addChild(layer);
    _layers.push_back(layer);
  }
  if (_layers.size() > 3) _layers[3]->setVisible(false);
  // Handed over only when layers are created; later resizes keep the same Bitmap objects and
  // replace just their pixel data.
  KomaAnimeController::getInstance().setPanels(*this);
}

void PageViewPanel::rescaleLayers(int w, int h) {
  for (auto& layer : _layers) {
    auto fresh = make<BitmapData>(w, h, true, CLEAR);
    if (const BitmapDataPtr& old = layer->bitmapData()) {
      if (!old->disposed()) {
        // The height alone sets the factor, keeping proportions: going from 800x600 to 600x900
        // gives 1.5, so the old picture becomes 1200 wide and only its left 600 columns fit.
        const double k = double(h) / old->height();
        drawScaled(*fresh, *old, Matrix::scaling(k, k), true, DrawQuality::Best);
      }
      // Disposed only after its pixels are copied, and before the layer takes the new bitmap,
      // since old may refer to the layer's own pointer.
      old->dispose();
    }
    layer->setBitmapData(fresh);
  }
}

// ---- mascot --------------------------------------------------------------------------------

void PageViewPanel::drawZubbo() {
  const int side = int(std::min(_width, _height) / 2);
  if (!_zubbo) {
    _zubbo = make<Mascot>();
    _zubbo->name = "zubbo";
    addChild(_zubbo);
  }
  // Drawn at its shown size, so the artwork stays crisp at any density.
  auto& mascot = static_cast<Mascot&>(*_zubbo);
  // Skipped when the size is unchanged, so the artwork is not rendered again; an 800x600 view
  // gives a side of 300.
  if (side > 0 && mascot.side() != side && BitmapData::validSize(side, side)) mascot.setSide(side);
  _zubbo->setPosition((_width - side) / 2, (_height - side) / 2);
  _zubbo->setVisible(true);
}

void PageViewPanel::hideZubbo() {
  if (_zubbo) _zubbo->setVisible(false);
}

// ---- gestures ------------------------------------------------------------------------------

void PageViewPanel::onPress(const MouseEvent& e) {
  if (_pressed) return;  // the press that started this gesture has not been released yet
  _pressed = true;
  _pressAt = {e.localX, e.localY};
  _dragFrom = _pressAt;
  // A page larger than the view is dragged about; the swipe that ends the drag turns nothing.
  _dragging = PageViewTransform::getInstance().overflows();
}

void PageViewPanel::onMove(const MouseEvent& e) {
  PageViewTransform::getInstance().setPointer(e.localX, e.localY);
  if (!_pressed || !_dragging || !e.buttonDown) return;
  const double dx = e.localX - _dragFrom.x, dy = e.localY - _dragFrom.y;
  _dragFrom = {e.localX, e.localY};
  if (dx != 0 || dy != 0) send(Command::panView(dx, dy));
}

void PageViewPanel::onRelease(const MouseEvent& e) {
  if (!_pressed) return;
  _pressed = false;
  // A click with Ctrl held is half of the double click that zooms to a panel: no tap.
  if (e.ctrlKey) return;
  const double dx = e.localX - _pressAt.x, dy = e.localY - _pressAt.y;
  const double limit = TAP_DISTANCE * _scale;
  if (dx * dx + dy * dy <= limit * limit) onTap();
}

void PageViewPanel::onTap() {
  // Full screen is tested first, so there a tap toggles the controls even while the mascot shows;
  // otherwise a visible mascot leads to the file command.
  if (Settings::isFullscreen)
    send(Command::toggleControlPanel());
  else if (isZubboVisible())
    sendLabel(TransportController::FILE);
  else
    sendLabel(TransportController::NEXT_KOMA);
}

void PageViewPanel::onSwipe(const TransformGestureEvent& e) {
  if (_dragging) return;
  if (e.offsetY == -1)
    sendLabel(TransportController::NEXT_KOMA);
  else if (e.offsetY == 1)
    sendLabel(TransportController::PREV_KOMA);
  else if (e.offsetX == 1)
    sendLabel(TransportController::NEXT_PAGE);
  else if (e.offsetX == -1)
    sendLabel(TransportController::PREV_PAGE);
}

void PageViewPanel::onWheel(const MouseEvent& e) {
  // In continuous reading the wheel scrolls the strip, a notch (3 lines) by 120 pixels.
  if (FileManager::getInstance().isContinuous()) {
    if (e.delta != 0) send(Command::scrollBy(int(-e.delta * WHEEL_LINE * _scale)));
    return;
  }
  // Ctrl+wheel zooms about the pointer; it never turns the page.
  if (e.ctrlKey) {
    if (e.delta != 0) send(Command::zoom(e.delta > 0 ? 1 : -1, e.localX, e.localY));
    return;
  }
  // A page shown other than whole is read through first; it turns at its end.
  if (ReadingMode::isPageMode() && PageViewTransform::getInstance().transformed()) {
    send(Command::scrollView(e.delta > 0 ? -1 : 1, PageViewTransform::WHEEL_STEP));
    return;
  }
  sendLabel(e.delta > 0 ? TransportController::PREV_PAGE : TransportController::NEXT_PAGE);
}

void PageViewPanel::sendLabel(const std::string& label) { send(Command::fromLabel(label)); }

}  // namespace paxu
