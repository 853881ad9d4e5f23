#include "app/DetectorKey.h"

#include <string>

#include "config/Settings.h"
#include "managers/Command.h"
#include "managers/TransportController.h"
#include "platform/DisplayObject.h"
#include "platform/Event.h"
#include "platform/Stage.h"
#include "platform/TextField.h"
#include "platform/Timer.h"

namespace paxu {

namespace {
// One caption at a time; a second press restarts its second. Made once and kept for the whole
// run: a timer must not outlive the clock at exit.
struct Caption {
  std::shared_ptr<TextField> text;
  std::unique_ptr<Timer> timer;
};
Caption& caption() {
  static Caption* c = new Caption;
  return *c;
}
}  // namespace

bool DetectorKey::handle(DisplayObjectContainer& on, KeyboardEvent& e) {
  if (e.keyCode != KEY || e.ctrlKey) return false;
  TransportController::getInstance().dispatch(Command::toggleDetector());
  showCaption(on);
  return true;
}

std::string DetectorKey::captionFor(const std::string& detector) { return "Panels: " + detector; }

void DetectorKey::showCaption(DisplayObjectContainer& on) {
  std::shared_ptr<TextField>& text = caption().text;
  std::unique_ptr<Timer>& timer = caption().timer;
  if (!text) {
    text = std::make_shared<TextField>();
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
  }
  text->setText(captionFor(Settings::panelDetector));
  const double w = on.stage() ? on.stage()->stageWidth() : 0;
  const double h = on.stage() ? on.stage()->stageHeight() : 0;
  text->setPosition((w - text->width()) / 2, h * 0.12);
  // Above everything the container holds.
  if (text->parent()) text->parent()->removeChild(text.get());
  on.addChild(text);
  if (!timer) {
    timer = std::make_unique<Timer>(CAPTION_MS, 1);
    timer->addEventListener(TimerEvent::TIMER, [](Event&) {
      const std::shared_ptr<TextField>& t = caption().text;
      if (t && t->parent()) t->parent()->removeChild(t.get());
    });
  }
  timer->reset();
  timer->start();
}

}  // namespace paxu
