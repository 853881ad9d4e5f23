/*
 * Turns each banner method into a named call on the extension's context, and turns the context's
 * status events into events of this object. Outgoing calls pass through command(), which gives an
 * empty result when there is no context. setup() registers the listener that feeds onStatus(), and
 * the destructor removes it.
 */
#include "ads/ANEAdmob.h"

#include <array>

namespace paxu {

ANEAdmob::ANEAdmob() : _context(ExtensionContext::createExtensionContext(EXTENSION_ID, "")) {}

ANEAdmob::~ANEAdmob() {
  // The listener captures this, and the shared context may live on, so it has to go first.
  if (_context && _statusListener)
    _context->removeEventListener(StatusEvent::STATUS, _statusListener);
}

std::any ANEAdmob::command(const std::string& name, std::vector<std::any> extra) {
  if (!_context) return {};
  std::vector<std::any> args{name};
  for (auto& a : extra) args.push_back(std::move(a));
  return _context->call("admob", args);
}

void ANEAdmob::setup(const std::string& bannerID, bool isDemo) {
  if (!_context) return;
  command("setup", {bannerID, isDemo});
  if (!_statusListener)
    _statusListener =
        _context->on<StatusEvent>(StatusEvent::STATUS, [this](StatusEvent& e) { onStatus(e); });
}

void ANEAdmob::showBanner() { command("showBanner"); }
void ANEAdmob::hideBanner() { command("hideBanner"); }
void ANEAdmob::dispose() { command("dispose"); }
void ANEAdmob::showPrivacyOptionsForm() { command("showPrivacyOptionsForm"); }
void ANEAdmob::openAdInspector() { command("openAdInspector"); }

bool ANEAdmob::isPrivacyOptionsRequired() {
  std::any r = command("isPrivacyOptionsRequired");
  // The pointer form of any_cast gives null for an empty or non-bool answer, so without a context
  // the result is false, not an exception.
  auto* b = std::any_cast<bool>(&r);
  return b ? *b : false;
}

void ANEAdmob::onStatus(StatusEvent& e) {
  static constexpr std::array<const char*, 5> CODES = {"onLoaded", "onFailedToLoad", "onAdOpened",
                                                       "onAdClosed", "onInitializationComplete"};
  if (e.level != STATUS_LEVEL) return;
  for (const char* c : CODES)
    if (e.code == c) {
      Event out(c);
      dispatchEvent(out);
      return;
    }
}

}  // namespace paxu
