/*
 * Draws a ring of dots when first put on the stage, then animates it by changing alpha alone on
 * each ENTER_FRAME. install() gives SocketController a factory, so a panel is made when that
 * factory is called.
 */
#include "panel/WaitingPanel.h"

#include <cmath>
#include <numbers>

#include "config/Settings.h"
#include "managers/SocketController.h"
#include "platform/Graphics.h"
#include "platform/Stage.h"

namespace paxu {

WaitingPanel::WaitingPanel() {
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    build();
    _frame = addEventListener(Event::ENTER_FRAME, [this](Event&) { step(); });
  });
}

WaitingPanel::~WaitingPanel() {
  if (_frame) removeEventListener(Event::ENTER_FRAME, _frame);
}

void WaitingPanel::install() {
  SocketController::setWaitingPanelFactory([] { return std::make_shared<WaitingPanel>(); });
}

void WaitingPanel::build() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double w = st->stageWidth();
  const double h = st->stageHeight() - Settings::AdHeight();
  graphics().clear();
  graphics().beginFill(0x333333);
  graphics().drawRect(0, 0, w, h);
  graphics().endFill();
  _radius = 0.15 * w;
  const double r = 0.15 * _radius;
  for (int i = 0; i < DOTS; ++i) {
    auto d = make<Shape>();
    d->graphics().lineStyle(1, 0xFFFFFF);
    d->graphics().beginFill(0xFF9933);
    d->graphics().drawCircle(0, 0, r);
    d->graphics().endFill();
    // Angles start at the right: with twelve dots, i = 3 is a quarter turn and lands straight
    // below the centre, since y grows downwards.
    const double a = 2 * std::numbers::pi * i / DOTS;
    d->setPosition(w / 2 + _radius * std::cos(a), h / 2 + _radius * std::sin(a));
    d->setAlpha(0);
    addChild(d);
    _dots[std::size_t(i)] = d;
  }
}

void WaitingPanel::step() {
  // build() leaves the dots null when it finds no stage.
  if (!_dots[0]) return;
  for (auto& d : _dots) d->setAlpha(0);
  // Adding DOTS before the second remainder keeps the index from going negative: at _counter 1, k
  // = 3 gives -2 and then 10.
  for (int k = 0; k < 4; ++k)
    _dots[std::size_t(((_counter - k) % DOTS + DOTS) % DOTS)]->setAlpha((4 - k) / 4.0);
  _counter = (_counter + 1) % DOTS;
}

}  // namespace paxu
