/*
 * Keeps one text field and one single-shot timer for the whole run. show() makes both on first
 * use, places the field in the given container and restarts the timer, whose tick hides the field
 * and takes it out of its parent.
 */
#include "app/Caption.h"

#include "config/Settings.h"
#include "platform/DisplayObject.h"
#include "platform/Stage.h"
#include "platform/TextField.h"
#include "platform/Timer.h"

namespace paxu {

namespace {

// Made once and kept for the whole run: a timer must not outlive the clock at exit.
struct Shown {
  std::shared_ptr<TextField> text;
  std::unique_ptr<Timer> timer;
};
Shown& shown() {
  static Shown* s = new Shown;
  return *s;
}

std::shared_ptr<TextField> makeField() {
  auto text = std::make_shared<TextField>();
  text->selectable = false;
  text->mouseEnabled = false;
  text->background = true;
  text->backgroundColor = 0x333333;
  TextFormat f;
  f.font = "Arial";
  f.size = 28 * Settings::scale;
  f.color = 0xFFFFFF;
  f.bold = true;
  text->setDefaultTextFormat(f);
  text->setAutoSize("left");
  return text;
}

void hide() {
  const std::shared_ptr<TextField>& t = shown().text;
  if (!t) return;
  t->setVisible(false);
  if (t->parent()) t->parent()->removeChild(t.get());
}

}  // namespace

void Caption::show(DisplayObjectContainer& on, const std::string& text) {
  Shown& s = shown();
  if (!s.text) s.text = makeField();
  s.text->setText(text);
  // Without a stage both sizes count as 0, which centres the field on the container's origin.
  const double w = on.stage() ? on.stage()->stageWidth() : 0;
  const double h = on.stage() ? on.stage()->stageHeight() : 0;
  s.text->setPosition((w - s.text->width()) / 2, (h - s.text->height()) / 2);
  s.text->setVisible(true);
  // Taking the field out first lets addChild() append it, so it moves to the top even when it was
  // already in this container.
  if (s.text->parent()) s.text->parent()->removeChild(s.text.get());
  on.addChild(s.text);
  if (!s.timer) {
    s.timer = std::make_unique<Timer>(SHOWN_MS, 1);
    s.timer->addEventListener(TimerEvent::TIMER, [](Event&) { hide(); });
  }
  s.timer->reset();
  s.timer->start();
}

const std::shared_ptr<TextField>& Caption::field() { return shown().text; }

}  // namespace paxu
