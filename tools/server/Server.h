#pragma once
// The companion file server: accepts many clients at once on one event loop, each with its own
// session and folder view; a slow client only ever waits for its own bytes. Connections are
// plain non-blocking sockets, so that a client that closes its sending side still gets its
// answer, and so that running out of descriptors pauses accepting instead of spinning.
#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace paxu::server {

namespace http {
class Catalog;
class Users;
}  // namespace http

class Server : public QObject {
 public:
  // A client gets this long from its connection to its first page asked (or to its list or
  // archive starting to go out); a page stream that has not asked for a page is no reader.
  static constexpr int HANDSHAKE_TIMEOUT_MS = 10000;
  // An open page stream may rest while its reader reads.
  static constexpr int STREAM_IDLE_TIMEOUT_MS = 30 * 60 * 1000;
  // A client that takes no byte of what is being sent to it for this long is gone.
  static constexpr int SEND_STALL_TIMEOUT_MS = 60000;
  // After the last byte and our close, the client's own close is awaited this long.
  static constexpr int LINGER_MS = 5000;
  // Accepting pauses this long when the system has no descriptor to give.
  static constexpr int ACCEPT_RETRY_MS = 200;
  // Bytes queued to one client before more are read from its archive.
  static constexpr std::size_t SEND_WINDOW_BYTES = 512 * 1024;
  // Descriptors kept for everything but clients (archives being read, folder listings, the
  // toolkit's own); each client may hold a second one, its archive.
  static constexpr int RESERVED_DESCRIPTORS = 32;

  struct Limits {
    int clients = 4096;    // connections at once, in all
    int perAddress = 128;  // connections at once from one address
    int handshakeTimeoutMs = HANDSHAKE_TIMEOUT_MS;
  };

  using Log = std::function<void(const std::string&)>;
  Server(std::filesystem::path root, Log log);
  Server(std::filesystem::path root, Log log, Limits limits);
  ~Server() override;
  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const { return _port; }
  // Also serves the tree as an OPDS catalog over HTTP on its own port, to everyone, or to the
  // users given. The clients of both sides share the caps.
  bool listenHttp(const QHostAddress& address, quint16 port,
                  std::shared_ptr<const http::Users> users = {});
  quint16 httpPort() const { return _httpPort; }
  QString errorString() const { return _error; }
  int clientCount() const { return _clients; }
  // The caps in force: the given ones, cut to what the descriptor limit allows.
  Limits limits() const { return _limits; }

 private:
  class Connection;
  class Client;
  class HttpClient;
  // A listening socket on address and port: its descriptor, or -1 with the reason in _error.
  int openListener(const QHostAddress& address, quint16 port, quint16& bound);
  // The caps in force for the descriptor limit now.
  void fitLimits();
  void onAcceptable(bool http);
  void pauseAccepting(const std::string& why);
  void refuse(int fd, const std::string& address, const std::string& why);
  // Closes the page stream resting longest, if one rests: its reader opens it again with its
  // next page. False when every client is busy.
  bool makeRoom();
  void countIn(const std::string& address);
  void countOut(const std::string& address);

  std::filesystem::path _root;
  Log _log;
  Limits _wanted, _limits;
  int _listenFd = -1;
  quint16 _port = 0;
  QString _error;
  std::unique_ptr<QSocketNotifier> _acceptable;
  int _httpFd = -1;
  quint16 _httpPort = 0;
  std::unique_ptr<QSocketNotifier> _httpAcceptable;
  std::shared_ptr<const http::Catalog> _catalog;
  QTimer _acceptRetry;
  int _clients = 0;
  std::map<std::string, int> _perAddress;
  // Refusals are said once a second at most, with their count.
  std::chrono::steady_clock::time_point _lastRefusalLog{}, _lastPauseLog{};
  int _refusedSinceLog = 0, _pausedSinceLog = 0;
};

}  // namespace paxu::server
