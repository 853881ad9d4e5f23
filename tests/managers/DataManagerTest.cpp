#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <functional>
#include <map>

#include "formats/RemoteProtocol.h"
#include "managers/DataManager.h"
#include "platform/Diagnostics.h"
#include "platform/SharedObject.h"

namespace paxu {
namespace {

std::vector<std::string> paths(const std::vector<History>& list) {
  std::vector<std::string> out;
  for (const History& h : list) out.push_back(h.filePath());
  return out;
}

// The path doubles as the file name, and id and size are 0, so records in these tests differ only
// in path and page.
History record(const std::string& path, int page = 0) {
  return History(0, path, "local", "/d/", path, 0, page);
}

// The manager is a singleton, so what it holds in memory outlives a single test. The store path is
// worked out anew at each call and follows the current store directory.
struct DataManagerTest : ::testing::Test {
  DataManager& dm = DataManager::getInstance();
  QString storeFile() const { return QDir(SharedObject::directory()).filePath("saveData.json"); }
};

TEST_F(DataManagerTest, AFreshStoreHasTwentyEmptySlotsPerListAndTheDefaults) {
  // Before the first connect the period is 0. The default of 900 only appears once the store has
  // been read.
  EXPECT_EQ(dm.getTimerPeriod(), 0);
  dm.connect();
  // The empty location names the combined list.
  for (const char* location : {"", "local", "net"}) {
    std::vector<History> list = dm.getFileDataList(location);
    ASSERT_EQ(list.size(), 20u);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(list[std::size_t(i)].id(), i);
      EXPECT_EQ(list[std::size_t(i)].filePath(), "");
    }
  }
  EXPECT_EQ(dm.getFileData(0).directory(), "");
  EXPECT_EQ(dm.getTimerPeriod(), 900);
  EXPECT_EQ(dm.storage(), 1);
  dm.close();
  // Closing drops access to the lists, so a caller has to take its copy while connected.
  EXPECT_THROW(dm.getFileDataList(), StoreError);
  DataManager::waitForWrites();
  EXPECT_TRUE(QFile::exists(storeFile()));
}

TEST_F(DataManagerTest, TimerPeriodIsReadAtConnectAndZeroMeansTheDefault) {
  dm.connect();
  // The new value goes to the store, but the getter keeps answering with the one read at the last
  // connect. Connecting again without a close is enough to refresh it.
  dm.updateTimerPeriod(300);
  EXPECT_EQ(dm.getTimerPeriod(), 900);
  dm.connect();
  EXPECT_EQ(dm.getTimerPeriod(), 300);
  dm.updateTimerPeriod(0);
  dm.close();
  dm.connect();
  EXPECT_EQ(dm.getTimerPeriod(), 900);
}

TEST_F(DataManagerTest, HowTheListsMove) {
  dm.connect();
  // 21 insertions into 20 slots push out the oldest. Index i then holds f(21 - i), which puts f14
  // at index 7.
  for (int i = 1; i <= 21; ++i) dm.insertFileData(record("f" + std::to_string(i)), "local");
  dm.close();
  dm.connect();
  std::vector<std::string> local = paths(dm.getFileDataList("local"));
  ASSERT_EQ(local.size(), 20u);
  EXPECT_EQ(local.front(), "f21");
  EXPECT_EQ(local.back(), "f2");  // f1, the oldest, has left
  EXPECT_EQ(paths(dm.getFileDataList()), local);
  EXPECT_EQ(paths(dm.getFileDataList("net")), std::vector<std::string>(20, ""));

  // Reopening the file at index 7 moves it to the front of its list only.
  ASSERT_EQ(local[7], "f14");
  // Only the records in front of index 7 move: f21 to f15 shift down by one, and f13 stays at
  // index 8. The length does not change.
  dm.replaceFileData(record("f14", 33), 7, "local");
  std::vector<History> after = dm.getFileDataList("local");
  EXPECT_EQ(after[0].filePath(), "f14");
  EXPECT_EQ(after[0].page(), 33);
  EXPECT_EQ(after[1].filePath(), "f21");
  EXPECT_EQ(after[8].filePath(), "f13");
  EXPECT_EQ(after.size(), 20u);
  EXPECT_EQ(paths(dm.getFileDataList()), local);

  // An update overwrites slot 0 instead of inserting, in the named list and in the combined one.
  // In the combined list g takes the place of f21, and f20 stays at index 1.
  dm.updateFileData(record("g", 2), "net");
  EXPECT_EQ(dm.getFileData(0, "net").filePath(), "g");
  EXPECT_EQ(dm.getFileData(0).filePath(), "g");
  EXPECT_EQ(dm.getFileData(1).filePath(), "f20");
  EXPECT_EQ(dm.getFileDataList().size(), 20u);

  dm.clearSO();
  dm.connect();
  EXPECT_EQ(paths(dm.getFileDataList("local")), std::vector<std::string>(20, ""));
}

TEST_F(DataManagerTest, ACorruptStoreIsKeptAsideAndTheDefaultsWritten) {
  QDir().mkpath(SharedObject::directory());
  QFile f(storeFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The text stops in the middle of a record, so the file as a whole does not parse.
  f.write("{\"fileList\": [{\"filePath\": \"/a.zip\", \"page\"");
  f.close();
  dm.connect();
  EXPECT_EQ(dm.getFileDataList("local").size(), 20u);
  EXPECT_EQ(dm.getTimerPeriod(), 900);
  EXPECT_TRUE(QFile::exists(storeFile() + ".corrupt"));
  dm.close();
  DataManager::waitForWrites();
  // QFile::size() is 0 for a missing file too, so this also demands that the file exists.
  EXPECT_FALSE(QFile(storeFile()).size() == 0);  // the defaults were written
}

TEST_F(DataManagerTest, PartsOfTheWrongTypeAreKeptAsideAndGetTheirDefaults) {
  QDir().mkpath(SharedObject::directory());
  QFile f(storeFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Two parts are bad: fileList is an object instead of an array, and fileListNet holds a number
  // instead of a record. The local list and the timer period are sound and must survive.
  const QByteArray stored =
      "{\"fileList\": {\"0\": 1}, \"fileListLocal\": [{\"filePath\": \"/a.zip\", \"page\": 4}],"
      " \"fileListNet\": [3], \"timerPeriod\": 450}";
  f.write(stored);
  f.close();
  dm.connect();
  EXPECT_EQ(dm.getFileDataList("").size(), 20u);
  EXPECT_EQ(dm.getFileDataList("net").size(), 20u);
  EXPECT_EQ(dm.getFileData(0, "local").filePath(), "/a.zip");  // the sound parts stay
  EXPECT_EQ(dm.getTimerPeriod(), 450);
  dm.close();
  QFile kept(storeFile() + ".corrupt");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), stored);  // one copy, of the file as it was
  // Two bad parts still lead to one copy. A second copy would carry the suffix .1.
  EXPECT_FALSE(QFile::exists(storeFile() + ".corrupt.1"));
}

// What the lists read as: the file on disk, parsed afresh.
std::vector<std::pair<std::string, int>> onDisk(const QString& file, const char* key) {
  // Without the wait a pending write could leave the file older than what the manager already
  // shows.
  DataManager::waitForWrites();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  std::vector<std::pair<std::string, int>> out;
  for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).object().value(key).toArray())
    out.push_back({v["filePath"].toString().toStdString(), v["page"].toInt()});
  return out;
}

