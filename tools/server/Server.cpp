#include "Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>

#include "Connection.h"
#include "FolderBackend.h"
#include "HttpCatalog.h"
#include "HttpClient.h"
#include "ServedArchive.h"
#include "formats/RemoteProtocol.h"
#include "formats/RemoteServerSession.h"

namespace paxu::server {

namespace {

std::string errnoText(int e) { return std::strerror(e); }

// "ADDR" of a peer (an IPv4 address mapped into IPv6 as plain IPv4), and its port.
std::string addressOf(const sockaddr_storage& sa, quint16& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (sa.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(sa);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (sa.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(sa);
    port = ntohs(in6.sin6_port);
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr))
      inet_ntop(AF_INET, &in6.sin6_addr.s6_addr[12], text, sizeof text);
    else
      inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

class Server::Client : public Connection {
 public:
  Client(Server& owner, int fd, std::string address, const std::string& peer)
      : Connection(owner, fd, std::move(address), peer, STREAM_IDLE_TIMEOUT_MS),
        _backend(owner._root),
        _session(_backend, challenge()) {
    connect(&_read, &QSocketNotifier::activated, this, [this] { onReadable(); });
    connect(&_write, &QSocketNotifier::activated, this, [this] { pump(); });
    queue(_session.greeting());
    pump();
  }

  std::string evictionNote() const override {
    return "closed: the stream rested longest and a new client needs the room";
  }

 private:
  static std::vector<std::uint8_t> challenge() {
    std::vector<std::uint8_t> c(remote::CHALLENGE_BYTES);
    for (auto& b : c) b = std::uint8_t(QRandomGenerator::system()->bounded(256));
    return c;
  }

  // While an answer goes out, a list is built or we close, the client's next bytes wait in
  // the system's buffer: a client only ever gets ahead of us by what the session holds.
  bool busy() const { return !_queue.empty() || _source || _listing || _closing; }

  void onReadable() {
    if (_finished) return;
    // Our side is closed; what still comes is read away until the client's close.
    if (drainAfterClose()) return;
    if (busy()) {
      _read.setEnabled(false);
      return;
    }
    std::uint8_t buf[16 * 1024];
    const std::size_t room =
        remote::RemoteServerSession::MAX_PENDING_BYTES + 1 - _session.pending();
    const ssize_t n = ::recv(_fd, buf, std::min(room, sizeof buf), 0);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      return finish("dropped: receiving failed: " + errnoText(errno));
    }
    if (n == 0) {
      // The client has closed its sending side: what it asked for still goes out.
      _eof = true;
      _read.setEnabled(false);
      return pump();
    }
    remote::RemoteServerSession::Output out;
    _session.feed(buf, std::size_t(n), out);
    absorb(out);
    pump();
  }

  void absorb(remote::RemoteServerSession::Output& out) {
    for (const std::string& line : out.log) log(line);
    queue(std::move(out.bytes));
    if (out.page.read) {
      // Read from the archive as the socket drains; EOT once it is all out.
      _source = Source{std::move(out.page.read), std::move(out.page.keep), 0, out.page.size};
      _sourceWhole = false;
    } else if (out.page.data || out.page.size) {
      queue(std::move(out.page));
      queue(std::vector<std::uint8_t>{remote::EOT});
    }
    if (out.listWanted) startList();
    if (out.sendWhole) startWhole(out.wholeSize);
    if (out.close) _closing = true;
  }

  // Sends what is queued as far as the socket takes it; refills from a whole archive; goes on
  // with requests the client sent ahead; then waits for the socket, the list or the client.
  void pump() {
    for (;;) {
      if (!drained()) return;
      if (_listing) return setWait(Wait::Working);
      if (_closing) return closeOurSide();
      if (_session.pending() > 0) {
        const std::size_t before = _session.pending();
        const auto phase = _session.phase();
        remote::RemoteServerSession::Output out;
        _session.resume(out);
        const bool moved = _session.pending() != before || _session.phase() != phase ||
                           !out.bytes.empty() || out.page.size || out.close;
        absorb(out);
        if (moved) continue;
      }
      break;
    }
    if (_eof) return finish({});  // nothing asked that is not answered; the client is done
    _read.setEnabled(true);
    setWait(_session.streaming() && _session.pagesAsked() > 0 ? Wait::Resting : Wait::Request);
  }

  void sourceEnded(bool ok) override {
    if (ok) return queue(std::vector<std::uint8_t>{remote::EOT});
    if (!_sourceWhole) {
      // A page cut short after its size went out: the broken stream makes the reader ask
      // again on a new one.
      return finish("dropped: page cut short: the archive changed while it was sent");
    }
    // The archive's payload ends without its EOT, so the client drops it.
    log("dropped: archive cut short while it was sent");
    queue(std::vector<std::uint8_t>{0});
    _closing = true;
  }

  void startWhole(std::uint64_t size) {
    const std::filesystem::path p = _backend.resolve(_session.parts());
    std::string error = "not found";
    std::shared_ptr<ArchiveFile> file;
    if (!p.empty()) file = ArchiveFile::open(p.string(), error);
    if (file && file->size() != size) error = "the archive changed since its size was sent";
    if (!file || file->size() != size) {
      // The client sees the close before the payload's end and drops what came.
      log("dropped: archive not sent: " + error);
      _closing = true;
      return;
    }
    _source = Source{[file](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
                       return file->read(pos, n, out) && file->unchanged();
                     },
                     file, 0, size};
    _sourceWhole = true;
  }

  // Folder listings are read and encoded on a worker: a huge folder holds up no other client.
  void startList() {
    _listing = true;
    auto job = _session.listJob();
    std::weak_ptr<int> alive = _alive;
    std::filesystem::path root = _owner._root;
    QThreadPool::globalInstance()->start([this, alive, root, job] {
      auto payload = std::make_shared<std::vector<std::uint8_t>>();
      std::string note, error;
      try {
        FolderBackend backend(root);
        remote::RemoteServerSession::buildList(backend, job, *payload, note, error);
      } catch (const std::exception& e) {
        error = e.what();
      }
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this, alive, payload, note, error] {
            if (alive.lock()) listDone(std::move(*payload), note, error);
          },
          Qt::QueuedConnection);
    });
  }

