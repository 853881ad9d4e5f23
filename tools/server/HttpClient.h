#pragma once
// One connection of the catalog side: requests read one at a time (those sent ahead wait in
// order), each answered on a worker, the answer sent as the client takes it, the connection
// kept for the next request unless either side says otherwise.
#include <string>

#include "Connection.h"
#include "HttpCatalog.h"

namespace paxu::server {

class Server::HttpClient : public Connection {
 public:
  // A connection may rest this long between requests.
  static constexpr int KEEP_ALIVE_MS = 60000;

  HttpClient(Server& owner, int fd, std::string address, const std::string& peer);
  std::string evictionNote() const override { return {}; }

 private:
  void onReadable();
  void pump();
  // Starts on the next request if one has come whole; false when none has.
  bool next();
  void answered(http::Response response, bool head, bool keepAlive);
  void sourceEnded(bool ok) override;
  std::string timedOut(Wait w) const override;

  std::string _in;
  int _answered = 0;
  bool _working = false;
};

}  // namespace paxu::server
