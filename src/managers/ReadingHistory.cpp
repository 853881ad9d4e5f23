#include "managers/ReadingHistory.h"

#include "config/App.h"
#include "config/Settings.h"
#include "managers/DataManager.h"
#include "platform/DocumentStorage.h"

namespace paxu {

namespace {

constexpr char SEPARATOR = '/';

History recordOf(const ReadingPlace& place) {
  if (Settings::isDesktopBuild()) {
    const auto slash = place.path.find_last_of(SEPARATOR);
    const std::string name = slash == std::string::npos ? place.path : place.path.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? std::string() : place.path.substr(0, slash + 1);
    History h(0, place.path, place.server, folder, place.name.empty() ? name : place.name,
              std::int32_t(place.fileSize), place.page);
    h.setPages(place.pages);
    h.setTurns(place.turns);
    h.setPageTurns(place.pageTurns);
    h.setView(place.view);
    h.setOffset(place.offset);
    return h;
  }
  if (!App::doc) App::doc = std::make_shared<DocumentStorage>();
  DocumentStorage& doc = *App::doc;
  doc.setUri(place.path);
  History h(0, doc.uri(), place.server, doc.parentUri(),
            place.name.empty() ? doc.displayName() : place.name,
            std::int32_t(place.fileSize), place.page);
  h.setPages(place.pages);
  h.setTurns(place.turns);
  h.setPageTurns(place.pageTurns);
  h.setView(place.view);
  h.setOffset(place.offset);
  return h;
}

}  // namespace

ReadingHistory::ReadingHistory(DataManager& store)
    : _store(store), _lastList(std::make_shared<const std::vector<History>>()) {
  // The clock must outlive the write that may wait on it.
  Clock::instance();
}

ReadingHistory::~ReadingHistory() { Clock::instance().cancel(_task); }

int ReadingHistory::find(const std::vector<History>& list, const std::string& path) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].filePath() == path) return int(i);
  return -1;
}

std::shared_ptr<const std::vector<History>> ReadingHistory::read(const std::string& server) {
  flush();
  _readFailed = !_store.use("history not read",
                            [&](DataManager& store) { _lastList = store.fileDataList(server); });
  if (_readFailed) _lastList = std::make_shared<const std::vector<History>>();
  return _lastList;
}

std::optional<History> ReadingHistory::remembered(const std::string& server,
                                                  const std::string& path) {
  const auto list = read(server);
  const int i = find(*list, path);
  if (i < 0) return std::nullopt;
  return (*list)[std::size_t(i)];
}

int ReadingHistory::rememberedPage(const std::string& server, const std::string& path) {
  const auto list = read(server);
  const int i = find(*list, path);
  return i < 0 ? 0 : (*list)[std::size_t(i)].page();
}

void ReadingHistory::write(const ReadingPlace& place) {
  Clock::instance().cancel(_task);
  _task = 0;
  // A place of another file that waits is that file's last one: it goes first.
  if (std::unique_ptr<ReadingPlace> waiting = std::move(_pending);
      waiting && (waiting->path != place.path || waiting->server != place.server))
    write(*waiting);
  if (place.path.empty()) return;
  read(place.server);
  const History record = recordOf(place);
  _store.use("history not written", [&](DataManager& store) {
    // Another reader may have written the store since the list was read: the record is looked
    // for in the list as it is now, and its place there is the one replaced.
    const int index = find(*store.fileDataList(place.server), place.path);
    if (index >= 0)
      store.replaceFileData(record, index, place.server);
    else
      store.insertFileData(record, place.server);
  });
}

void ReadingHistory::writeSoon(const ReadingPlace& place, double delayMs) {
  // Another file's place that waits is that file's last one: it is not replaced, but written.
  if (_pending && (_pending->path != place.path || _pending->server != place.server)) flush();
  _pending = std::make_unique<ReadingPlace>(place);
  Clock& clock = Clock::instance();
  clock.cancel(_task);
  _task = clock.scheduleIn(delayMs, [this] {
    _task = 0;
    flush();
  });
}

void ReadingHistory::flush() {
  if (!_pending) return;
  const ReadingPlace place = *_pending;
  write(place);
}

}  // namespace paxu
