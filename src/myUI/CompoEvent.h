#pragma once
// The event by which a control reports its value.
#include <any>
#include <memory>
#include <string>

#include "platform/Event.h"

namespace paxu {

class CompoEvent : public Event {
 public:
  static constexpr const char* CHANGE = "change";
  static constexpr const char* SELECT = "select";
  // A value shown while the reader still drags, before the change.
  static constexpr const char* PREVIEW = "preview";

  CompoEvent(std::string type, std::any value) : Event(std::move(type)), value(std::move(value)) {}

  std::any value;

  // The value as a whole number, for the controls that report one (0 when it is not a number).
  int intValue() const;

  std::unique_ptr<CompoEvent> clone() const { return std::make_unique<CompoEvent>(type(), value); }
  std::string toString() const;
};

}  // namespace paxu
