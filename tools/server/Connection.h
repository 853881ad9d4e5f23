#pragma once
// What every client connection of the server has, whichever side it came in on: its socket
// and notifiers, what it waits for with that wait's timeout, the bytes queued to it and sent
// as the socket takes them, a body read from a file piece by piece as it goes out, and its
// orderly close (our side first, then the client's awaited).
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Server.h"
#include "formats/RemoteServerSession.h"

namespace paxu::server {

class Server::Connection : public QObject {
 public:
  // restingMs: how long the connection may rest between requests.
  Connection(Server& owner, int fd, std::string address, std::string peer, int restingMs);
  ~Connection() override;

  // When this connection began resting between requests; nullopt unless it rests now.
  std::optional<std::chrono::steady_clock::time_point> resting() const;
  void finish(const std::string& why);
  // Said in the log when the connection is closed to make room for a new one.
  virtual std::string evictionNote() const = 0;

 protected:
  // What the client is waiting for, or we for it; each has its own timeout.
  enum class Wait { None, Request, Working, Sending, Resting, Closing };

  // A byte string owned here, or a page kept alive by its own holder.
  struct Chunk {
    std::vector<std::uint8_t> own;
    remote::PageBytes view;
    std::size_t sent = 0;
    const std::uint8_t* data() const { return view.data ? view.data : own.data(); }
    std::size_t size() const { return view.data ? view.size : own.size(); }
  };
  // Bytes read from a file while they go out: [at, end).
  struct Source {
    std::function<bool(std::uint64_t pos, std::size_t n, std::uint8_t* out)> read;
    std::shared_ptr<const void> keep;
    std::uint64_t at = 0, end = 0;
  };

  void queue(std::vector<std::uint8_t> bytes);
  void queue(remote::PageBytes page);
  // Sends what is queued as far as the socket takes it. False when the client is gone.
  bool sendQueued();
  // Sends what is queued and refills it from the source as the socket takes it: true once
  // everything is out, false when the client is gone or the socket is full (then the socket's
  // readiness calls again).
  bool drained();
  // Queues the next pieces of the source, up to the window. The source's end, or a read that
  // failed, is handed to sourceEnded().
  void fillFromSource();
  virtual void sourceEnded(bool ok) = 0;
  // Everything is out: our side closes, and the client's close is awaited (closing at once
  // with its bytes unread would reset the connection and could lose the answer's end).
  void closeOurSide();
  // After our side closed: reads away what still comes until the client's close. False
  // while our side is open.
  bool drainAfterClose();
  void setWait(Wait w);
  // The line said when a wait for a request or a resting one ends by its timeout; empty
  // closes without a word.
  virtual std::string timedOut(Wait w) const = 0;
  void log(const std::string& line) const;

  Server& _owner;
  int _fd;
  std::string _address, _peer;
  QSocketNotifier _read, _write;
  QTimer _timer;
  std::deque<Chunk> _queue;
  std::size_t _queued = 0;
  std::optional<Source> _source;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
  Wait _wait = Wait::None;
  bool _eof = false, _closing = false, _shutdown = false, _finished = false;

 private:
  void onTimeout();
  static constexpr std::size_t CHUNK_BYTES = 256 * 1024;
  int _restingMs;
  std::chrono::steady_clock::time_point _restingSince{};
};

}  // namespace paxu::server
