#pragma once
// A client of our server driven step by step over a plain socket, for what the reader's own
// controller never does: requests sent ahead, a closed sending side, a chosen source address,
// a slow reader. Waiting lets the event loop run, so it works against a server in this process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/RemoteProtocol.h"

namespace paxu::remotetest {

class RawClient {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // Connects to 127.0.0.1:port from the loopback address `from` (any of 127.0.0.0/8).
  explicit RawClient(quint16 port, const char* from = "127.0.0.1") {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    _ok = ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() {
    if (_fd >= 0) ::close(_fd);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return _ok; }
  // A small receive buffer makes a slow reader slow for the server too.
  void setReceiveBuffer(int bytes) {
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }

  bool send(const Bytes& b) {
    return ::send(_fd, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
  }
  bool sendInt(std::int32_t v) {
    Bytes b;
    remote::putInt32(b, v);
    return send(b);
  }
  static Bytes separator() { return {0, 1, '/'}; }
  void closeSending() { ::shutdown(_fd, SHUT_WR); }

  // Exactly n bytes, or what came before the close or the timeout.
  Bytes read(std::size_t n, int timeoutMs = 5000, std::size_t maxPiece = 1 << 20) {
    Bytes out;
    QElapsedTimer t;
    t.start();
    while (out.size() < n && t.elapsed() < timeoutMs) {
      std::uint8_t buf[64 * 1024];
      const ssize_t got =
          ::recv(_fd, buf, std::min({sizeof buf, n - out.size(), maxPiece}), MSG_DONTWAIT);
      if (got > 0) {
        out.insert(out.end(), buf, buf + got);
        continue;
      }
      if (got == 0) {
        _closed = true;
        break;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        _closed = true;
        break;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::usleep(200);
    }
    return out;
  }
  std::int64_t readInt(int timeoutMs = 5000) {
    const Bytes b = read(4, timeoutMs);
    return b.size() == 4 ? std::int64_t(remote::getUint32(b.data())) : -1;
  }
  // Whether the server closed the connection (seen by a read).
  bool closed(int timeoutMs = 5000) {
    read(1, timeoutMs);
    return _closed;
  }

  // Steps 1 to 5: version, challenge echoed, the server's name.
  bool handshake() {
    if (readInt() < 0 || !sendInt(1)) return false;
    const Bytes challenge = read(remote::CHALLENGE_BYTES);
    if (challenge.size() != remote::CHALLENGE_BYTES || !send(challenge)) return false;
    const Bytes len = read(2);
    return len.size() == 2 &&
           read(remote::getUint16(len.data())).size() == remote::getUint16(len.data());
  }
  // Opens a page stream of path: the page count, or -1.
  std::int64_t openStream(const std::string& path) {
    if (!handshake() || !send(remote::encodeRequest(remote::REQ_ZIPINFO, "/", path))) return -1;
    if (readInt() != remote::ZIPINFO || !send(separator())) return -1;
    const std::int64_t count = readInt();
    return readInt() < 0 ? -1 : count;
  }
  // Asks for one page and takes it: the payload, its final EOT included.
  Bytes page(std::int32_t index, int timeoutMs = 5000) {
    sendInt(index);
    const std::int64_t n = readInt(timeoutMs);
    if (n < 0 || !sendInt(remote::OK)) return {};
    return read(std::size_t(n), timeoutMs);
  }

 private:
  int _fd = -1;
  bool _ok = false;
  bool _closed = false;
};

}  // namespace paxu::remotetest
