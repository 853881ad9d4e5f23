/*
 * Dims the stage and draws a centred bar with a caption above it and a figure below. Building
 * waits until the object joins a stage, and a resize discards the parts and builds them again from
 * the current stage size. progress() keeps its value in fields before repainting, so a rebuild
 * shows the same state.
 */
#include "panel/LoadingIndicator.h"

#include <charconv>
#include <cstdio>

#include "config/Settings.h"
#include "managers/PanelManager.h"
#include "platform/Graphics.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {

namespace {

constexpr const char* IDEOGRAPHIC_SPACE = "\u3000";

// A number as the reader expects to see it: no trailing zeros, no exponent for everyday sizes.
std::string plain(double v) {
  // The shortest form that reads back as the same double needs at most 24 characters, so the
  // buffer suffices; 50.0 gives "50" and 12.5 gives "12.5".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string oneDecimal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

}  // namespace

LoadingIndicator::LoadingIndicator() {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

void LoadingIndicator::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setLoadingIndicator(self());
  build();
}

void LoadingIndicator::resize() {
  const bool shown = visible();
  removeChildren();
  build();
  setVisible(shown);
}

void LoadingIndicator::build() {
  // The shared stage serves while this object is on none; with neither, the parts stay unbuilt, a
  // state that drawBar and progress check for.
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double s = Settings::scale;
  _width = st->stageWidth();
  _height = st->stageHeight();
  _barWidth = int(_width / 2);
  _barHeight = int(24 * s);
  graphics().clear();
  graphics().beginFill(0x000000, 0.8);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
  PanelManager::getInstance().bringToTop(this);

  _track = make<Shape>();
  _track->graphics().beginFill(0x555555);
  _track->graphics().drawRect(0, 0, _barWidth, _barHeight);
  _track->graphics().endFill();
  _bar = make<Shape>();
  for (auto& part : {_track, _bar}) {
    part->setPosition((_width - _barWidth) / 2, (_height - _barHeight) / 2);
    addChild(part);
  }

  TextFormat f;
  f.font = "Arial";
  f.size = 32 * s;
  f.color = 0xCCCCCC;
  _label = make<TextField>();
  _valueText = make<TextField>();
  for (auto& t : {_label, _valueText}) {
    t->selectable = false;
    t->mouseEnabled = false;
    t->setDefaultTextFormat(f);
    t->setAutoSize("left");
    addChild(t);
  }
  _label->setText(CAPTION);
  centre(*_label, _track->y() - 16 * s - _label->height());
  drawBar();
  // Until the first progress() call the figure stays blank, though the bar already stands half
  // full from the initial 50.
  if (_progressed) _valueText->setText(figure());
  centre(*_valueText, _track->y() + _barHeight + 16 * s);
}

void LoadingIndicator::centre(TextField& t, double y) {
  t.setPosition((_width - t.width()) / 2, y);
}

void LoadingIndicator::drawBar() {
  if (!_bar) return;
  Graphics& g = _bar->graphics();
  g.clear();
  // Only the bar is clamped: on a 400 pixel track 25 fills 100 and 150 fills 400, while the figure
  // would read "150 %".
  const double done = _barWidth * std::clamp(_percentage, 0.0, 100.0) / 100;
  if (done <= 0) return;
  g.beginFill(0xFF9933);
  g.drawRect(0, 0, done, _barHeight);
  g.endFill();
}

void LoadingIndicator::progress(double p) {
  _percentage = p;
  _progressed = true;
  drawBar();
  if (!_valueText) return;
  _valueText->setText(figure());
  // The new text may differ in width, so x is worked out again; y stays as build set it.
  centre(*_valueText, _valueText->y());
}

std::string LoadingIndicator::figure() const { return figureFor(_percentage, _byteSize); }

std::string LoadingIndicator::figureFor(double p, std::uint32_t byteSize) {
  if (byteSize == 0) return plain(p) + " %";
  const double total = byteSize / 1024.0 / 1024.0;
  // For 10485760 bytes and p = 25 the total is 10, giving 2.5 and 10.0.
  return oneDecimal(total * p / 100) + IDEOGRAPHIC_SPACE + "/" + IDEOGRAPHIC_SPACE +
         oneDecimal(total) + " " + IDEOGRAPHIC_SPACE + "MB ";
}

}  // namespace paxu
