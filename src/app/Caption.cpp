/*
 * Puts one text over a container and takes it away after a set time. Short captions and longer
 * notices both go through present(), which reuses one text field and one timer, so the later text
 * replaces the earlier one and restarts the countdown. The timer ends in hide(), which detaches
 * the field but keeps it for the next call.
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
  return text;
}

// The caption's look: a short bold word or two, or a notice's sentence that may wrap.
void style(TextField& text, bool notice, double stageWidth) {
  TextFormat f;
  f.font = "Arial";
  f.size = (notice ? 18 : 28) * Settings::scale;
  f.color = 0xFFFFFF;
  f.bold = !notice;
  if (notice) f.align = "center";
  text.setDefaultTextFormat(f);
  text.wordWrap = notice;
  text.multiline = notice;
  if (notice) text.setWidth(stageWidth * 0.9);
  text.setAutoSize("left");
}

void hide() {
  const std::shared_ptr<TextField>& t = shown().text;
  if (!t) return;
  t->setVisible(false);
  if (t->parent()) t->parent()->removeChild(t.get());
}

void present(DisplayObjectContainer& on, const std::string& text, bool notice) {
  Shown& s = shown();
  if (!s.text) s.text = makeField();
  const double w = on.stage() ? on.stage()->stageWidth() : 0;
  const double h = on.stage() ? on.stage()->stageHeight() : 0;
  style(*s.text, notice, w);
  s.text->setText(text);
  // Measured only now, because the style and the text decide the field's size. On a stage 800
  // high, a field 40 high starts at 380 as a caption and at 580 as a notice.
  s.text->setPosition((w - s.text->width()) / 2,
                      notice ? h * 0.75 - s.text->height() / 2 : (h - s.text->height()) / 2);
  s.text->setVisible(true);
  // Taken out first, perhaps from another container, so that adding it again puts it above the
  // other children.
  if (s.text->parent()) s.text->parent()->removeChild(s.text.get());
  on.addChild(s.text);
  if (!s.timer) {
    s.timer = std::make_unique<Timer>(Caption::SHOWN_MS, 1);
    s.timer->addEventListener(TimerEvent::TIMER, [](Event&) { hide(); });
  }
  // Clears a countdown still running; the delay is set on each call because both kinds share the
  // timer.
  s.timer->reset();
  s.timer->setDelay(notice ? Caption::NOTICE_MS : Caption::SHOWN_MS);
  s.timer->start();
}

}  // namespace

void Caption::show(DisplayObjectContainer& on, const std::string& text) {
  present(on, text, false);
}

void Caption::notice(DisplayObjectContainer& on, const std::string& text) {
  present(on, text, true);
}

const std::shared_ptr<TextField>& Caption::field() { return shown().text; }

}  // namespace paxu
