/*
 * Wraps a page scroll bar sized to the panel and turns its events into actions. A CHANGE becomes a
 * go-to-page command, while a PREVIEW is sent on from the panel itself and loads nothing here.
 */
#include "panel/PageControlPanel.h"

#include "managers/FileManager.h"
#include "managers/TransportController.h"
#include "myUI/CompoEvent.h"
#include "myUI/PageScrollBarHor.h"

namespace paxu {

PageControlPanel::PageControlPanel(double width, double height) : _width(width), _height(height) {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

void PageControlPanel::init() {
  if (_initialised) return;
  _initialised = true;
  FileManager::getInstance();
  resize();
}

void PageControlPanel::resize() {
  removeChildren();
  // The page count is read only here, so a new count reaches the bar at the next resize(), which
  // replaces the bar and its listeners.
  _bar = make<PageScrollBarHor>(_width, _height, FileManager::getInstance().totalPage());
  _bar->on<CompoEvent>(CompoEvent::CHANGE, [this](CompoEvent& e) { onChange(e.intValue()); });
  _bar->on<CompoEvent>(CompoEvent::PREVIEW, [this](CompoEvent& e) {
    CompoEvent preview(CompoEvent::PREVIEW, e.value);
    dispatchEvent(preview);
  });
  addChild(_bar);
}

void PageControlPanel::onChange(int page) {
  TransportController::getInstance().dispatch(Command::goToPage(page));
}

}  // namespace paxu
