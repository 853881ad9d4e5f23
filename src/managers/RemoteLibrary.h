#pragma once
// The companion server's folders as the remote browser lists them: one protocol client per
// connect, for the server address the store keeps, asked for the starting folder or for one
// folder; each list that arrives goes to the browser (a RemoteLibraryView).
#include <memory>
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"

namespace paxu {

class SocketController;

// What the remote library asks of the browser that shows it.
class RemoteLibraryView {
 public:
  virtual ~RemoteLibraryView() = default;
  // A list arrived: the folder's path, ending with the separator, and its names in the
  // server's order.
  virtual void showList(const std::string& directory, std::vector<std::string> names) = 0;
};

class RemoteLibrary {
  class SingletonEnforcer {};

 public:
  explicit RemoteLibrary(SingletonEnforcer) {}
  static RemoteLibrary& getInstance();

  // A new client for the stored server address; it asks for the starting folder at once. The
  // client before it is no longer listened to.
  void connect();
  // Asks the current client for the list of `folder` (a path ending with the separator).
  void list(const std::string& folder);

  // The stored server address ("HOST:PORT"), the default when the store holds none or cannot
  // be read; and the same parsed.
  static std::string storedAddress();
  static void storedServer(std::string& host, int& port);
  // The server of the last connect, else the stored one.
  std::string host() const;
  int port() const;
  SocketController* controller() const { return _controller.get(); }

 private:
  void onList();

  std::shared_ptr<SocketController> _controller;
  ListenerId _listener = 0;
};

}  // namespace paxu
