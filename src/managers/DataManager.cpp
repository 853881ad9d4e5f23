/*
 * Keeps the reader's settings, history lists, bookmarks and catalogs in one JSON store. A Session
 * opens the store, and the last one to end closes it; access through store() throws StoreError
 * while it is closed. The update methods change the JSON data and then flush it. Parsed history
 * lists are cached under the store's version, so an edit must reach both the JSON and the cached
 * list. When another reader changed the same key, history lists are merged and other keys keep
 * this reader's value.
 */
#include "managers/DataManager.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "formats/KomaRefined.h"
#include "formats/RemoteProtocol.h"
#include "formats/ViewTransform.h"
#include "managers/EndOfComic.h"
#include "platform/Diagnostics.h"
#include "platform/SharedObject.h"

namespace paxu {

namespace {
constexpr const char* FILE_LIST = "fileList";
constexpr const char* FILE_LIST_LOCAL = "fileListLocal";
constexpr const char* FILE_LIST_NET = "fileListNet";
constexpr const char* TIMER_PERIOD = "timerPeriod";
constexpr const char* STORAGE = "storage";
constexpr const char* LEFT_TO_RIGHT = "leftToRight";
constexpr const char* DETECTOR = "detector";
constexpr const char* VIEW_MODE = "viewMode";
constexpr const char* SERVER_ADDRESS = "serverAddress";
constexpr const char* END_OF_COMIC = "endOfComic";
constexpr const char* BOOKMARKS = "bookmarks";
constexpr const char* CATALOGS = "catalogs";
constexpr const char* PINNED_CERTIFICATES = "pinnedCertificates";
constexpr const char* FIT_MODE = "fitMode";
constexpr const char* KEEP_ZOOM = "keepZoom";
constexpr const char* CROP_MARGINS = "cropMargins";

QJsonObject objectOf(const History& h) { return h.getJsonObject(); }

QJsonArray emptySlots() {
  QJsonArray list;
  for (int i = 0; i < DataManager::FILE_COUNT; ++i) list.append(objectOf(History(i)));
  return list;
}
// Two versions of one history list, each changed by its own reader since they parted: every
// comic keeps its newer record (by date; ours when both have the same date), most recent first,
// as long as the longer list was; empty slots fill what is left.
QJsonArray mergeRecordLists(const QJsonArray& ours, const QJsonArray& theirs) {
  struct Record {
    QJsonObject object;
    QDateTime date;
  };
  std::vector<Record> records;
  std::map<std::pair<QString, QString>, std::size_t> byComic;
  QJsonArray empty;
  for (const QJsonArray* list : {&ours, &theirs})
    for (const QJsonValue& v : *list) {
      const QJsonObject o = v.toObject();
      const QString path = o.value("filePath").toString();
      if (path.isEmpty()) {
        empty.append(o);
        continue;
      }
      const QDateTime date = QDateTime::fromString(o.value("date").toString(), Qt::ISODateWithMs);
      // The server is part of the key, so the same path on two servers stays two comics.
      const auto key = std::pair{o.value("server").toString(), path};
      // emplace leaves an existing entry alone and our list is walked first, so a later record
      // replaces the kept one only if its date is strictly newer, or valid where the kept date
      // isn't.
      auto [it, fresh] = byComic.emplace(key, records.size());
      if (fresh)
        records.push_back({o, date});
      else if (date.isValid() &&
               (!records[it->second].date.isValid() || date > records[it->second].date))
        records[it->second] = {o, date};
    }
  // Undated records sort behind the dated ones, and the stable sort keeps equal dates in the order
  // met, ours first. Two undated records must compare as equal for the ordering to be valid.
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return a.date.isValid() && (!b.date.isValid() || a.date > b.date);
  });
  // Merging can yield more comics than either list holds: 20 and 20 with 5 in common make 35, of
  // which the 20 most recent stay.
  const qsizetype length = std::max(ours.size(), theirs.size());
  QJsonArray out;
  for (std::size_t i = 0; i < records.size() && out.size() < length; ++i)
    out.append(records[i].object);
  for (qsizetype i = 0; i < empty.size() && out.size() < length; ++i) out.append(empty.at(i));
  return out;
}

// A key both readers changed: the history lists are merged record by record, anything else
// is this reader's.
QJsonValue resolveStoreKey(const QString& key, const QJsonValue& ours, const QJsonValue& theirs) {
  const bool list = key == FILE_LIST || key == FILE_LIST_LOCAL || key == FILE_LIST_NET;
  if (!list || !ours.isArray() || !theirs.isArray()) return ours;
  return mergeRecordLists(ours.toArray(), theirs.toArray());
}
}  // namespace

DataManager::DataManager(SingletonEnforcer) {
  SharedObject::setResolver(SAVE_DATA, resolveStoreKey);
}
DataManager::~DataManager() = default;

