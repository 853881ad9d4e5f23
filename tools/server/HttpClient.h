#pragma once
// One connection of the catalog side: requests read one at a time (those sent ahead wait in
// order), each answered on a worker, the answer sent as the client takes it, the connection
// kept for the next request unless either side says otherwise.
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HttpCatalog.h"
#include "Server.h"

namespace paxu::server {

class Server::HttpClient : public QObject {
 public:
  // A connection may rest this long between requests.
  static constexpr int KEEP_ALIVE_MS = 60000;

  HttpClient(Server& owner, int fd, std::string address, std::string peer);
  ~HttpClient() override;

  // When this connection began resting between requests; nullopt unless it rests now.
  std::optional<std::chrono::steady_clock::time_point> resting() const;
  void finish(const std::string& why);

 private:
  enum class Wait { None, Request, Working, Sending, Resting, Closing };
  void onReadable();
  void pump();
  bool sendQueued();
  void fill();
  // Starts on the next request if one has come whole; false when none has.
  bool next();
  void answered(http::Response response, bool head, bool keepAlive);
  void queue(std::vector<std::uint8_t> bytes);
  void closeOurSide();
  void setWait(Wait w);
  void onTimeout();
  void log(const std::string& line);

  Server& _owner;
  int _fd;
  std::string _address, _peer;
  QSocketNotifier _read, _write;
  QTimer _timer;
  std::string _in;
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::size_t sent = 0;
  };
  std::deque<Chunk> _queue;
  std::size_t _queued = 0;
  // A body read from its file while it goes out.
  struct Source {
    std::function<bool(std::uint64_t, std::size_t, std::uint8_t*)> read;
    std::shared_ptr<const void> keep;
    std::uint64_t at = 0, end = 0;
  };
  std::optional<Source> _source;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);
  Wait _wait = Wait::None;
  std::chrono::steady_clock::time_point _restingSince{};
  int _answered = 0;
  bool _eof = false, _working = false, _closing = false, _shutdown = false, _finished = false;
};

}  // namespace paxu::server
