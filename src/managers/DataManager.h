#pragma once
// The keeper of the persistent store "saveData": three history lists of 20 records (combined,
// "local", "net"), the panel-animation timer period and the storage value. The program uses it
// through use(): the store is open for the work given and closed after it, and a store that
// cannot be read is said and answered by the caller's fallback, never erased.
#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/PageLayout.h"
#include "managers/Bookmark.h"
#include "managers/History.h"

namespace paxu {

class SharedObject;

class DataManager {
  class SingletonEnforcer {};

 public:
  static constexpr const char* SAVE_DATA = "saveData";
  static constexpr int FILE_COUNT = 20;
  static constexpr int DEFAULT_TIMER_PERIOD = 900;
  static constexpr int DEFAULT_STORAGE = 1;
  // What the reader is told when a write did not reach the disk, before the reason.
  static constexpr const char* SAVE_FAILED = "could not save your place: ";

  explicit DataManager(SingletonEnforcer);
  ~DataManager();
  static DataManager& getInstance();

  // One piece of work on the open store: fn runs between connect() and close(), and the store
  // is closed after it whatever happens. A store that cannot be opened or read (or any other
  // failure fn throws) is told as the diagnostic line "WHAT: reason" and answers false; the
  // store is left as it was (a damaged file has been kept aside by the read already). A use
  // inside another shares the outer one's open store.
  bool use(const std::string& what, const std::function<void(DataManager&)>& fn);
  // The same bracket for code that wants the failure itself: opens on construction (throws
  // StoreError), closes when it goes.
  class Session {
   public:
    explicit Session(DataManager& dm);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

   private:
    DataManager& _dm;
  };

  // Opens the store and reads it; absent values get their defaults, written at once.
  // Throws StoreError when the store cannot be read or written.
  void connect();
  // Drops the store handle and the lists; the timer period stays. Nothing is written.
  void close();
  // Erases every key of the open store.
  void clearSO();
  bool connected() const { return _so != nullptr; }
  // Writes reach the disk on a worker; a failed one is told here, on the event thread, once for
  // a run of failures, as one line ("could not save your place: disk full").
  static void setSaveFailureListener(std::function<void(const std::string& line)> listener);
  // Blocks until every write made so far has reached the disk or failed (the exit sequence).
  static void waitForWrites();

  // location: "local", "net", or anything else for the combined list. Throw StoreError when
  // no store is open.
  History getFileData(int index, const std::string& location = "");
  std::vector<History> getFileDataList(const std::string& location = "");
  // The same list, shared: parsed once for each version of the store and kept while the store
  // stays as it was (edits made here carried into it), so a turn does not parse it again.
  std::shared_ptr<const std::vector<History>> fileDataList(const std::string& location = "");
  void updateFileData(const History& record, const std::string& location = "");
  void insertFileData(const History& record, const std::string& location = "");
  void replaceFileData(const History& record, int index, const std::string& location = "");

  // Stored at once; getTimerPeriod() shows it only after the next connect().
  void updateTimerPeriod(int periodMs);
  int getTimerPeriod() const { return _timerPeriod; }
  // The reading direction of the arrow keys: false (absent) reads right to left. Stored at
  // once; read by connect().
  void updateLeftToRight(bool leftToRight);
  bool getLeftToRight() const { return _leftToRight; }
  int storage() const { return _storage; }

  // The panel detector, "exact" (the default) or "refined"; an unknown stored name reads as
  // the default. Stored at once; getDetector() shows it only after the next connect().
  void updateDetector(const std::string& name);
  const std::string& getDetector() const { return _detector; }
  // The bookmarks, most recent first; entries that are no bookmarks are passed over (and kept
  // in the store as they are). A store without the list has none. Throw StoreError when no
  // store is open.
  static constexpr int MAX_BOOKMARKS = 500;
  std::vector<Bookmark> getBookmarks();
  // Puts a bookmark first (the oldest goes beyond MAX_BOOKMARKS); stored at once.
  void addBookmark(const Bookmark& b);
  // Removes the bookmark at `index` of getBookmarks(); false when there is none there.
  bool removeBookmark(int index);
  // What a turn past the last page does, an EndOfComic name; "wrap" when absent or unknown.
  // Stored at once; read by connect().
  void updateEndOfComic(const std::string& name);
  const std::string& getEndOfComic() const { return _endOfComic; }
  // The page mode's view, "single" (the default, also for an unknown stored name) or
  // "spread". Stored at once; getViewMode() shows it only after the next connect().
  void updateViewMode(ViewMode mode);
  ViewMode getViewMode() const { return _viewMode; }
  // How a page is laid into the view: the fit mode ("whole", the default, "width", "height",
  // "original"), whether a zoom is kept from page to page, and whether plain margins are
  // cropped. Read from the open store (an unknown fit reads as "whole"); stored at once.
  std::string getFitMode();
  void updateFitMode(const std::string& name);
  bool getKeepZoom();
  void updateKeepZoom(bool keep);
  bool getCropMargins();
  void updateCropMargins(bool crop);
  // The remote library's server, "HOST:PORT" as the reader typed it; DEFAULT_SERVER until one
  // is set, and also when the stored value is not an address. Throw StoreError when no store is
  // open; setServerAddress refuses (false) a text that is not an address.
  static constexpr const char* DEFAULT_SERVER = "127.0.0.1:2900";
  std::string serverAddress();
  bool setServerAddress(const std::string& address);

  // The catalogs as the reader added them ({"title", "url", "user"}; never a password), and the
  // certificates the reader trusted ({"HOST:PORT": "SHA-256"}). Throw StoreError when no store
  // is open.
  QJsonArray catalogs();
  void setCatalogs(const QJsonArray& catalogs);
  QJsonObject pinnedCertificates();
  void setPinnedCertificates(const QJsonObject& pins);

 private:
  static const char* listKey(const std::string& location);
  static bool isLocationList(const std::string& location);
  SharedObject& store();
  bool ensureList(const char* key);
  bool ensurePositive(const char* key, int fallback, int& cached);
  void putFirst(const char* key, const History& record, int removeIndex);
  void flush();
  void keepAside(const char* key);
  // Applies an edit of a list to its parsed copy, when that copy is of the store as it is now.
  void editParsed(const char* key, const std::function<void(std::vector<History>&)>& edit);

  std::shared_ptr<SharedObject> _so;
  int _sessions = 0;  // sessions open now; the outermost one opened the store
  int _timerPeriod = 0;
  int _storage = 0;
  bool _leftToRight = false;
  std::string _detector = "exact";
  std::string _endOfComic = "wrap";
  ViewMode _viewMode = ViewMode::Single;
  bool _keptAside = false;
  // The lists parsed from the store of version `version` (0: none); `checked` is the version
  // whose lists connect() has found to be lists of records.
  struct Parsed {
    std::uint64_t version = 0;
    std::map<std::string, std::shared_ptr<const std::vector<History>>> lists;
  } _parsed;
  std::uint64_t _checked = 0;
};

}  // namespace paxu
