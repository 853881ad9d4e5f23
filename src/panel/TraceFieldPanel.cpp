/*
 * Keeps a bounded list of trace lines and draws them as one text over a translucent black
 * rectangle. Lines come in through the listener made by subscribe(), go into _lines, and are
 * joined again for the text field on each addition. The list, not the field, is the lasting copy:
 * resize() replaces the field and makeTextField() fills the new one from the list. Setup waits
 * until the panel first reaches the stage.
 */
#include "panel/TraceFieldPanel.h"

#include <cstdio>

#include "config/Settings.h"
#include "managers/DebugInfoManager.h"
#include "managers/PanelManager.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {

TraceFieldPanel::TraceFieldPanel() {
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    init();
  });
}

// The subscription is not ended here: at exit the sink may be gone before the panel registry
// lets go of this panel. The listener holds the panel weakly instead.
TraceFieldPanel::~TraceFieldPanel() = default;

void TraceFieldPanel::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setTraceFieldPanel(self());
  DebugInfoManager::getInstance().traceFieldPanel = this;
  makeTextField(200, 100);
}

void TraceFieldPanel::subscribe(bool echo) {
  // Ending the former subscription first keeps a second call, perhaps with another echo, from
  // showing each line twice.
  if (_subscription) Diagnostics::unsubscribe(*_subscription);
  // A shared_ptr must own the panel by now: from the constructor this would be empty and the
  // listener would drop every line.
  std::weak_ptr<DisplayObject> weak = weak_from_this();
  _subscription =
      Diagnostics::subscribe([weak, echo](Diagnostics::Kind kind, const std::string& s) {
        auto panel = std::static_pointer_cast<TraceFieldPanel>(weak.lock());
        if (!panel) return;
        switch (kind) {
          case Diagnostics::Kind::Clear:
            panel->clearLines();
            break;
          case Diagnostics::Kind::Trace:
            // Failures reach standard error by themselves.
            if (echo) std::fprintf(stderr, "%s\n", s.c_str());
            panel->addLine(s);
            break;
          case Diagnostics::Kind::Failure:
            panel->addLine(s);
            break;
        }
      });
}

void TraceFieldPanel::addLine(const std::string& line) {
  _lines.push_back(line);
  while (_lines.size() > MAX_LINES) _lines.pop_front();
  // Lines that arrive before the field exists are kept and appear once makeTextField() runs.
  if (!_textField) return;
  std::string text;
  for (const auto& l : _lines) text += l + "\n";
  _textField->setText(text);
  _textField->setScrollV(_textField->maxScrollV());
}

void TraceFieldPanel::clearLines() {
  _lines.clear();
  if (_textField) _textField->setText("");
}

void TraceFieldPanel::makeTextField(double w, double h) {
  if (_textField) removeChild(_textField.get());
  _textField = make<TextField>();
  TextFormat f;
  f.size = 32;
  f.color = 0x00FF00;
  _textField->setDefaultTextFormat(f);
  // The panel's own background, so that only the black shows the page through, not the text.
  graphics().clear();
  graphics().beginFill(0x000000, 0.8);
  graphics().drawRect(0, 0, w, h);
  graphics().endFill();
  _textField->wordWrap = true;
  _textField->multiline = true;
  _textField->setWidth(w);
  _textField->setHeight(h);
  std::string text;
  for (const auto& l : _lines) text += l + "\n";
  _textField->setText(text);
  _textField->setScrollV(_textField->maxScrollV());
  addChild(_textField);
}

void TraceFieldPanel::resize() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double sw = st->stageWidth(), sh = st->stageHeight();
  double w, h;
  if (Settings::isLandscape) {
    // A landscape stage of 1026 by 600 gives a panel of 256 by 200 at (513, 150); the other branch
    // turns 600 by 1000 into 300 by 600 at (300, 160).
    w = int(sw / 4);
    h = sh / 3;
    setPosition(sw / 2, sh / 4);
  } else {
    w = sw / 2;
    h = sh * 3 / 5;
    setPosition(sw / 2, 160);
  }
  makeTextField(w, h);
}

}  // namespace paxu