// Gives a list the same path and page pairs as onDisk, so the two can be compared directly.
std::vector<std::pair<std::string, int>> shown(const std::vector<History>& list) {
  std::vector<std::pair<std::string, int>> out;
  for (const History& h : list) out.push_back({h.filePath(), h.page()});
  return out;
}

// Another program (or a copy of this one) replaces the store file.
void replaceOnDisk(const QString& file, const QByteArray& bytes) {
  // A write still pending could otherwise land after the replacement and undo it.
  DataManager::waitForWrites();
  QFile f(file + ".new");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  // QFile::rename does not overwrite an existing file, so the old one has to go first.
  if (QFile::exists(file)) {
    ASSERT_TRUE(QFile::remove(file));
  }
  ASSERT_TRUE(QFile::rename(file + ".new", file));
}

// The lists a reader is handed are kept between connects, so every edit must leave them as a
// fresh read of the file would be, however long the lists, and a file changed on disk is read
// again.
TEST_F(DataManagerTest, ListsReadAsTheFileIsThroughEditsAndChangesOnDisk) {
  QDir().mkpath(SharedObject::directory());
  QJsonArray stored;
  for (int i = 0; i < 500; ++i) stored.append(record("v" + std::to_string(i), i).getJsonObject());
  QJsonObject root{{"fileList", stored}, {"fileListLocal", stored}};
  replaceOnDisk(storeFile(), QJsonDocument(root).toJson());

  // The twelve turns run replace, insert and update four times each, and every turn first compares
  // the list with the file the previous one left. Turn 11 is an update, which is why up11 stands
  // in front at the end.
  for (int turn = 0; turn < 12; ++turn) {
    dm.connect();
    ASSERT_EQ(shown(dm.getFileDataList("local")), onDisk(storeFile(), "fileListLocal"));
    switch (turn % 3) {
      case 0:
        dm.replaceFileData(record("v7", 100 + turn), 7 + turn, "local");
        break;
      case 1:
        dm.insertFileData(record("new" + std::to_string(turn)), "local");
        break;
      default:
        dm.updateFileData(record("up" + std::to_string(turn), turn), "local");
    }
    dm.updateTimerPeriod(450);  // a write of another part keeps the lists as they are
    dm.close();
  }
  dm.connect();
  auto local = dm.getFileDataList("local");
  EXPECT_EQ(shown(local), onDisk(storeFile(), "fileListLocal"));
  EXPECT_EQ(shown(dm.getFileDataList()), onDisk(storeFile(), "fileList"));
  EXPECT_EQ(local.size(), 500u) << "a long list stays long";
  EXPECT_EQ(local[0].filePath(), "up11");
  dm.close();

  // Changed on disk between two reads: the change is what is read.
  root["fileListLocal"] = QJsonArray{record("elsewhere", 5).getJsonObject()};
  // Only the local list in root was changed, and it now holds a single record. It is read as it
  // is, without being filled up to 20 slots.
  replaceOnDisk(storeFile(), QJsonDocument(root).toJson());
  dm.connect();
  EXPECT_EQ(shown(dm.getFileDataList("local")),
            (std::vector<std::pair<std::string, int>>{{"elsewhere", 5}}));
  // An insertion keeps the length of the list, so in a list of one the new record pushes out the
  // only other one.
  dm.insertFileData(record("mine", 1), "local");
  EXPECT_EQ(shown(dm.getFileDataList("local")),
            (std::vector<std::pair<std::string, int>>{{"mine", 1}}));
  dm.close();

  // Corrupted on disk: set aside, and the lists start again empty.
  replaceOnDisk(storeFile(), "{\"fileListLocal\": [");
  dm.connect();
  EXPECT_EQ(paths(dm.getFileDataList("local")), std::vector<std::string>(20, ""));
  EXPECT_TRUE(QFile::exists(storeFile() + ".corrupt"));
  dm.close();

  // A list of the wrong type put in place of a list already read gets its default too.
  root["fileListLocal"] = 3;
  replaceOnDisk(storeFile(), QJsonDocument(root).toJson());
  dm.connect();
  EXPECT_EQ(paths(dm.getFileDataList("local")), std::vector<std::string>(20, ""));
  dm.close();
}