  void listDone(std::vector<std::uint8_t> payload, const std::string& note,
                const std::string& error) {
    if (_finished) return;
    _listing = false;
    if (!note.empty()) log(note);
    remote::RemoteServerSession::Output out;
    _session.listed(std::move(payload), error, out);
    absorb(out);
    pump();
  }

  std::string timedOut(Wait w) const override {
    if (w == Wait::Resting)
      return "dropped: stream idle for " + std::to_string(STREAM_IDLE_TIMEOUT_MS / 60000) + " min";
    return _session.streaming() && _session.pagesAsked() == 0
               ? "dropped: stream asked for no page in time"
               : "dropped: no request in time";
  }

  FolderBackend _backend;
  remote::RemoteServerSession _session;
  bool _sourceWhole = false, _listing = false;
};

Server::Server(std::filesystem::path root, Log log) : Server(std::move(root), std::move(log), {}) {}

Server::Server(std::filesystem::path root, Log log, Limits limits)
    : _root(std::filesystem::canonical(root)),
      _log(std::move(log)),
      _wanted(limits),
      _limits(limits) {
  _acceptRetry.setSingleShot(true);
  connect(&_acceptRetry, &QTimer::timeout, this, [this] {
    if (_acceptable) _acceptable->setEnabled(true);
    if (_httpAcceptable) _httpAcceptable->setEnabled(true);
  });
}

Server::~Server() {
  // Clients still connected go before the server: each counts itself out of it.
  const QObjectList children = this->children();
  for (QObject* c : children)
    if (auto* client = dynamic_cast<Connection*>(c)) delete client;
  _acceptable.reset();
  _httpAcceptable.reset();
  if (_listenFd >= 0) ::close(_listenFd);
  if (_httpFd >= 0) ::close(_httpFd);
}

int Server::openListener(const QHostAddress& address, quint16 port, quint16& bound) {
  sockaddr_storage sa{};
  socklen_t len = 0;
  const bool any = address == QHostAddress::Any;
  if (address.protocol() == QAbstractSocket::IPv4Protocol && !any) {
    auto& in = reinterpret_cast<sockaddr_in&>(sa);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(address.toIPv4Address());
    len = sizeof in;
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(sa);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    const Q_IPV6ADDR a = any ? Q_IPV6ADDR{} : address.toIPv6Address();
    std::memcpy(&in6.sin6_addr, &a, sizeof a);
    in6.sin6_scope_id = address.scopeId().toUInt();
    len = sizeof in6;
  }
  const int fd = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    _error = QString::fromStdString(errnoText(errno));
    return -1;
  }
  const int one = 1, zero = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (sa.ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    _error = QString::fromStdString(errnoText(errno));
    ::close(fd);
    return -1;
  }
  sockaddr_storage boundAddress{};
  socklen_t boundLen = sizeof boundAddress;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&boundAddress), &boundLen);
  addressOf(boundAddress, bound);
  return fd;
}

