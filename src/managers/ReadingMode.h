#pragma once
// The owner of the reading mode: page mode (the page shown whole) or anime mode (the view moving
// over the panels), and whether a timed page change is waiting for its page. Settings shows the
// two flags under their names, read only; they change here alone, so that whoever follows the
// mode hears of each change.
#include <string>

#include "config/Settings.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class ReadingMode : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  // A plain event, sent after Settings::isPageMode or Settings::isWaitingPage has changed.
  static constexpr const char* MODE_CHANGED = "modeChanged";

  explicit ReadingMode(SingletonEnforcer) {}
  static ReadingMode& getInstance();

  static bool isPageMode() { return Settings::isPageMode; }
  static bool isWaitingPage() { return Settings::isWaitingPage; }

  void setPageMode(bool pageMode);
  void setWaitingPage(bool waiting);

 private:
  static bool assign(ModeFlag& flag, bool value);
};

}  // namespace paxu
