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
  // Until init has run, the ad height is still 0, so an earlier call is ignored; init makes the
  // first layout itself.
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
  // Has to follow build, which has just replaced the list box with an empty one.
  fill();
}

void HistoryPanel::build() {
  // The desktop draws it like the rest of the reading screen: dark, in the UI's font.
  const bool dark = Settings::isDesktopBuild();
  removeChildren();
  graphics().clear();
  graphics().beginFill(dark ? 0x1A1A1A : 0xFFFFFF);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
  const double bar = _width / 15;
  const double listH = 2 * _height / 3;
  TextFormat f;
  f.size = listH / 20;
  if (dark) {
    f.font = "_sans";
    f.color = 0xCCCCCC;
  }
  auto box = [&](double y, double w, double h) {
    auto t = make<TextField>();
    t->multiline = true;
    t->wordWrap = false;
    t->border = true;
    t->background = true;
    if (dark) {
      t->backgroundColor = 0x000000;
      t->borderColor = 0x333333;
    }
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

std::string HistoryPanel::lineOf(const History& h) {
  if (!Settings::isDesktopBuild() || h.filePath().empty()) return h.filePath();
  // What a reader looks for: the comic's name, where they are in it, and when they read it.
  std::string line = h.filename().empty() ? h.filePath() : h.filename();
  // An older store's record knows the page but not the count.
  line +=
      "  ·  " + (h.pages() > 0 ? std::to_string(h.page() + 1) + " / " + std::to_string(h.pages())
                               : "page " + std::to_string(h.page() + 1));
  if (h.date().isValid())
    line += "  ·  " + h.date().toLocalTime().toString("yyyy-MM-dd HH:mm").toStdString();
  return line;
}

void HistoryPanel::fill() {
  std::string text;
  if (const auto list = TransportController::getInstance().historyList(_location))
    for (const History& h : *list) text += lineOf(h) + "\n";
  _listBox->setText(text);
}

}  // namespace paxu
