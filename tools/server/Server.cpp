/*
 * Accepts TCP connections and runs one Client for each, driven by the Qt event loop. Incoming
 * bytes go from onData() into the protocol session, whose output is written at once, queued as a
 * page or turned into a whole-file transfer. pump() moves queued data to the socket in bounded
 * steps and is called again whenever bytes have been written. finish() ends a client on a timeout,
 * a disconnect or an unreadable file.
 */
#include "Server.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <memory>

#include "FolderBackend.h"
#include "formats/RemoteProtocol.h"
#include "formats/RemoteServerSession.h"

namespace paxu::server {

class Server::Client : public QObject {
 public:
  Client(Server& owner, QTcpSocket* socket)
      : QObject(&owner),
        _owner(owner),
        _socket(socket),
        _backend(owner._root),
        _session(_backend, challenge()),
        _peer(socket->peerAddress().toString().toStdString() + ":" +
              std::to_string(socket->peerPort())) {
    // Takes the socket over from the QTcpServer, so that it is destroyed with this client.
    socket->setParent(this);
    // What a client sends is small; more than this waits in the system's buffer.
    socket->setReadBufferSize(64 * 1024);
    ++_owner._clients;
    _idle.setSingleShot(true);
    connect(&_idle, &QTimer::timeout, this, [this] { finish("dropped: no request in time"); });
    connect(socket, &QTcpSocket::readyRead, this, [this] { onData(); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { finish({}); });
    send(_session.greeting());
    restartIdle();
  }
  ~Client() override { --_owner._clients; }

 private:
  static std::vector<std::uint8_t> challenge() {
    std::vector<std::uint8_t> c(remote::CHALLENGE_BYTES);
    for (auto& b : c) b = std::uint8_t(QRandomGenerator::system()->bounded(256));
    return c;
  }

  void restartIdle() {
    // Called after feed(), so the limit matches the state the session has just reached.
    _idle.start(_session.streaming() ? STREAM_IDLE_TIMEOUT_MS : HANDSHAKE_TIMEOUT_MS);
  }

  void send(const std::vector<std::uint8_t>& b) {
    if (!b.empty()) _socket->write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
  }

  void onData() {
    // A client that asks for pages faster than it takes them waits for its own bytes.
    if (_closing || _pages.size() >= MAX_QUEUED_PAGES) return;
    const QByteArray in = _socket->readAll();
    remote::RemoteServerSession::Output out;
    _session.feed(reinterpret_cast<const std::uint8_t*>(in.data()), std::size_t(in.size()), out);
    for (const std::string& line : out.log) log(line);
    send(out.bytes);
    restartIdle();
    // A page of zero bytes with a non-null pointer is still queued; pump() then sends just its
    // EOT.
    if (out.page.data || out.page.size) _pages.push_back({std::move(out.page), 0});
    if (out.sendWhole) startWhole();
    if (out.close) _closing = true;
    pump();
  }

  void startWhole() {
    const auto& parts = _session.parts();
    _file = std::make_unique<QFile>(QString::fromStdString(_backend.resolve(parts).string()));
    if (!_file->open(QIODevice::ReadOnly)) {
      log("dropped: archive not readable");
      _file.reset();
      return finish({});
    }
  }

  // Sends what is queued as the socket drains, a window at a time: pages out of the shared
  // archive mapping, then EOT; a whole archive in pieces, then EOT, then the close.
  void pump() {
    // The window is checked before each write, so the socket's buffer can pass it by up to one
    // chunk. A page of 600 KiB goes out as 256, 256 and 88 KiB.
    while (!_pages.empty() && _socket->bytesToWrite() < SEND_WINDOW_BYTES) {
      Pending& p = _pages.front();
      const std::size_t n = std::min<std::size_t>(CHUNK_BYTES, p.page.size - p.sent);
      if (n > 0) _socket->write(reinterpret_cast<const char*>(p.page.data + p.sent), qint64(n));
      p.sent += n;
      if (p.sent == p.page.size) {
        send({remote::EOT});
        _pages.pop_front();
        // Requests left unread while the queue was full raise no new readyRead, so reading is
        // resumed here. The zero timer defers it, because onData() itself calls pump().
        if (_socket->bytesAvailable() > 0) QTimer::singleShot(0, this, [this] { onData(); });
      }
    }
    // An open connection stops here and waits for more requests; a closing one goes on only when
    // its pages are out.
    if (!_closing || !_pages.empty()) return;
    while (_file && _socket->bytesToWrite() < SEND_WINDOW_BYTES) {
      const QByteArray chunk = _file->read(CHUNK_BYTES);
      if (chunk.isEmpty()) {
        _file.reset();
        send({remote::EOT});
        break;
      }
      _socket->write(chunk);
    }
    // The close follows once every byte has gone; "disconnected" then ends the client.
    if (!_file && _socket->bytesToWrite() == 0) _socket->disconnectFromHost();
  }

  void finish(const std::string& why) {
    // abort() can emit disconnected, whose handler calls finish() again, so the flag is set before
    // it. deleteLater() keeps the object alive for callers such as startWhole(), which return into
    // onData().
    if (_finished) return;
    if (!why.empty()) log(why);
    _finished = true;
    _idle.stop();
    _socket->abort();
    deleteLater();
  }

  void log(const std::string& line) { _owner._log(_peer + " " + line); }

  Server& _owner;
  QTcpSocket* _socket;
  // Declared before _session, which is constructed from it.
  FolderBackend _backend;
  remote::RemoteServerSession _session;
  std::string _peer;
  QTimer _idle;
  std::unique_ptr<QFile> _file;
  struct Pending {
    remote::PageBytes page;
    std::size_t sent;
  };
  std::deque<Pending> _pages;
  static constexpr std::size_t CHUNK_BYTES = 256 * 1024;
  static constexpr std::size_t MAX_QUEUED_PAGES = 2;
  bool _closing = false;
  bool _finished = false;
};

Server::Server(std::filesystem::path root, Log log) : _root(std::move(root)), _log(std::move(log)) {
  connect(&_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

Server::~Server() {
  // Clients still connected go before the server: each counts itself out of it.
  const QObjectList children = this->children();
  // Walks a copy of the list, because deleting a client removes it from the server's children.
  for (QObject* c : children)
    if (auto* client = dynamic_cast<Client*>(c)) delete client;
}

bool Server::listen(const QHostAddress& address, quint16 port) {
  return _server.listen(address, port);
}

// One newConnection signal may cover several waiting sockets, hence the loop. Each Client is a
// child of the server and deletes itself through finish().
void Server::accept() {
  while (QTcpSocket* s = _server.nextPendingConnection()) new Client(*this, s);
}

}  // namespace paxu::server