void Server::fitLimits() {
  // Two descriptors a client at most (its socket, its archive), the rest kept in reserve.
  rlimit nofile{};
  int allowed = _wanted.clients;
  if (::getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY)
    allowed = int(std::max<rlim_t>(1, (std::min<rlim_t>(nofile.rlim_cur, 1 << 24) -
                                       std::min<rlim_t>(nofile.rlim_cur, RESERVED_DESCRIPTORS)) /
                                          2));
  _limits.clients = std::max(1, std::min(_wanted.clients, allowed));
  // No one address takes more than a quarter of the room.
  _limits.perAddress = std::max(1, std::min(_wanted.perAddress, _limits.clients / 4));
}

bool Server::listen(const QHostAddress& address, quint16 port) {
  const int fd = openListener(address, port, _port);
  if (fd < 0) return false;
  _listenFd = fd;
  fitLimits();
  _acceptable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(_acceptable.get(), &QSocketNotifier::activated, this, [this] { onAcceptable(false); });
  return true;
}

bool Server::listenHttp(const QHostAddress& address, quint16 port,
                        std::shared_ptr<const http::Users> users) {
  const int fd = openListener(address, port, _httpPort);
  if (fd < 0) return false;
  _httpFd = fd;
  fitLimits();
  _catalog = std::make_shared<const http::Catalog>(_root, std::move(users));
  _httpAcceptable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(_httpAcceptable.get(), &QSocketNotifier::activated, this, [this] { onAcceptable(true); });
  return true;
}

void Server::onAcceptable(bool http) {
  // A burst at a time, so that a stream of connections leaves the loop time for the clients.
  for (int i = 0; i < 64; ++i) {
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    const int fd =
        ::accept4(http ? _httpFd : _listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
      // Out of descriptors or memory: the connection waits in the backlog until some are back.
      return pauseAccepting(errnoText(errno));
    }
    // Answers go out in pieces (a header, then the page as the client takes it): each piece
    // leaves at once rather than waiting for the client's acknowledgement of the last.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    quint16 peerPort = 0;
    const std::string address = addressOf(sa, peerPort);
    const auto from = _perAddress.find(address);
    if (from != _perAddress.end() && from->second >= _limits.perAddress) {
      refuse(fd, address, std::to_string(from->second) + " clients from this address, the limit");
      continue;
    }
    if (_clients >= _limits.clients && !makeRoom()) {
      refuse(fd, address, std::to_string(_clients) + " clients connected, the limit");
      continue;
    }
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    if (http)
      new HttpClient(*this, fd, address, host + ":" + std::to_string(peerPort));
    else
      new Client(*this, fd, address, host + ":" + std::to_string(peerPort));
  }
}

bool Server::makeRoom() {
  Connection* oldest = nullptr;
  std::chrono::steady_clock::time_point since{};
  for (QObject* o : children())
    if (auto* c = dynamic_cast<Connection*>(o))
      if (auto r = c->resting(); r && (!oldest || *r < since)) oldest = c, since = *r;
  if (!oldest) return false;
  oldest->finish(oldest->evictionNote());
  // Its descriptor goes with it now, not at the next turn of the loop.
  delete oldest;
  return true;
}

void Server::pauseAccepting(const std::string& why) {
  if (_acceptable) _acceptable->setEnabled(false);
  if (_httpAcceptable) _httpAcceptable->setEnabled(false);
  _acceptRetry.start(ACCEPT_RETRY_MS);
  const auto now = std::chrono::steady_clock::now();
  ++_pausedSinceLog;
  if (now - _lastPauseLog < std::chrono::seconds(1)) return;
  _log("accepting paused (" + why + ", " + std::to_string(_clients) + " clients connected)" +
       (_pausedSinceLog > 1 ? ", " + std::to_string(_pausedSinceLog) + " times since last said"
                            : std::string()));
  _lastPauseLog = now;
  _pausedSinceLog = 0;
}

void Server::refuse(int fd, const std::string& address, const std::string& why) {
  ::close(fd);
  const auto now = std::chrono::steady_clock::now();
  ++_refusedSinceLog;
  if (now - _lastRefusalLog < std::chrono::seconds(1)) return;
  _log(address + " refused: " + why +
       (_refusedSinceLog > 1
            ? " (" + std::to_string(_refusedSinceLog) + " connections refused since last said)"
            : std::string()));
  _lastRefusalLog = now;
  _refusedSinceLog = 0;
}

void Server::countIn(const std::string& address) {
  ++_clients;
  ++_perAddress[address];
}

void Server::countOut(const std::string& address) {
  --_clients;
  auto it = _perAddress.find(address);
  if (it != _perAddress.end() && --it->second <= 0) _perAddress.erase(it);
}

}  // namespace paxu::server