DataManager& DataManager::getInstance() {
  static DataManager instance{SingletonEnforcer{}};
  return instance;
}

const char* DataManager::listKey(const std::string& location) {
  if (location == "local") return FILE_LIST_LOCAL;
  if (location == "net") return FILE_LIST_NET;
  return FILE_LIST;
}

bool DataManager::isLocationList(const std::string& location) {
  return location == "local" || location == "net";
}

SharedObject& DataManager::store() {
  if (!_so) throw StoreError("the store is not open");
  return *_so;
}

namespace {
bool isRecordList(const QJsonValue& v) {
  if (!v.isArray()) return false;
  for (const QJsonValue& item : v.toArray())
    if (!item.isObject()) return false;
  return true;
}
}  // namespace

// Returns true when it replaced the list. A missing key is simply filled, but for a value of the
// wrong type the file is first copied aside, before the insert overwrites it. The parsed list of
// that key is dropped because it no longer matches.
bool DataManager::ensureList(const char* key) {
  const QJsonValue v = _so->data.value(key);
  if (isRecordList(v)) return false;
  if (!v.isUndefined()) keepAside(key);
  _so->data.insert(key, emptySlots());
  _parsed.lists.erase(key);
  return true;
}

void DataManager::keepAside(const char* key) {
  // Once per connect: the copy shows the file as it was before any part got its default.
  if (_keptAside) return;
  _keptAside = true;
  _so->keepCopyAsCorrupt(QString("%1 has the wrong type").arg(key));
}

// toInt() gives 0 for a missing key, a wrong type or a fraction as well as for a stored 0, so one
// test sends all of them to the fallback. Returns true when it wrote to the data.
bool DataManager::ensurePositive(const char* key, int fallback, int& cached) {
  const QJsonValue v = _so->data.value(key);
  if (!v.isUndefined() && !v.isDouble()) keepAside(key);
  cached = v.toInt();
  if (cached != 0) return false;
  cached = fallback;
  _so->data.insert(key, fallback);
  return true;
}

void DataManager::connect() {
  _so = SharedObject::getLocal(SAVE_DATA);
  _keptAside = false;
  bool changed = false;
  // The lists of a version already looked at are known to be lists of records.
  if (_so->version() == 0 || _so->version() != _checked)
    for (const char* key : {FILE_LIST, FILE_LIST_LOCAL, FILE_LIST_NET}) changed |= ensureList(key);
  changed |= ensurePositive(TIMER_PERIOD, DEFAULT_TIMER_PERIOD, _timerPeriod);
  changed |= ensurePositive(STORAGE, DEFAULT_STORAGE, _storage);
  _leftToRight = _so->data.value(LEFT_TO_RIGHT).toBool(false);
  _detector = _so->data.value(DETECTOR).toString().toStdString();
  if (!KomaRefined::isDetectorName(_detector)) {
    _detector = KomaRefined::EXACT;
    _so->data.insert(DETECTOR, QString(KomaRefined::EXACT));
    changed = true;
  }
  _endOfComic = _so->data.value(END_OF_COMIC).toString().toStdString();
  // Unlike an unknown detector, an unknown name here is replaced in memory only and doesn't cause
  // a write.
  if (!EndOfComic::named(_endOfComic)) _endOfComic = EndOfComic::WRAP;
  _viewMode = ViewMode::Single;
  viewModeNamed(_so->data.value(VIEW_MODE).toString().toStdString(), _viewMode);
  // Writes only if a default was filled in. The version is noted after the flush, which may change
  // it, so the next connect() can skip the list checks if the version is still the same.
  if (changed) flush();
  _checked = _so->version();
}

void DataManager::close() { _so.reset(); }

// Only the first session connects; nested ones share the open store. The count rises last because
// a constructor that throws gets no destructor call, so a failed connect must leave no session
// counted.
DataManager::Session::Session(DataManager& dm) : _dm(dm) {
  if (_dm._sessions == 0 || !_dm.connected()) {
    try {
      _dm.connect();
    } catch (...) {
      // connect() may fail after _so is set, so the half-prepared store is dropped before the
      // error goes on.
      _dm.close();
      throw;
    }
  }
  ++_dm._sessions;
}

DataManager::Session::~Session() {
  if (--_dm._sessions == 0) _dm.close();
}

// Runs fn inside a session and turns a std::exception, from opening the store or from fn, into a
// logged failure and false. Changes fn made before it threw aren't undone here.
bool DataManager::use(const std::string& what, const std::function<void(DataManager&)>& fn) {
  try {
    Session session(*this);
    fn(*this);
    return true;
  } catch (const std::exception& e) {
    Diagnostics::failure(what + ": " + e.what());
    return false;
  }
}

