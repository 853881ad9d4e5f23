#pragma once
// The trace panel of the debug configuration: one multi-line text field that shows what the
// diagnostics sink receives, newest line last.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "managers/PanelInterface.h"
#include "platform/Diagnostics.h"
#include "platform/DisplayObject.h"

namespace paxu {

class TextField;

class TraceFieldPanel : public Sprite, public PanelInterface {
 public:
  // Older lines are dropped: a long session must not grow the field without end.
  static constexpr std::size_t MAX_LINES = 200;

  TraceFieldPanel();
  ~TraceFieldPanel() override;
  std::string className() const override { return "TraceFieldPanel"; }
  std::string ToString() const { return "My name is TraceFieldPanel !"; }

  void resize() override;
  const std::shared_ptr<TextField>& textField() const { return _textField; }

  // Shows the sink's lines from now on; with echo, traces also go to standard error.
  void subscribe(bool echo);
  void addLine(const std::string& line);
  void clearLines();

 private:
  void init();
  void makeTextField(double w, double h);

  std::shared_ptr<TextField> _textField;
  std::deque<std::string> _lines;
  std::optional<Diagnostics::SubscriptionId> _subscription;
  bool _initialised = false;
  ListenerId _added = 0;
};

}  // namespace paxu
