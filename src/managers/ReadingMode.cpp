#include "managers/ReadingMode.h"

namespace paxu {

ReadingMode& ReadingMode::getInstance() {
  static ReadingMode instance{SingletonEnforcer{}};
  return instance;
}

namespace {

// Only a change is announced: most commands set the mode they are already in.
bool assign(bool& field, bool value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

void ReadingMode::setPageMode(bool pageMode) {
  if (assign(Settings::isPageMode, pageMode)) dispatchEvent(Event(MODE_CHANGED));
}

void ReadingMode::setWaitingPage(bool waiting) {
  if (assign(Settings::isWaitingPage, waiting)) dispatchEvent(Event(MODE_CHANGED));
}

}  // namespace paxu