// The panel detector: "exact" until changed, kept across connects, an unknown name read as
// the default and the default written back.
TEST_F(DataManagerTest, TheDetectorDefaultsToExactAndIsStored) {
  dm.connect();
  EXPECT_EQ(dm.getDetector(), "exact");
  dm.updateDetector("refined");
  // Like the timer period, the detector is read at connect and not refreshed by the update.
  EXPECT_EQ(dm.getDetector(), "exact") << "shown after the next connect";
  dm.close();
  dm.connect();
  EXPECT_EQ(dm.getDetector(), "refined");
  EXPECT_EQ(dm.getTimerPeriod(), 900) << "beside the speed, which stays";
  dm.updateDetector("clever");
  dm.close();
  dm.connect();
  EXPECT_EQ(dm.getDetector(), "exact");
  dm.close();
  dm.connect();
  EXPECT_EQ(dm.getDetector(), "exact");
  dm.close();
}

// What a turn past the last page does: "wrap" in a store without it, kept across connects, and
// a name that is no choice read as "wrap".
TEST_F(DataManagerTest, TheEndOfComicChoiceDefaultsToWrapAndIsStored) {
  dm.connect();
  EXPECT_EQ(dm.getEndOfComic(), "wrap");
  dm.updateEndOfComic("next");
  dm.close();
  dm.connect();
  EXPECT_EQ(dm.getEndOfComic(), "next");
  dm.updateEndOfComic("somewhere");
  dm.close();
  dm.connect();
  EXPECT_EQ(dm.getEndOfComic(), "wrap");
  dm.close();
}

