#include "HttpClient.h"

#include <sys/socket.h>

#include <QCoreApplication>
#include <QThreadPool>
#include <cerrno>
#include <cstring>

namespace paxu::server {

Server::HttpClient::HttpClient(Server& owner, int fd, std::string address, const std::string& peer)
    : Connection(owner, fd, std::move(address), peer + " http", KEEP_ALIVE_MS) {
  connect(&_read, &QSocketNotifier::activated, this, [this] { onReadable(); });
  connect(&_write, &QSocketNotifier::activated, this, [this] { pump(); });
  setWait(Wait::Request);
}

void Server::HttpClient::onReadable() {
  if (_finished || drainAfterClose()) return;
  // While an answer is made or goes out, what the client sends next waits in the system's
  // buffer; of requests sent ahead, no more than one header section's worth is held here.
  if (_working || !_queue.empty() || _source || _closing ||
      _in.size() > http::MAX_HEADER_BYTES) {
    _read.setEnabled(false);
    return;
  }
  char buf[16 * 1024];
  const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    return finish("dropped: receiving failed: " + std::string(std::strerror(errno)));
  }
  if (n == 0) {
    // The client has closed its sending side: what it asked for still goes out.
    _eof = true;
    _read.setEnabled(false);
    return pump();
  }
  _in.append(buf, std::size_t(n));
  if (_wait == Wait::Resting) setWait(Wait::Request);
  pump();
}

void Server::HttpClient::pump() {
  for (;;) {
    if (!drained()) return;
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

void Server::HttpClient::sourceEnded(bool ok) {
  // The body ends short of its length: the client sees the close and drops it.
  if (!ok) finish("dropped: answer cut short: the archive changed while it was sent");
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
    if (response.read)
      _source = Source{std::move(response.read), std::move(response.keep), response.from,
                       response.from + response.size};
    else
      queue(std::move(response.body));
  }
  if (!stays) _closing = true;
  pump();
}

std::string Server::HttpClient::timedOut(Wait w) const {
  if (w == Wait::Resting) return {};
  return _in.empty() ? "dropped: no request in time" : "dropped: request not whole in time";
}

}  // namespace paxu::server
