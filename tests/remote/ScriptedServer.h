#pragma once
// A loopback server that plays a script: each step waits until the client has sent a given
// number of bytes in all, then sends its bytes (and may close). Every connection replays the
// script from the start; what each connection received is kept.
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace paxu::remotetest {

using Bytes = std::vector<std::uint8_t>;

struct Step {
  std::size_t after = 0;  // the client's bytes received before this step, in all
  Bytes send;
  bool close = false;
  bool reset = false;  // abort the connection instead of closing it
};

inline Bytes be32(std::uint32_t v) {
  return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Step> script) : _script(std::move(script)) {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = _server.nextPendingConnection()) {
        auto c = std::make_shared<Conn>();
        c->socket = s;
        _conns.push_back(c);
        QObject::connect(s, &QTcpSocket::readyRead, [this, c] {
          const QByteArray b = c->socket->readAll();
          c->received.insert(c->received.end(), b.begin(), b.end());
          play(*c);
        });
        play(*c);
      }
    });
  }
  int port() const { return _server.serverPort(); }
  std::size_t connections() const { return _conns.size(); }
  const Bytes& received(std::size_t conn = 0) const { return _conns.at(conn)->received; }
  // What the connections received that got at least n bytes, in connection order.
  std::vector<Bytes> receivedAtLeast(std::size_t n) const {
    std::vector<Bytes> out;
    for (const auto& c : _conns)
      if (c->received.size() >= n) out.push_back(c->received);
    return out;
  }
  std::size_t stepsPlayed(std::size_t conn = 0) const { return _conns.at(conn)->next; }
  // Sends bytes on a connection now, outside the script (a server that drips its answer).
  void send(std::size_t conn, const Bytes& bytes) {
    QTcpSocket* socket = _conns.at(conn)->socket;
    socket->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    socket->flush();
  }

 private:
  struct Conn {
    QTcpSocket* socket = nullptr;
    Bytes received;
    std::size_t next = 0;
  };
  void play(Conn& c) {
    while (c.next < _script.size() && c.received.size() >= _script[c.next].after) {
      const Step& s = _script[c.next++];
      if (!s.send.empty())
        c.socket->write(reinterpret_cast<const char*>(s.send.data()), qint64(s.send.size()));
      c.socket->flush();
      if (s.reset) {
        c.socket->abort();
        return;
      }
      if (s.close) {
        c.socket->disconnectFromHost();
        return;
      }
    }
  }
  QTcpServer _server;
  std::vector<Step> _script;
  std::vector<std::shared_ptr<Conn>> _conns;
};

}  // namespace paxu::remotetest
