#pragma once
// The reading history as the file manager keeps it: the remembered page of a path, each
// server's list, and the reader's place written to the store. A page move is written a little
// later, once the turning stops, from the event loop: turning pages never waits for the store,
// and a run of turns is one write. A read, an open and the exit write what waits first.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "managers/History.h"
#include "platform/Clock.h"

namespace paxu {

class DataManager;

// Where the reader is: what is open, from which history ("local", "net"), and its page.
struct ReadingPlace {
  std::string path, server;
  std::uint32_t fileSize = 0;
  std::int32_t page = 0;
  std::int32_t pages = 0;  // the page count, 0 when not known yet
  std::string name;        // the name to show, "" for the file's own
  int turns = 0;           // quarter turns of the whole comic
  std::vector<std::pair<std::int32_t, int>> pageTurns;  // and of pages on their own
  std::string view;                                     // "continuous", "single", or "" (not said)
  double offset = 0;  // read continuously: the share of the page above the view's top
};

class ReadingHistory {
 public:
  // A page move is written once no other has come for this long.
  static constexpr double WRITE_DELAY_MS = 250;

  explicit ReadingHistory(DataManager& store);
  ~ReadingHistory();
  ReadingHistory(const ReadingHistory&) = delete;
  ReadingHistory& operator=(const ReadingHistory&) = delete;

  // One server's list, read from the store after the write that waits; empty, and said, when
  // the store cannot be read.
  std::shared_ptr<const std::vector<History>> read(const std::string& server);
  // The page of the first record of `path` in the list of `server`; 0 when there is none.
  int rememberedPage(const std::string& server, const std::string& path);
  // The first record of `path` in the list of `server`, if there is one.
  std::optional<History> remembered(const std::string& server, const std::string& path);
  // The list read last (by read(), rememberedPage() or a write).
  const std::vector<History>& lastList() const { return *_lastList; }
  // Whether the last read found the store unreadable.
  bool lastReadFailed() const { return _readFailed; }

  // Puts `place` at the front of its server's list now: its record moves there, or a new one
  // is made. A place of the same file that waited is dropped, this one being newer; one of
  // another file is written first. Nothing is written for an empty path.
  void write(const ReadingPlace& place);
  // The same after delayMs without another; a newer place of the same file replaces the one
  // waiting, one of another file has that one written first.
  void writeSoon(const ReadingPlace& place, double delayMs = WRITE_DELAY_MS);
  // Writes the place that waits, if any.
  void flush();
  bool writePending() const { return _pending != nullptr; }

  static int find(const std::vector<History>& list, const std::string& path);

 private:
  DataManager& _store;
  std::shared_ptr<const std::vector<History>> _lastList;
  std::unique_ptr<ReadingPlace> _pending;
  bool _readFailed = false;
  Clock::TaskId _task = 0;
};

}  // namespace paxu
