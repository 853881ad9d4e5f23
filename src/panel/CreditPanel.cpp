#include "panel/CreditPanel.h"

#include <algorithm>

#include "MyRes/_text.h"
#include "config/Settings.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "myUI/Icons.h"
#include "platform/Graphics.h"
#include "platform/Navigate.h"
#include "platform/Stage.h"

namespace paxu {

CreditPanel::CreditPanel() {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

void CreditPanel::init() {
  if (_initialised) return;
  _initialised = true;
  _scale = Settings::scale;
  _adHeight = Settings::AdHeight();
  PanelManager::getInstance().setCreditPanel(self());
  addEventListener(MouseEvent::CLICK, [this](Event&) { onTap(); });
  build();
}

void CreditPanel::resize() {
  const bool shown = visible();
  if (_scale != Settings::scale) {
    _scale = Settings::scale;
    _adHeight = Settings::AdHeight();
    _logo = nullptr;  // drawn again at the new scale
  }
  build();
  setVisible(shown);
}

void CreditPanel::build() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  // What it shows depends on the stage's size alone: the first layout finds it made for it.
  const double width = st->stageWidth(), height = st->stageHeight() - _adHeight;
  if (_logo && width == _width && height == _height) return;
  _width = width;
  _height = height;
  removeChildren();
  graphics().clear();
  graphics().beginFill(0x000000);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();

  // The logo stands in the middle of the upper half, the texts below it.
  const double side = std::min(_width, _height) / 2;
  // Drawn when the credits are first shown: most runs never show them.
  _logo = Icons::make(Icons::LOGO, side / Icons::LOGO.width, true);
  _logo->smoothing = true;
  _logo->setPosition((_width - side) / 2, std::max(0.0, (_height / 2 - side) / 2));
  addChild(_logo);

  const double gap = 16 * _scale;
  _version = line(_logo->y() + side + 2 * gap);
  _version->setText(std::string("Version: ") + _text::VERSION);
  _copyright = line(_version->y() + _version->height() + gap);
  _copyright->setText(_text::COPYRIGHT);
  _address = line(_copyright->y() + _copyright->height() + gap);
  TextFormat link = _address->defaultTextFormat();
  link.underline = true;
  _address->setDefaultTextFormat(link);
  _address->setHtmlText(_text::URL2);
  _address->on<MouseEvent>(MouseEvent::CLICK, [](MouseEvent&) { navigateToURL(_text::URL1); });
}

std::shared_ptr<TextField> CreditPanel::line(double y) {
  auto t = make<TextField>();
  TextFormat f;
  f.font = "_sans";
  f.size = 24 * _scale;
  f.color = 0xCCCCCC;
  f.align = "center";
  t->setDefaultTextFormat(f);
  t->selectable = false;
  // A notice wider than a phone wraps, centred line by line.
  t->multiline = true;
  t->wordWrap = true;
  t->setWidth(_width * 0.9);
  t->setAutoSize("left");
  t->setPosition(_width * 0.05, y);
  addChild(t);
  return t;
}

void CreditPanel::onTap() { TransportController::getInstance().dispatch(Command::closeCredits()); }

}  // namespace paxu
