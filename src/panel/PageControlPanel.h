#pragma once
// The page slider panel: a page scroll bar over its whole area; choosing a page returns to
// page mode and loads that page.
#include <memory>
#include <string>

#include "platform/DisplayObject.h"

namespace paxu {

class PageScrollBarHor;

class PageControlPanel : public Sprite {
 public:
  PageControlPanel(double width, double height);
  std::string className() const override { return "PageControlPanel"; }
  std::string ToString() const { return "My name is PageControlPanel !"; }

  void resize();
  // The panel's own area; the thumb's outline may reach a little beyond it at either end.
  Rectangle localBounds() const override { return {0, 0, _width, _height}; }
  const std::shared_ptr<PageScrollBarHor>& scrollBar() const { return _bar; }
  double panelWidth() const { return _width; }
  double panelHeight() const { return _height; }

 private:
  void init();
  void onChange(int page);

  double _width, _height;
  std::shared_ptr<PageScrollBarHor> _bar;
  ListenerId _addedListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
