/*
 * Moves answers out to the client's socket, with one timer serving the different waits. drained()
 * alternates between sendQueued(), which empties _queue into the socket, and fillFromSource(),
 * which tops it up from _source; _queued must match the unsent bytes, since it bounds the refill.
 * setWait() picks the timeout, and onTimeout() ends the connection through finish(). The object
 * then lives on until the event loop deletes it, so drained() checks _finished in each round.
 */
#include "Connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace paxu::server {

Server::Connection::Connection(Server& owner, int fd, std::string address, std::string peer,
                               int restingMs)
    : QObject(&owner),
      _owner(owner),
      _fd(fd),
      _address(std::move(address)),
      _peer(std::move(peer)),
      _read(fd, QSocketNotifier::Read),
      _write(fd, QSocketNotifier::Write),
      _restingMs(restingMs) {
  _owner.countIn(_address);
  // A socket can nearly always take bytes, so this notifier would fire endlessly if left on with
  // nothing to send; drained() turns it on when the socket is full.
  _write.setEnabled(false);
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, [this] { onTimeout(); });
}

Server::Connection::~Connection() {
  // The notifiers are members and outlive this body, so they stop watching before the descriptor
  // is closed and its number can be reused.
  _read.setEnabled(false);
  _write.setEnabled(false);
  ::close(_fd);
  _owner.countOut(_address);
}

std::optional<std::chrono::steady_clock::time_point> Server::Connection::resting() const {
  if (_finished || _wait != Wait::Resting) return std::nullopt;
  return _restingSince;
}

void Server::Connection::finish(const std::string& why) {
  if (_finished) return;
  if (!why.empty()) log(why);
  _finished = true;
  _timer.stop();
  _read.setEnabled(false);
  _write.setEnabled(false);
  _alive.reset();
  // Deletion waits for the event loop because finish() is also called from within this object's
  // own methods, such as sendQueued().
  deleteLater();
}

void Server::Connection::log(const std::string& line) const { _owner._log(_peer + " " + line); }

void Server::Connection::queue(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  _queued += bytes.size();
  _queue.push_back({std::move(bytes), {}, 0});
}

// The page must have its bytes in memory: with a null data pointer the Chunk would count as size 0
// while _queued had grown by page.size.
void Server::Connection::queue(remote::PageBytes page) {
  if (!page.size) return;
  _queued += page.size;
  _queue.push_back({{}, std::move(page), 0});
}

bool Server::Connection::sendQueued() {
  bool progress = false;
  while (!_queue.empty()) {
    Chunk& c = _queue.front();
    const ssize_t n =
        ::send(_fd, c.data() + c.sent, c.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      finish("dropped: sending failed: " + std::string(std::strerror(errno)));
      return false;
    }
    progress = true;
    c.sent += std::size_t(n);
    _queued -= std::size_t(n);
    if (c.sent == c.size()) _queue.pop_front();
  }
  // A transfer is timed by its progress: every byte taken restarts the clock.
  if (progress && _wait == Wait::Sending) _timer.start(SEND_STALL_TIMEOUT_MS);
  return true;
}

bool Server::Connection::drained() {
  for (;;) {
    if (_finished || !sendQueued()) return false;
    if (!_queue.empty()) {
      _write.setEnabled(true);
      // Entering this wait starts the stall timer; while it lasts setWait() does nothing, so a
      // call that sent no bytes gives the client no extra time.
      setWait(Wait::Sending);
      return false;
    }
    _write.setEnabled(false);
    if (!_source) return true;
    fillFromSource();
  }
}

void Server::Connection::fillFromSource() {
  while (_source && _queued < SEND_WINDOW_BYTES) {
    Source& s = *_source;
    if (s.at == s.end) {
      // The reset comes first, so a source set by sourceEnded() would not be wiped; s dangles from
      // here on.
      _source.reset();
      return sourceEnded(true);
    }
    // With 600 KiB left, the pieces are 262144, 262144 and 90112 bytes, as far as the window
    // allows.
    std::vector<std::uint8_t> chunk(std::size_t(std::min<std::uint64_t>(s.end - s.at, CHUNK_BYTES)));
    if (!s.read(s.at, chunk.size(), chunk.data())) {
      _source.reset();
      return sourceEnded(false);
    }
    s.at += chunk.size();
    queue(std::move(chunk));
  }
}

void Server::Connection::closeOurSide() {
  if (!_shutdown) {
    _shutdown = true;
    ::shutdown(_fd, SHUT_WR);
    _read.setEnabled(true);
  }
  setWait(Wait::Closing);
}

bool Server::Connection::drainAfterClose() {
  if (!_shutdown) return false;
  std::uint8_t buf[16 * 1024];
  const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
  // Zero is the client's close; EAGAIN and EINTR only mean that nothing was read this time.
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) finish({});
  return true;
}

void Server::Connection::setWait(Wait w) {
  if (w == _wait) return;
  _wait = w;
  if (w == Wait::Resting) _restingSince = std::chrono::steady_clock::now();
  switch (w) {
    case Wait::Request:
      return _timer.start(_owner._limits.handshakeTimeoutMs);
    case Wait::Sending:
      return _timer.start(SEND_STALL_TIMEOUT_MS);
    case Wait::Resting:
      return _timer.start(_restingMs);
    case Wait::Closing:
      return _timer.start(LINGER_MS);
    case Wait::Working:
    case Wait::None:
      return _timer.stop();
  }
}

void Server::Connection::onTimeout() {
  switch (_wait) {
    case Wait::Request:
    case Wait::Resting:
      return finish(timedOut(_wait));
    case Wait::Sending:
      return finish("dropped: client took no bytes for " +
                    std::to_string(SEND_STALL_TIMEOUT_MS / 1000) + " s");
    case Wait::Closing:
    case Wait::Working:
    case Wait::None:
      return finish({});
  }
}

}  // namespace paxu::server
