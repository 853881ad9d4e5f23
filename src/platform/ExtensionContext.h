#pragma once
// Native extensions. The desktop build ships none, so createExtensionContext answers null
// unless a factory has been installed (tests install fakes).
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"

namespace paxu {

class StatusEvent : public Event {
 public:
  static constexpr const char* STATUS = "status";
  StatusEvent(std::string code, std::string level)
      : Event(STATUS), code(std::move(code)), level(std::move(level)) {}
  std::string code;
  std::string level;
};

class ExtensionContext : public EventDispatcher {
 public:
  using Factory = std::function<std::shared_ptr<ExtensionContext>(const std::string& id,
                                                                  const std::string& type)>;
  static std::shared_ptr<ExtensionContext> createExtensionContext(const std::string& id,
                                                                  const std::string& type);
  static void installFactory(Factory f);

  // Calls the extension's native function with the given arguments.
  virtual std::any call(const std::string& function, const std::vector<std::any>& args) = 0;
  virtual void dispose() {}
};

}  // namespace paxu
