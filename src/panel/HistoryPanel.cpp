#include "panel/HistoryPanel.h"

#include "config/Settings.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "platform/Diagnostics.h"
#include "platform/Stage.h"

namespace paxu {

HistoryPanel::HistoryPanel(std::string location) : _location(std::move(location)) {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

void HistoryPanel::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setHistoryPanel(self());
  // A tap on the panel does nothing, and reaches nothing under it.
  addEventListener(MouseEvent::CLICK, [](Event&) {});
  _adHeight = Settings::AdHeight();
  resize();
}

void HistoryPanel::resize() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st || !_initialised) return;
  if (Settings::isLandscape) {
    _width = st->stageWidth() / 2;
    _height = st->stageHeight();
  } else {
    _width = st->stageWidth();
    _height = st->stageHeight() - _adHeight;
  }
  setPosition(0, 0);
  build();
  fill();
}

void HistoryPanel::build() {
  removeChildren();
  graphics().clear();
  graphics().beginFill(0xFFFFFF);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
  const double bar = _width / 15;
  const double listH = 2 * _height / 3;
  TextFormat f;
  f.size = listH / 20;
  auto box = [&](double y, double w, double h) {
    auto t = make<TextField>();
    t->multiline = true;
    t->wordWrap = false;
    t->border = true;
    t->background = true;
    t->setDefaultTextFormat(f);
    t->setPosition(0, y);
    t->setWidth(w);
    t->setHeight(h);
    addChild(t);
    return t;
  };
  _listBox = box(0, _width - bar, listH);
  _noteBox = box(listH, _width, _height / 10);
  _scrollBar = make<ScrollBar>(_listBox);
  _scrollBar->setScrollbarWidth(bar);
  addChild(_scrollBar);
}

void HistoryPanel::fill() {
  std::string text;
  if (const auto list = TransportController::getInstance().historyList(_location))
    for (const History& h : *list) text += h.filePath() + "\n";
  _listBox->setText(text);
}

}  // namespace paxu