// Bookmarks: none in a store that lacks the list; added first, listed, removed by their place in
// the list; an entry that is no bookmark is passed over, kept in the file, and never removed in
// place of a readable one.
TEST_F(DataManagerTest, BookmarksAreStoredListedAndRemoved) {
  // A store written by another reader: two bookmarks with damaged entries among them.
  QDir().mkpath(SharedObject::directory());
  QFile f(storeFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"timerPeriod": 900, "bookmarks": [
      {"filePath": "/b.cbz", "server": "local", "filename": "b.cbz", "page": 0,
       "date": "2026-12-01T10:00:00.000"},
      {"filePath": 7, "page": "two"},
      {"filePath": "/a.cbz", "filename": "a.cbz", "page": 3, "note": "the duel"},
      "junk"]})");
  f.close();
  dm.connect();
  std::vector<Bookmark> read = dm.getBookmarks();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].filePath, "/b.cbz");
  EXPECT_EQ(read[1].filePath, "/a.cbz");
  EXPECT_EQ(read[1].page, 3);
  EXPECT_EQ(read[1].note, "the duel");
  EXPECT_EQ(read[1].server, "local") << "an entry without its server is a local one";

  Bookmark c;
  c.filePath = "/c.cbz";
  c.page = 12;
  c.note = Bookmark::shortNote("  a   long\tnote " + std::string(300, 'x'));
  EXPECT_EQ(c.note.size(), std::size_t(Bookmark::MAX_NOTE));
  dm.addBookmark(c);
  EXPECT_TRUE(dm.removeBookmark(2));  // /a.cbz, past the damaged entry
  EXPECT_FALSE(dm.removeBookmark(2));
  dm.close();
  dm.connect();
  read = dm.getBookmarks();
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].filePath, "/c.cbz");
  EXPECT_EQ(read[0].page, 12);
  EXPECT_EQ(read[1].filePath, "/b.cbz");
  dm.close();
  DataManager::waitForWrites();
  QFile written(storeFile());
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).object()["bookmarks"].toArray().size(), 4)
      << "the unreadable entries stay as they were";
}

// A store without the list has no bookmarks.
TEST_F(DataManagerTest, AStoreWithoutBookmarksHasNone) {
  dm.connect();
  EXPECT_TRUE(dm.getBookmarks().empty());
  EXPECT_FALSE(dm.removeBookmark(0));
  dm.close();
}

