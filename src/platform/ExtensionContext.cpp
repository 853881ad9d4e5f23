/*
 * Passes each request for a context to one process-wide factory, which is empty until installed
 * and then yields null.
 */
#include "platform/ExtensionContext.h"

namespace paxu {

namespace {
ExtensionContext::Factory& factory() {
  static ExtensionContext::Factory f;
  return f;
}
}  // namespace

std::shared_ptr<ExtensionContext> ExtensionContext::createExtensionContext(
    const std::string& id, const std::string& type) {
  return factory() ? factory()(id, type) : nullptr;
}

void ExtensionContext::installFactory(Factory f) { factory() = std::move(f); }

}  // namespace paxu
