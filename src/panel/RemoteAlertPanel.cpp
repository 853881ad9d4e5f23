/*
 * Shows one message at a time in a box over the dimmed stage until it is clicked. show() takes
 * down the previous alert, builds a new one and records it in a shared slot, which current() reads
 * and the click handler empties.
 */
#include "panel/RemoteAlertPanel.h"

#include "config/Settings.h"
#include "platform/Graphics.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {

namespace {
std::shared_ptr<RemoteAlertPanel>& shown() {
  static std::shared_ptr<RemoteAlertPanel> p;
  return p;
}
}  // namespace

RemoteAlertPanel::RemoteAlertPanel() {
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent&) {
    // Leaving the parent and emptying the slot may drop the last other owners, so this pointer
    // keeps the panel alive until the handler ends.
    auto keep = self();
    if (parent()) parent()->removeChild(this);
    if (shown().get() == this) shown().reset();
  });
}

std::string RemoteAlertPanel::message() const { return _field ? _field->getText() : ""; }

std::shared_ptr<RemoteAlertPanel> RemoteAlertPanel::current() { return shown(); }

void RemoteAlertPanel::build(const std::string& text) {
  Stage* st = Settings::stage;
  const double w = st ? st->stageWidth() : 800;
  const double h = st ? st->stageHeight() : 600;
  const double s = Settings::scale;
  const double boxW = w * 0.8, boxH = 160 * s;
  graphics().clear();
  graphics().beginFill(0x000000, 0.6);
  graphics().drawRect(0, 0, w, h);
  graphics().endFill();
  graphics().lineStyle(2, 0xFF9933);
  graphics().beginFill(0x333333);
  graphics().drawRect((w - boxW) / 2, (h - boxH) / 2, boxW, boxH);
  graphics().endFill();
  TextFormat f;
  f.font = "Arial";
  f.size = 24 * s;
  f.color = 0xFFFFFF;
  f.align = "center";
  _field = make<TextField>();
  _field->selectable = false;
  _field->mouseEnabled = false;
  _field->wordWrap = true;
  _field->multiline = true;
  _field->setDefaultTextFormat(f);
  _field->setWidth(boxW - 32 * s);
  _field->setHeight(boxH - 32 * s);
  // The 16 * s inset matches the 32 * s taken off width and height, giving equal margins.
  _field->setPosition((w - boxW) / 2 + 16 * s, (h - boxH) / 2 + 16 * s);
  _field->setText(text);
  addChild(_field);
}

void RemoteAlertPanel::show(const std::string& text) {
  if (auto old = shown(); old && old->parent()) old->parent()->removeChild(old.get());
  auto p = std::make_shared<RemoteAlertPanel>();
  p->build(text);
  // Recorded even without a stage, so current() still returns the alert.
  shown() = p;
  if (Settings::stage) Settings::stage->addChild(p);
}

}  // namespace paxu