TEST(History, ObjectFormRoundTripAndText) {
  QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 30));
  History h(0, "/c/a.cbz", "local", "/c/", "a.cbz", 1234, 7, when);
  QVariantMap o = h.getDataObject();
  // QVariantMap orders its keys, so this list is alphabetical whatever order the fields were set
  // in.
  EXPECT_EQ(o.keys(), (QStringList{"date", "directory", "filePath", "filename", "id", "page",
                                   "server", "size"}));
  History back = History::createByObject(o);
  EXPECT_EQ(back.getDataObject(), o);
  // The text leaves out the year and the seconds, and pads the time but not the month or day.
  EXPECT_EQ(h.dateText(), "3月7日  09:05");
  EXPECT_EQ(h.toString(),
            "----------\n id: 0\n filePath: /c/a.cbz\n server: local\n directory: /c/\n"
            " filename: a.cbz\n size: 1234\n page: 7\n date: 3月7日  09:05\n----------");
  QVariantMap noDate = o;
  noDate.remove("date");
  // A record without a date gets the current time. The five seconds leave room for a slow run.
  EXPECT_LT(History::createByObject(noDate).date().secsTo(QDateTime::currentDateTime()), 5);
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

TEST(DataManagerServer, AddressDefaultsIsStoredAndRefusesWhatIsNoAddress) {
  DataManager& dm = DataManager::getInstance();
  dm.connect();
  EXPECT_EQ(dm.serverAddress(), "127.0.0.1:2900");
  EXPECT_TRUE(dm.setServerAddress("192.168.1.20:2901"));
  // In turn: nothing at all, no host, no port, port zero, a port above 65535, a space in the host
  // and a port that is not a number. The good address is stored first, so the check after
  // reconnecting also shows that no refused text replaced it.
  for (const char* bad : {"", ":2900", "host:", "host:0", "host:65536", "a b:1", "host:x1"})
    EXPECT_FALSE(dm.setServerAddress(bad)) << bad;
  dm.close();
  dm.connect();
  EXPECT_EQ(dm.serverAddress(), "192.168.1.20:2901");
  const auto history = dm.getFileDataList("net");  // the history beside it is untouched
  EXPECT_EQ(history.size(), std::size_t(DataManager::FILE_COUNT));
  dm.close();
}

// The one bracket the program uses: the store is closed after the work whatever happens in it,
// a failure is said as one line and answered false, and a use inside another keeps the outer
// one's store open.
TEST_F(DataManagerTest, AUseClosesTheStoreAfterItsWorkAndSaysAFailure) {
  std::vector<std::string> lines;
  auto sub = Diagnostics::subscribe([&](Diagnostics::Kind k, const std::string& l) {
    if (k == Diagnostics::Kind::Failure) lines.push_back(l);
  });
  Diagnostics::setEchoFailures(false);
  EXPECT_TRUE(dm.use("outer", [&](DataManager& outer) {
    outer.insertFileData(record("/a.cbz", 2), "local");
    EXPECT_TRUE(dm.use("inner", [](DataManager& inner) { inner.updateTimerPeriod(300); }));
    EXPECT_TRUE(outer.connected());
    EXPECT_EQ(outer.getFileData(0, "local").filePath(), "/a.cbz");
  }));
  EXPECT_FALSE(dm.connected());
  EXPECT_FALSE(dm.use("history not read", [](DataManager& s) {
    s.getFileData(0);
    throw StoreError("cannot read saveData.json: Input/output error");
  }));
  EXPECT_FALSE(dm.connected());
  EXPECT_EQ(lines, std::vector<std::string>{
                       "history not read: cannot read saveData.json: Input/output error"});
  Diagnostics::setEchoFailures(true);
  Diagnostics::unsubscribe(sub);
  // What the first use wrote is all there, the failed one erased nothing.
  DataManager::Session session(dm);
  EXPECT_EQ(dm.getFileData(0, "local").filePath(), "/a.cbz");
  EXPECT_EQ(dm.getTimerPeriod(), 300);
}

