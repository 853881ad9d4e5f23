/*
 * Turns an event's loosely typed value into a rounded integer or a descriptive text.
 */
#include "myUI/CompoEvent.h"

#include <cmath>

#include "platform/EventDispatcher.h"

namespace paxu {

namespace {

// any_cast matches the exact stored type, and its pointer form gives null on a mismatch instead of
// throwing, so a float or a const char* ends as "[object]".
std::string valueText(const std::any& v) {
  if (!v.has_value()) return "null";
  if (auto* i = std::any_cast<int>(&v)) return std::to_string(*i);
  if (auto* d = std::any_cast<double>(&v)) {
    char buf[32];
    // Up to fifteen significant digits without trailing zeros: 2.0 becomes "2" and 0.1 stays
    // "0.1".
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return buf;
  }
  if (auto* b = std::any_cast<bool>(&v)) return *b ? "true" : "false";
  if (auto* s = std::any_cast<std::string>(&v)) return *s;
  return "[object]";
}

}  // namespace

int CompoEvent::intValue() const {
  if (auto* i = std::any_cast<int>(&value)) return *i;
  // lround takes halves away from zero: 2.5 gives 3, -2.5 gives -3.
  if (auto* d = std::any_cast<double>(&value)) return int(std::lround(*d));
  return 0;
}

std::string CompoEvent::toString() const {
  // The phase is "at target" while listeners of the target run, "bubbling" above it.
  int phase = currentTarget() && currentTarget() != target() ? 3 : 2;
  return "[CompoEvent type=\"" + type() + "\" value=" + valueText(value) +
         " bubbles=" + (bubbles() ? "true" : "false") +
         " cancelable=" + (cancelable() ? "true" : "false") +
         " eventPhase=" + std::to_string(phase) + "]";
}

}  // namespace paxu