void DataManager::setSaveFailureListener(std::function<void(const std::string&)> listener) {
  if (!listener) {
    SharedObject::setFailureListener(nullptr);
    return;
  }
  SharedObject::setFailureListener([listener = std::move(listener)](const std::string& reason) {
    listener(std::string(SAVE_FAILED) + reason);
  });
}

void DataManager::waitForWrites() { SharedObject::waitForWrites(); }

void DataManager::clearSO() {
  if (_so) _so->clear();
}

// The cache is carried over only if it matched the store just before the write; editParsed() has
// already applied the edits, so only its version number moves on. Version 0 can't vouch for a
// cache, so the lists are then dropped and parsed again on demand.
void DataManager::flush() {
  SharedObject& so = store();
  const bool carried = _parsed.version != 0 && _parsed.version == so.version();
  so.flush();
  if (carried && so.version() != 0)
    _parsed.version = so.version();
  else
    _parsed = {};
}

// Callers of fileDataList() may still hold the old vector, so the edit goes into a copy that then
// takes its place. A key not parsed at the store's version has nothing to edit and is read from
// the JSON later.
void DataManager::editParsed(const char* key,
                             const std::function<void(std::vector<History>&)>& edit) {
  if (_parsed.version == 0 || _parsed.version != store().version()) return;
  auto it = _parsed.lists.find(key);
  if (it == _parsed.lists.end()) return;
  auto copy = std::make_shared<std::vector<History>>(*it->second);
  edit(*copy);
  it->second = std::move(copy);
}

History DataManager::getFileData(int index, const std::string& location) {
  QJsonArray list = store().data.value(listKey(location)).toArray();
  if (index < 0 || index >= list.size()) return History(index);
  return History::createByObject(list.at(index).toObject());
}

std::vector<History> DataManager::getFileDataList(const std::string& location) {
  return *fileDataList(location);
}

// Returns the cached list while its version equals the store's, else parses and caches it. A new
// version drops the lists of the other keys too, since they share one version number. At version 0
// the result isn't cached.
std::shared_ptr<const std::vector<History>> DataManager::fileDataList(const std::string& location) {
  SharedObject& so = store();
  const char* key = listKey(location);
  const std::uint64_t version = so.version();
  if (version != 0 && version == _parsed.version) {
    auto it = _parsed.lists.find(key);
    if (it != _parsed.lists.end()) return it->second;
  }
  auto out = std::make_shared<std::vector<History>>();
  const QJsonArray list = so.data.value(key).toArray();
  out->reserve(std::size_t(list.size()));
  for (const QJsonValue& v : list) out->push_back(History::createByObject(v.toObject()));
  if (version == 0) return out;
  if (version != _parsed.version) _parsed = {version, {}};
  _parsed.lists[key] = out;
  return out;
}

// Puts a record at the front after taking out the entry at removeIndex, which therefore counts
// positions before the prepend. An index outside the list removes nothing, and the list grows by
// one. The cached list gets the same two steps.
void DataManager::putFirst(const char* key, const History& record, int removeIndex) {
  QJsonArray list = store().data.value(key).toArray();
  const bool removes = removeIndex >= 0 && removeIndex < list.size();
  if (removes) list.removeAt(removeIndex);
  const QJsonObject first = objectOf(record);
  list.prepend(first);
  _so->data.insert(key, list);
  editParsed(key, [&](std::vector<History>& parsed) {
    if (removes && std::size_t(removeIndex) < parsed.size())
      parsed.erase(parsed.begin() + removeIndex);
    parsed.insert(parsed.begin(), History::createByObject(first));
  });
}

// Overwrites the front record in the location's own list, if it has one, and in the combined list,
// then writes both with one flush. The record should belong to the comic already in front, or that
// comic's entry is lost.
void DataManager::updateFileData(const History& record, const std::string& location) {
  auto overwriteFirst = [&](const char* key) {
    QJsonArray list = store().data.value(key).toArray();
    const QJsonObject first = objectOf(record);
    if (list.isEmpty())
      list.append(first);
    else
      list[0] = first;
    _so->data.insert(key, list);
    editParsed(key, [&](std::vector<History>& parsed) {
      if (parsed.empty())
        parsed.push_back(History::createByObject(first));
      else
        parsed[0] = History::createByObject(first);
    });
  };
  if (isLocationList(location)) overwriteFirst(listKey(location));
  overwriteFirst(FILE_LIST);
  flush();
}

void DataManager::insertFileData(const History& record, const std::string& location) {
  auto insert = [&](const char* key) {
    // Removing the last entry keeps the length: 20 records become 19, then 20 again. For an empty
    // list the index is -1, so nothing is removed.
    putFirst(key, record, int(store().data.value(key).toArray().size()) - 1);
  };
  if (isLocationList(location)) insert(listKey(location));
  insert(FILE_LIST);
  flush();
}