// Without a port the default 2900 is used. A bare "::1" is taken whole as the host, so an IPv6
// address needs brackets before a port can follow, and the brackets are not part of the host.
TEST(DataManagerServer, AddressForms) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  for (const Case& c : std::vector<Case>{{"nas", "nas", 2900},
                                         {"nas:80", "nas", 80},
                                         {"[::1]:2901", "::1", 2901},
                                         {"::1", "::1", 2900},
                                         {"[::1]", "::1", 2900}}) {
    std::string host;
    std::uint16_t port = 0;
    ASSERT_TRUE(remote::parseServerAddress(c.text, host, port)) << c.text;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
// The page count: kept in the store's JSON as "pages" where it is known; a record of an older
// store has none and reads as 0; damaged counts read as 0 too.
TEST(History, ThePageCountIsAnOptionalKeyOlderStoresLack) {
  QDateTime when(QDate(2024, 3, 7), QTime(9, 5, 30));
  History h(0, "/c/a.cbz", "local", "/c/", "a.cbz", 1234, 7, when);
  EXPECT_FALSE(h.getJsonObject().contains("pages")) << "unknown: the record as it always was";
  h.setPages(200);
  const QJsonObject o = h.getJsonObject();
  EXPECT_EQ(o.value("pages").toInt(), 200);
  EXPECT_EQ(History::createByObject(o).pages(), 200);
  QJsonObject old = o;
  old.remove("pages");
  EXPECT_EQ(History::createByObject(old).pages(), 0);
  EXPECT_EQ(History::createByObject(old).page(), 7);
  for (const QJsonValue& bad : {QJsonValue(-5), QJsonValue("many"), QJsonValue(QJsonArray{})}) {
    QJsonObject damaged = o;
    damaged["pages"] = bad;
    EXPECT_EQ(History::createByObject(damaged).pages(), 0);
  }
}

// The turns of a comic: "turns" and "pageTurns", kept only where something is turned, so a
// record of an older store and one never turned are alike; values out of range fold into 0-3,
// damaged entries are passed over.
TEST(History, TurnsAreOptionalKeysOlderStoresLack) {
  History h(0, "/c/a.cbz", "local", "/c/", "a.cbz", 1234, 7);
  EXPECT_FALSE(h.getJsonObject().contains("turns"));
  EXPECT_FALSE(h.getJsonObject().contains("pageTurns"));
  h.setTurns(-1);
  h.setPageTurns({{12, 1}, {3, 6}, {5, 4}});
  const QJsonObject o = h.getJsonObject();
  EXPECT_EQ(o.value("turns").toInt(), 3);
  EXPECT_EQ(o.value("pageTurns").toObject(), (QJsonObject{{"3", 2}, {"12", 1}}));
  const History back = History::createByObject(o);
  EXPECT_EQ(back.turns(), 3);
  EXPECT_EQ(back.pageTurns(), (History::PageTurns{{3, 2}, {12, 1}}));
  QJsonObject damaged = o;
  damaged["pageTurns"] = QJsonObject{{"x", 1}, {"-2", 1}, {"4", 5}, {"9", "no"}};
  damaged["turns"] = "sideways";
  EXPECT_EQ(History::createByObject(damaged).pageTurns(), (History::PageTurns{{4, 1}}));
  EXPECT_EQ(History::createByObject(damaged).turns(), 0);
  EXPECT_EQ(History::createByObject(damaged).page(), 7);
}

}  // namespace paxu

