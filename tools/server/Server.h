#pragma once
// The companion file server: accepts many clients at once on one event loop, each with its own
// session and folder view; a slow client only ever waits for its own bytes.
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <filesystem>
#include <functional>
#include <string>

namespace paxu::server {

class Server : public QObject {
 public:
  // A client silent for this long before its request is complete is dropped.
  static constexpr int HANDSHAKE_TIMEOUT_MS = 10000;
  // An open page stream may rest while its reader reads.
  static constexpr int STREAM_IDLE_TIMEOUT_MS = 30 * 60 * 1000;
  // Bytes queued to one client before more are read from its archive.
  static constexpr qint64 SEND_WINDOW_BYTES = 512 * 1024;

  using Log = std::function<void(const std::string&)>;
  Server(std::filesystem::path root, Log log);
  ~Server() override;
  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const { return _server.serverPort(); }
  QString errorString() const { return _server.errorString(); }
  int clientCount() const { return _clients; }

 private:
  class Client;
  void accept();

  std::filesystem::path _root;
  Log _log;
  QTcpServer _server;
  int _clients = 0;
};

}  // namespace paxu::server
