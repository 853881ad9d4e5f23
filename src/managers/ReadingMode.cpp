#include "managers/ReadingMode.h"

namespace paxu {

ReadingMode& ReadingMode::getInstance() {
  static ReadingMode instance{SingletonEnforcer{}};
  return instance;
}

// Only a change is announced: most commands set the mode they are already in.
bool ReadingMode::assign(ModeFlag& flag, bool value) {
  if (flag._value == value) return false;
  flag._value = value;
  return true;
}

void ReadingMode::setPageMode(bool pageMode) {
  if (assign(Settings::isPageMode, pageMode)) dispatchEvent(Event(MODE_CHANGED));
}

void ReadingMode::setWaitingPage(bool waiting) {
  if (assign(Settings::isWaitingPage, waiting)) dispatchEvent(Event(MODE_CHANGED));
}

}  // namespace paxu