namespace paxu {
namespace {

// A store written by an older build (no turns) and by a newer one (keys this build does not
// know, in the store and in a record) both load; what this build knows of them is read.
TEST_F(DataManagerTest, OlderAndNewerStoresLoad) {
  QDir().mkpath(SharedObject::directory());
  QJsonObject older = History(0, "/c/old.cbz", "local", "/c/", "old.cbz", 10, 4).getJsonObject();
  QJsonObject newer = History(0, "/c/new.cbz", "local", "/c/", "new.cbz", 10, 8).getJsonObject();
  newer["turns"] = 1;
  newer["pageTurns"] = QJsonObject{{"2", 2}};
  newer["bookmarks"] = QJsonArray{3, 9};
  QJsonArray list{newer, older};
  while (list.size() < 20) list.append(History(list.size()).getJsonObject());
  QJsonObject store{{"fileList", list},
                    {"fileListLocal", list},
                    {"fileListNet", QJsonArray{}},
                    {"timerPeriod", 900},
                    {"storage", 1},
                    {"viewMode", "spread"},
                    {"aSettingOfANewerBuild", QJsonObject{{"on", true}}}};
  QFile f(storeFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QJsonDocument(store).toJson());
  f.close();
  dm.connect();
  const std::vector<History> read = dm.getFileDataList("local");
  ASSERT_EQ(read.size(), 20u);
  EXPECT_EQ(read[0].filePath(), "/c/new.cbz");
  EXPECT_EQ(read[0].page(), 8);
  EXPECT_EQ(read[0].turns(), 1);
  EXPECT_EQ(read[0].pageTurns(), (History::PageTurns{{2, 2}}));
  EXPECT_EQ(read[1].page(), 4);
  EXPECT_EQ(read[1].turns(), 0);
  EXPECT_TRUE(read[1].pageTurns().empty());
  EXPECT_EQ(dm.getViewMode(), ViewMode::Spread);
  EXPECT_FALSE(QFile::exists(storeFile() + ".corrupt"));
  dm.close();
}

// What another reader does to the store file: read it, change it, and replace it.
void asAnotherReader(const QString& path, const std::function<void(QJsonObject&)>& change) {
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QJsonObject data = QJsonDocument::fromJson(in.readAll()).object();
  in.close();
  change(data);
  QFile out(path + ".other");
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QJsonDocument(data).toJson(QJsonDocument::Compact));
  out.close();
  ASSERT_EQ(std::rename(QFile::encodeName(path + ".other").constData(),
                        QFile::encodeName(path).constData()),
            0);
}

QJsonObject datedRecord(const std::string& path, int page, const QDateTime& date) {
  return History(0, path, "local", "/d/", path, 0, page, date).getJsonObject();
}

TEST_F(DataManagerTest, AWriteAfterAnotherReaderReplacedTheStoreKeepsTheNewerOfEachRecord) {
  dm.connect();
  dm.insertFileData(record("/b.cbz", 2), "local");
  dm.insertFileData(record("/a.cbz", 1), "local");
  dm.close();
  DataManager::waitForWrites();

  dm.connect();  // this reader has read the store; the other one writes it now
  const QDateTime now = QDateTime::currentDateTime();
  asAnotherReader(storeFile(), [&](QJsonObject& data) {
    QJsonArray local = data.value("fileListLocal").toArray();
    local[0] = datedRecord("/a.cbz", 3, now.addSecs(-60));  // older than this reader's turn
    local[1] = datedRecord("/b.cbz", 9, now.addSecs(3600));  // newer
    local.prepend(datedRecord("/c.cbz", 4, now.addSecs(1800)));
    local.removeLast();
    data.insert("fileListLocal", local);
    data.insert("detector", "refined");  // a key this reader leaves alone
  });
  dm.replaceFileData(record("/a.cbz", 5), 0, "local");
  dm.updateTimerPeriod(700);
  dm.close();
  DataManager::waitForWrites();

  QFile f(storeFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonObject written = QJsonDocument::fromJson(f.readAll()).object();
  std::map<std::string, int> pages;
  const QJsonArray local = written.value("fileListLocal").toArray();
  for (const QJsonValue& v : local)
    if (const History h = History::createByObject(v.toObject()); !h.filePath().empty())
      pages[h.filePath()] = h.page();
  EXPECT_EQ(pages, (std::map<std::string, int>{{"/a.cbz", 5}, {"/b.cbz", 9}, {"/c.cbz", 4}}));
  EXPECT_EQ(local.size(), DataManager::FILE_COUNT);
  EXPECT_EQ(written.value("detector").toString(), "refined");
  EXPECT_EQ(written.value("timerPeriod").toInt(), 700);
  // And this reader reads what the file holds now, most recent first.
  dm.connect();
  EXPECT_EQ(paths(dm.getFileDataList("local")).at(0), "/b.cbz");
  EXPECT_EQ(paths(dm.getFileDataList("local")).at(1), "/c.cbz");
  EXPECT_EQ(paths(dm.getFileDataList("local")).at(2), "/a.cbz");
  dm.close();
}

}  // namespace
}  // namespace paxu
