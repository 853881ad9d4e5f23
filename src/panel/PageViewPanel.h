#pragma once
// The large area that shows the page (page mode) or the moving panel view (anime mode): a stack
// of bitmap layers, the mascot while nothing is open, and the gestures that turn pages.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "managers/Command.h"
#include "managers/PageLayers.h"
#include "managers/PanelInterface.h"
#include "platform/Bitmap.h"
#include "platform/DisplayObject.h"

namespace paxu {

class PageViewPanel : public Sprite, public PanelInterface, public PageLayers {
 public:
  // The layer roles: 0 the fitted page, 1 the sharp panel, 2 the animation layer, 3 spare.
  explicit PageViewPanel(int numOfLayers = 4);
  std::string className() const override { return "PageViewPanel"; }
  std::string ToString() const { return "My name is PageViewPanel !"; }

  void resize() override;

  const std::vector<std::shared_ptr<Bitmap>>& layers() const override { return _layers; }
  int numOfLayers() const { return _numOfLayers; }
  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }

  void drawZubbo() override;
  void hideZubbo() override;
  bool isZubboVisible() const { return _zubbo && _zubbo->visible(); }
  const std::shared_ptr<Bitmap>& zubbo() const { return _zubbo; }

  // Where the gestures' commands go: the transport controller.
  std::function<void(const Command&)> send;

 private:
  void init();
  void installHandlers();
  void layOut();
  void fillBackground();
  void buildLayers();
  void makeLayers(int w, int h);
  void rescaleLayers(int w, int h);
  void onPress(const MouseEvent& e);
  void onRelease(const MouseEvent& e);
  void onMove(const MouseEvent& e);
  void onTap();
  void onSwipe(const TransformGestureEvent& e);
  void onWheel(const MouseEvent& e);
  void sendLabel(const std::string& label);

  int _numOfLayers;
  std::vector<std::shared_ptr<Bitmap>> _layers;
  std::shared_ptr<Bitmap> _zubbo;
  double _width = 0, _height = 0;
  double _scale = 1;
  int _adHeight = 0;
  bool _initialised = false;
  bool _pressed = false;
  Point _pressAt;
  Point _dragFrom;
  bool _dragging = false;
  ListenerId _addedListener = 0;
};

}  // namespace paxu
