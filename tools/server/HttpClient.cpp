#include "HttpClient.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <cerrno>
#include <cstring>

namespace paxu::server {

namespace {
constexpr std::size_t CHUNK_BYTES = 256 * 1024;
}

Server::HttpClient::HttpClient(Server& owner, int fd, std::string address, std::string peer)
    : QObject(&owner),
      _owner(owner),
      _fd(fd),
      _address(std::move(address)),
      _peer(std::move(peer)),
      _read(fd, QSocketNotifier::Read),
      _write(fd, QSocketNotifier::Write) {
  _owner.countIn(_address);
  _write.setEnabled(false);
  connect(&_read, &QSocketNotifier::activated, this, [this] { onReadable(); });
  connect(&_write, &QSocketNotifier::activated, this, [this] { pump(); });
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, [this] { onTimeout(); });
  setWait(Wait::Request);
}

Server::HttpClient::~HttpClient() {
  _read.setEnabled(false);
  _write.setEnabled(false);
  ::close(_fd);
  _owner.countOut(_address);
}

std::optional<std::chrono::steady_clock::time_point> Server::HttpClient::resting() const {
  if (_finished || _wait != Wait::Resting) return std::nullopt;
  return _restingSince;
}

void Server::HttpClient::finish(const std::string& why) {
  if (_finished) return;
  if (!why.empty()) log(why);
  _finished = true;
  _timer.stop();
  _read.setEnabled(false);
  _write.setEnabled(false);
  _alive.reset();
  deleteLater();
}

void Server::HttpClient::log(const std::string& line) { _owner._log(_peer + " http " + line); }

void Server::HttpClient::onReadable() {
  if (_finished) return;
  char buf[16 * 1024];
  if (_shutdown) {
    const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) finish({});
    return;
  }
  // While an answer is made or goes out, what the client sends next waits in the system's
  // buffer; of requests sent ahead, no more than one header section's worth is held here.
  if (_working || !_queue.empty() || _source || _closing ||
      _in.size() > http::MAX_HEADER_BYTES) {
    _read.setEnabled(false);
    return;
  }
  const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    return finish("dropped: receiving failed: " + std::string(std::strerror(errno)));
  }
  if (n == 0) {
    _eof = true;
    _read.setEnabled(false);
    return pump();
  }
  _in.append(buf, std::size_t(n));
  if (_wait == Wait::Resting) setWait(Wait::Request);
  pump();
}

void Server::HttpClient::queue(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  _queued += bytes.size();
  _queue.push_back({std::move(bytes), 0});
}

void Server::HttpClient::pump() {
  for (;;) {
    if (_finished) return;
    if (!sendQueued()) return;
    if (!_queue.empty()) {
      _write.setEnabled(true);
      return setWait(Wait::Sending);
    }
    _write.setEnabled(false);
    if (_source) {
      fill();
      continue;
    }
    if (_working) {
      _read.setEnabled(false);
      return setWait(Wait::Working);
    }
    if (_closing) return closeOurSide();
    if (next()) continue;
    break;
  }
  // A request cut short by the client's close is not answered.
  if (_eof) return finish({});
  _read.setEnabled(true);
  setWait(_in.empty() && _answered > 0 ? Wait::Resting : Wait::Request);
}

bool Server::HttpClient::sendQueued() {
  bool progress = false;
  while (!_queue.empty()) {
    Chunk& c = _queue.front();
    const ssize_t n = ::send(_fd, c.bytes.data() + c.sent, c.bytes.size() - c.sent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      finish("dropped: sending failed: " + std::string(std::strerror(errno)));
      return false;
    }
    progress = true;
    c.sent += std::size_t(n);
    _queued -= std::size_t(n);
    if (c.sent == c.bytes.size()) _queue.pop_front();
  }
  if (progress && _wait == Wait::Sending) _timer.start(SEND_STALL_TIMEOUT_MS);
  return true;
}

