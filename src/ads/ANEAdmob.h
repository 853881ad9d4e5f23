/*
 * A null context means the extension is not supported: the commands then do nothing, and questions
 * to it answer false.
 */
#pragma once
// The bridge to the native ad banner extension: forwards commands, re-announces its status.
#include <memory>
#include <string>

#include "platform/ExtensionContext.h"

namespace paxu {

class ANEAdmob : public EventDispatcher {
 public:
  static constexpr const char* EXTENSION_ID = "ANEAdmob";
  static constexpr const char* STATUS_LEVEL = "AdmobStatus";

  ANEAdmob();
  ~ANEAdmob() override;
  bool isSupported() const { return _context != nullptr; }

  void setup(const std::string& bannerID, bool isDemo = false);
  void showBanner();
  void hideBanner();
  void dispose();
  bool isPrivacyOptionsRequired();
  void showPrivacyOptionsForm();
  void openAdInspector();

 private:
  std::any command(const std::string& name, std::vector<std::any> extra = {});
  void onStatus(StatusEvent& e);
  std::shared_ptr<ExtensionContext> _context;
  // Zero means not registered: setup() registers only then, so a repeated setup() does not
  // announce each status twice.
  ListenerId _statusListener = 0;
};

}  // namespace paxu
