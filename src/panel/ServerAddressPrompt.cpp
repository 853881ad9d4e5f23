/*
 * Keeps no address of its own: the prompt is given the transport controller's current one, and an
 * answer that parses goes back there as a command.
 */
#include "panel/ServerAddressPrompt.h"

#include "formats/RemoteProtocol.h"
#include "managers/Command.h"
#include "managers/SocketController.h"
#include "managers/TransportController.h"
#include "platform/Diagnostics.h"
#include "platform/TextPrompt.h"

namespace paxu {

std::string ServerAddressPrompt::current() {
  return TransportController::getInstance().serverAddress();
}

bool ServerAddressPrompt::store(const std::string& address) {
  std::string host;
  std::uint16_t port = 0;
  // Parsing is only the check; host and port are dropped and the text is dispatched as typed.
  if (!remote::parseServerAddress(address, host, port)) return false;
  TransportController::getInstance().dispatch(Command::setServer(address));
  return true;
}

void ServerAddressPrompt::ask(std::function<void(const std::string&)> stored) {
  TextPrompt::ask(TITLE, LABEL, current(), [stored](const std::string& text) {
    if (!store(text)) {
      const std::string why = "not a server address: " + text;
      Diagnostics::failure(why);
      SocketController::alert(why);
      return;
    }
    // The default callback is empty, and calling it would throw std::bad_function_call.
    if (stored) stored(text);
  });
}

}  // namespace paxu
