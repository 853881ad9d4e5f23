/*
 * Keeps the protocol client behind the remote browser: connect() builds it for the stored address,
 * and list() sends it folder requests. The client's CONNECT event means that a list has arrived,
 * and onList() then hands that list to the panel.
 */
#include "managers/RemoteLibrary.h"

#include "formats/RemoteProtocol.h"
#include "managers/DataManager.h"
#include "managers/PanelManager.h"
#include "managers/SocketController.h"

namespace paxu {

RemoteLibrary& RemoteLibrary::getInstance() {
  static RemoteLibrary instance{SingletonEnforcer{}};
  return instance;
}

std::string RemoteLibrary::storedAddress() {
  std::string address = DataManager::DEFAULT_SERVER;
  DataManager::getInstance().use("server address not read",
                                 [&](DataManager& store) { address = store.serverAddress(); });
  return address;
}

void RemoteLibrary::storedServer(std::string& host, int& port) {
  std::uint16_t p = remote::DEFAULT_PORT;
  // Stored text that does not parse gives way to the default address; the caller is not told.
  if (!remote::parseServerAddress(storedAddress(), host, p))
    remote::parseServerAddress(DataManager::DEFAULT_SERVER, host, p);
  port = p;
}

std::string RemoteLibrary::host() const {
  if (_controller) return _controller->host();
  std::string host;
  int port = 0;
  storedServer(host, port);
  return host;
}

int RemoteLibrary::port() const {
  if (_controller) return _controller->port();
  std::string host;
  int port = 0;
  storedServer(host, port);
  return port;
}

void RemoteLibrary::connect() {
  // onList() reads _controller, so a late event from the old client would take the list from the
  // new one.
  if (_controller) _controller->removeEventListener(SocketController::CONNECT, _listener);
  std::string host;
  int port = 0;
  storedServer(host, port);
  _controller = std::make_shared<SocketController>(host, port);
  _listener =
      _controller->addEventListener(SocketController::CONNECT, [this](Event&) { onList(); });
}

void RemoteLibrary::list(const std::string& folder) {
  if (_controller) _controller->download(folder);
}

void RemoteLibrary::onList() {
  auto panel = PanelManager::getInstance().fileBrowserRemotePanel();
  // Without a fitting panel the list stays in the client.
  if (auto* view = dynamic_cast<RemoteLibraryView*>(panel.get()))
    view->showList(_controller->directoryPath(), _controller->takeFileListArray());
}

}  // namespace paxu
