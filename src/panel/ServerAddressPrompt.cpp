/*
 * Reads and writes the server address through DataManager, with a connect and a close around each
 * access, and joins both to a text prompt. ask() passes current() to the prompt and hands the
 * answer to store().
 */
#include "panel/ServerAddressPrompt.h"

#include "managers/DataManager.h"
#include "managers/SocketController.h"
#include "platform/Diagnostics.h"
#include "platform/TextPrompt.h"

namespace paxu {

std::string ServerAddressPrompt::current() {
  DataManager& dm = DataManager::getInstance();
  try {
    dm.connect();
    std::string a = dm.serverAddress();
    dm.close();
    return a;
  } catch (...) {
    dm.close();
    // Must stay inside the handler, because caught() rethrows the exception in flight to read its
    // reason.
    Diagnostics::caught("server address not read");
    return DataManager::DEFAULT_SERVER;
  }
}

bool ServerAddressPrompt::store(const std::string& address) {
  DataManager& dm = DataManager::getInstance();
  try {
    dm.connect();
    const bool ok = dm.setServerAddress(address);
    dm.close();
    return ok;
  } catch (...) {
    dm.close();
    Diagnostics::caught("server address not stored");
    return false;
  }
}

void ServerAddressPrompt::ask(std::function<void(const std::string&)> stored) {
  TextPrompt::ask(TITLE, LABEL, current(), [stored](const std::string& text) {
    // A refused text and a failed store both come back false and share this alert.
    if (!store(text)) {
      const std::string why = "not a server address: " + text;
      Diagnostics::failure(why);
      SocketController::alert(why);
      return;
    }
    if (stored) stored(text);
  });
}

}  // namespace paxu