void Server::HttpClient::fill() {
  while (_source && _queued < SEND_WINDOW_BYTES) {
    Source& s = *_source;
    if (s.at == s.end) {
      _source.reset();
      return;
    }
    std::vector<std::uint8_t> chunk(std::size_t(std::min<std::uint64_t>(s.end - s.at, CHUNK_BYTES)));
    if (!s.read(s.at, chunk.size(), chunk.data())) {
      // The body ends short of its length: the client sees the close and drops it.
      _source.reset();
      return finish("dropped: answer cut short: the archive changed while it was sent");
    }
    s.at += chunk.size();
    queue(std::move(chunk));
  }
}

bool Server::HttpClient::next() {
  if (_in.empty()) return false;
  http::Request request;
  std::size_t consumed = 0;
  int status = 0;
  std::string why;
  switch (http::parseRequest(_in, request, consumed, status, why)) {
    case http::Parse::NeedMore:
      return false;
    case http::Parse::Bad: {
      // What follows a bad request cannot be trusted to start a new one.
      log("refused: " + why);
      _in.clear();
      answered(http::error(status), false, false);
      return true;
    }
    case http::Parse::Done:
      break;
  }
  _in.erase(0, consumed);
  request.peer = _address;
  _working = true;
  std::weak_ptr<int> alive = _alive;
  std::shared_ptr<const http::Catalog> catalog = _owner._catalog;
  const bool head = request.method == "HEAD", keepAlive = request.keepAlive;
  // Each request is said in the log but a page's, which a reader asks for one after another.
  const bool pageAsked = request.path.rfind("/page/", 0) == 0 ||
                         request.path.rfind("/cover/", 0) == 0 ||
                         request.path.rfind("/thumbnail/", 0) == 0;
  const std::string what = request.method + " " + request.path +
                           (request.query.empty() ? "" : "?" + request.query);
  QThreadPool::globalInstance()->start([this, alive, catalog, request, head, keepAlive,
                                        pageAsked, what] {
    auto response = std::make_shared<http::Response>();
    try {
      *response = catalog->answer(request);
    } catch (const std::exception& e) {
      *response = http::error(500, std::string("failed: ") + e.what());
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, response, head, keepAlive, pageAsked, what] {
          if (!alive.lock()) return;
          if (!pageAsked || response->status >= 400)
            log(what + " " + std::to_string(response->status));
          answered(std::move(*response), head, keepAlive);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void Server::HttpClient::answered(http::Response response, bool head, bool keepAlive) {
  if (_finished) return;
  _working = false;
  ++_answered;
  if (!response.log.empty()) log(response.log);
  // A client that closed its sending side still gets the answers to all it sent.
  const bool stays = keepAlive && !response.close;
  queue(http::head(response, stays));
  if (!head) {
    if (response.read) {
      _source = Source{std::move(response.read), std::move(response.keep), response.from,
                       response.from + response.size};
    } else {
      queue(std::move(response.body));
    }
  }
  if (!stays) _closing = true;
  pump();
}

void Server::HttpClient::closeOurSide() {
  if (!_shutdown) {
    _shutdown = true;
    ::shutdown(_fd, SHUT_WR);
    _read.setEnabled(true);
  }
  setWait(Wait::Closing);
}

void Server::HttpClient::setWait(Wait w) {
  if (w == _wait) return;
  _wait = w;
  if (w == Wait::Resting) _restingSince = std::chrono::steady_clock::now();
  switch (w) {
    case Wait::Request:
      return _timer.start(_owner._limits.handshakeTimeoutMs);
    case Wait::Sending:
      return _timer.start(SEND_STALL_TIMEOUT_MS);
    case Wait::Resting:
      return _timer.start(KEEP_ALIVE_MS);
    case Wait::Closing:
      return _timer.start(LINGER_MS);
    case Wait::Working:
    case Wait::None:
      return _timer.stop();
  }
}

void Server::HttpClient::onTimeout() {
  switch (_wait) {
    case Wait::Request:
      return finish(_in.empty() ? "dropped: no request in time" : "dropped: request not whole in time");
    case Wait::Sending:
      return finish("dropped: client took no bytes for " +
                    std::to_string(SEND_STALL_TIMEOUT_MS / 1000) + " s");
    case Wait::Resting:
    case Wait::Closing:
    case Wait::Working:
    case Wait::None:
      return finish({});
  }
}

}  // namespace paxu::server