// Changes only the list the location selects, while the two methods above also write the combined
// one.
void DataManager::replaceFileData(const History& record, int index, const std::string& location) {
  putFirst(listKey(location), record, index);
  flush();
}

void DataManager::updateDetector(const std::string& name) {
  store().data.insert(DETECTOR, QString::fromStdString(name));
  flush();
}

std::vector<Bookmark> DataManager::getBookmarks() {
  std::vector<Bookmark> out;
  int unreadable = 0;
  for (const QJsonValue& v : store().data.value(BOOKMARKS).toArray()) {
    if (auto b = Bookmark::fromJson(v))
      out.push_back(std::move(*b));
    else
      ++unreadable;
  }
  if (unreadable > 0)
    Diagnostics::failure(std::to_string(unreadable) +
                         " stored bookmark(s) unreadable, passed over");
  return out;
}

void DataManager::addBookmark(const Bookmark& b) {
  QJsonArray list = store().data.value(BOOKMARKS).toArray();
  list.prepend(b.toJson());
  while (list.size() > MAX_BOOKMARKS) list.removeLast();
  _so->data.insert(BOOKMARKS, list);
  flush();
}

bool DataManager::removeBookmark(int index) {
  QJsonArray list = store().data.value(BOOKMARKS).toArray();
  // The index counts readable bookmarks only; the others stay where they are.
  for (qsizetype i = 0, k = 0; i < list.size(); ++i) {
    if (!Bookmark::fromJson(list.at(i))) continue;
    // With a readable, an unreadable and another readable entry, index 1 passes over the middle
    // one and removes position 2.
    if (k++ != index) continue;
    list.removeAt(i);
    _so->data.insert(BOOKMARKS, list);
    flush();
    return true;
  }
  return false;
}

void DataManager::updateEndOfComic(const std::string& name) {
  store().data.insert(END_OF_COMIC, QString::fromStdString(name));
  _endOfComic = name;
  flush();
}

void DataManager::updateViewMode(ViewMode mode) {
  store().data.insert(VIEW_MODE, QString(viewModeName(mode)));
  flush();
}

void DataManager::updateTimerPeriod(int periodMs) {
  store().data.insert(TIMER_PERIOD, periodMs);
  flush();
}

void DataManager::updateLeftToRight(bool leftToRight) {
  store().data.insert(LEFT_TO_RIGHT, leftToRight);
  _leftToRight = leftToRight;
  flush();
}

// Checked at each read, so an unknown stored name gives Whole without being overwritten.
std::string DataManager::getFitMode() {
  const std::string stored = store().data.value(FIT_MODE).toString().toStdString();
  return ViewTransform::fitModeNamed(stored) ? stored : ViewTransform::name(FitMode::Whole);
}

void DataManager::updateFitMode(const std::string& name) {
  store().data.insert(FIT_MODE, QString::fromStdString(name));
  flush();
}

bool DataManager::getKeepZoom() { return store().data.value(KEEP_ZOOM).toBool(false); }

void DataManager::updateKeepZoom(bool keep) {
  store().data.insert(KEEP_ZOOM, keep);
  flush();
}

bool DataManager::getCropMargins() { return store().data.value(CROP_MARGINS).toBool(false); }

void DataManager::updateCropMargins(bool crop) {
  store().data.insert(CROP_MARGINS, crop);
  flush();
}

std::string DataManager::serverAddress() {
  const std::string stored = store().data.value(SERVER_ADDRESS).toString().toStdString();
  std::string host;
  std::uint16_t port = 0;
  return remote::parseServerAddress(stored, host, port) ? stored : DEFAULT_SERVER;
}

// A refused address returns false before the store is touched, so the earlier one stays.
bool DataManager::setServerAddress(const std::string& address) {
  std::string host;
  std::uint16_t port = 0;
  if (!remote::parseServerAddress(address, host, port)) return false;
  store().data.insert(SERVER_ADDRESS, QString::fromStdString(address));
  flush();
  return true;
}

// toArray() gives an empty array for a missing or mistyped key, so connect() needs no default for
// it.
QJsonArray DataManager::catalogs() { return store().data.value(CATALOGS).toArray(); }

void DataManager::setCatalogs(const QJsonArray& catalogs) {
  store().data.insert(CATALOGS, catalogs);
  flush();
}

QJsonObject DataManager::pinnedCertificates() {
  return store().data.value(PINNED_CERTIFICATES).toObject();
}

// Replaces the whole object, so a caller adding one pin must pass the existing ones along.
void DataManager::setPinnedCertificates(const QJsonObject& pins) {
  store().data.insert(PINNED_CERTIFICATES, pins);
  flush();
}

}  // namespace paxu
