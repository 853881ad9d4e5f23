#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <tuple>

#include "comic/JpegImage.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/History.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "platform/Clock.h"
#include "platform/DisplayObject.h"
#include "platform/DocumentStorage.h"
#include "platform/SharedObject.h"
#include "support/HostileImages.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

// What the reader's exit does for the history: the last place written, and on the disk.
void exitWrites() {
  FileManager::getInstance().updateHistoryData();
  DataManager::waitForWrites();
}

using namespace pagetest;
using ziptest::ZipBuilder;

struct FileManagerTest : ::testing::Test {
  QTemporaryDir dir;
  FileManager& fm = FileManager::getInstance();
  Sprite pageView;
  std::vector<std::string> events;

  // Archives are not opened without a page view, so it is set first. The prefixes "zip:" and
  // "folder:" separate the events of the image sources from those of the manager itself, which
  // makes the order between them visible in one list.
  void SetUp() override {
    fm.setPageViewPanel(&pageView);
    auto record = [this](const std::string& name) {
      return [this, name](Event&) { events.push_back(name); };
    };
    listen(fm, FileManager::FILE_LOADED, record("fileLoaded"));
    listen(fm, FileManager::PAGE_LOADED, record("pageLoaded"));
    listen(ZipImage::getInstance(), ZipImage::PAGE_LOADED, record("zip:pageLoaded"));
    listen(JpegImage::getInstance(), JpegImage::PAGE_LOADED, record("folder:pageLoaded"));
  }
  // The singletons outlive the fixture: its listeners go with it.
  void TearDown() override {
    // Work still under way is finished first, while the page view and the event list it may reach
    // still exist.
    settle();
    for (auto& [source, type, id] : listeners) source->removeEventListener(type, id);
  }
  // Remembers the source, type and id of each listener, which together are what removal needs.
  void listen(EventDispatcher& source, const char* type, std::function<void(Event&)> fn) {
    listeners.push_back({&source, type, source.addEventListener(type, std::move(fn))});
  }
  // The source and the type are kept as plain pointers, so both must outlive the fixture, as the
  // singletons and their event constants do.
  std::vector<std::tuple<EventDispatcher*, const char*, ListenerId>> listeners;

  // An archive of `pages` PNG pages, page k `10 + k` pixels wide; the first page may be WEBP.
  std::string archive(const QString& name, int pages, bool webpFirst = false) {
    ZipBuilder b;
    for (int k = 0; k < pages; ++k) {
      char id[32];
      std::snprintf(id, sizeof id, "%03d.%s", k, k == 0 && webpFirst ? "webp" : "png");
      b.add(id, k == 0 && webpFirst ? webp(10, 4, 0xFF000000) : png(10 + k, 4, 0xFF000000));
    }
    writeFile(dir.filePath(name), b.build().bytes);
    return dir.filePath(name).toStdString();
  }
  std::string file(const QString& name, const Bytes& b) {
    writeFile(dir.filePath(name), b);
    return dir.filePath(name).toStdString();
  }
  int shownWidth() const {
    auto& bm = ZipImage::getInstance().bmCurrent();
    return bm ? bm->bitmapData()->width() : 0;
  }
  std::vector<std::string> eventsAfterSettling() {
    settle();
    return events;
  }
  // What the store holds once the place that waits for the turns to stop is written.
  std::vector<History> storedList(const std::string& location) {
    fm.history().flush();
    DataManager& dm = DataManager::getInstance();
    dm.connect();
    auto list = dm.getFileDataList(location);
    dm.close();
    return list;
  }
};

using Events = std::vector<std::string>;

// A page source of the test's own, which the file manager knows nothing of: three pages, page k
// 30 + k pixels wide, decoded at once; it opens at its second page, or fails as told.
class MadeSource : public PageSource {
 public:
  explicit MadeSource(std::string failure = {}) : _failure(std::move(failure)) {}
  std::int32_t pageCount() const override { return 3; }
  int openedPage() const override { return 1; }
  void open() {
    if (!_failure.empty()) return announceFailed(_failure);
    beginPageRequest();
    announceOpened();
    deliverPage(1);
  }
  void loadPage(int page) override {
    beginPageRequest();
    deliverPage(page);
  }

 private:
  void deliverPage(int page) {
    deliver(page, std::make_shared<BitmapData>(30 + page, 4, false, 0xFF000000));
  }
  std::string _failure;
};

TEST_F(FileManagerTest, EventsOfOpeningAndTurningPages) {
  // An archive is opened once its first page is decoded, which is then shown at once.
  fm.loadSelectedFile(archive("a.zip", 3));
  // Opening only starts the work; no event may arrive before the first page is decoded.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(eventsAfterSettling(), (Events{"fileLoaded", "zip:pageLoaded"}));
  events.clear();
  fm.loadNextPage();
  // On a turn the source reports first and the manager after it. The opening above sent no
  // pageLoaded of the manager's own.
  EXPECT_EQ(eventsAfterSettling(), (Events{"zip:pageLoaded", "pageLoaded"}));
  events.clear();

  fm.loadSelectedFile(archive("w.zip", 2, true));  // a WEBP first page alike
  EXPECT_EQ(eventsAfterSettling(), (Events{"fileLoaded", "zip:pageLoaded"}));
  EXPECT_EQ(shownWidth(), 10);
  events.clear();

  file("f/1.png", png(5, 5, 0xFF000000));
  file("f/2.png", png(6, 5, 0xFF000000));
  std::string pathAtSecond;
  fm.addEventListener(FileManager::PAGE_LOADED, [&](Event&) { pathAtSecond = fm.getFilePath(); });
  fm.loadSelectedFile(dir.filePath("f").toStdString());
  // A folder differs from an archive: its page is decoded before the file is reported as loaded,
  // and the manager then sends pageLoaded twice.
  EXPECT_EQ(eventsAfterSettling(),
            (Events{"folder:pageLoaded", "fileLoaded", "pageLoaded", "pageLoaded"}));
  // The path of an open folder is that of the image on show, not of the folder.
  EXPECT_EQ(pathAtSecond, dir.filePath("f/1.png").toStdString());
  EXPECT_EQ(fm.totalPage(), 2);
  events.clear();
  fm.loadNextPage();
  EXPECT_EQ(eventsAfterSettling(), (Events{"folder:pageLoaded", "pageLoaded"}));
  EXPECT_EQ(fm.getFilePath(), dir.filePath("f/2.png").toStdString());
}

// A source made for one document is opened, turned and remembered as the built-in ones are;
// one whose open fails is said and changes nothing.
TEST_F(FileManagerTest, ASourceOfItsOwnIsOpenedAndReadLikeTheBuiltInOnes) {
  fm.loadSelectedFile(archive("a.zip", 2));
  settle();
  events.clear();
  auto made = std::make_shared<MadeSource>();
  fm.openSource(made, "/made/up.cbz", "local", [&] { made->open(); });
  EXPECT_EQ(events, (Events{"fileLoaded"}));
  EXPECT_EQ(fm.currentSource(), made.get());
  EXPECT_EQ(fm.getFilePath(), "/made/up.cbz");
  EXPECT_EQ(fm.page(), 1);
  EXPECT_EQ(fm.totalPage(), 3);
  EXPECT_EQ(shownWidth(), 31);
  events.clear();
  fm.loadNextPage();
  EXPECT_EQ(events, (Events{"pageLoaded"}));
  EXPECT_EQ(shownWidth(), 32);
  EXPECT_EQ(storedList("local")[0].filePath(), "/made/up.cbz");
  EXPECT_EQ(storedList("local")[0].page(), 2);

  std::vector<std::string> alerts;
  PanelManager::getInstance().setAlertShower([&](const std::string& l) { alerts.push_back(l); });
  auto broken = std::make_shared<MadeSource>("cannot be read");
  fm.openSource(broken, "/made/broken.cbz", "local", [&] { broken->open(); });
  EXPECT_EQ(alerts, std::vector<std::string>{"broken.cbz: cannot be read"});
  EXPECT_FALSE(fm.isOpening());
  EXPECT_EQ(fm.currentSource(), made.get());
  fm.loadNextPage();
  EXPECT_EQ(shownWidth(), 30);
  PanelManager::getInstance().setAlertShower(nullptr);
}

TEST_F(FileManagerTest, NavigationWrapsAroundAndDoesNothingWithoutPages) {
  // With nothing open there is no page to wrap around to, so the requests must leave the page at 0
  // and send no event.
  fm.loadNextPage();
  fm.loadLastPage();
  fm.loadCurrentPage();
  EXPECT_EQ(fm.page(), 0);
  EXPECT_TRUE(eventsAfterSettling().empty());

  fm.loadSelectedFile(archive("five.zip", 5));
  settle();
  ASSERT_EQ(fm.totalPage(), 5);
  struct Step {
    int from;
    void (FileManager::*op)();
    int to;
  };
  const Step steps[] = {{4, &FileManager::loadNextPage, 0}, {0, &FileManager::loadPrevPage, 4},
                        {2, &FileManager::loadLastPage, 4}, {3, &FileManager::loadFirstPage, 0},
                        {1, &FileManager::loadNextPage, 2}, {3, &FileManager::loadCurrentPage, 3}};
  for (const Step& s : steps) {
    // Sets only the number the next request starts from. The bitmap follows once the request below
    // has been decoded.
    fm.setPage(s.from);
    (fm.*s.op)();
    // The page number changes with the request itself, so it is checked before settling, and the
    // bitmap after it.
    EXPECT_EQ(fm.page(), s.to);
    settle();
    EXPECT_EQ(shownWidth(), 10 + s.to);
  }
}

// A turn past either end under each end-of-comic choice, in a folder of three comics whose
// names sort by number ("v9" before "v10"): where it goes, and what the caption says.
TEST_F(FileManagerTest, ATurnPastEitherEndFollowsTheEndOfComicChoice) {
  using C = EndOfComic::Choice;
  const std::string v1 = archive("shelf/v1.cbz", 3), v9 = archive("shelf/v9.cbz", 2),
                    v10 = archive("shelf/v10.cbz", 4);
  file("shelf/notes.txt", png(4, 4, 0xFF000000));
  std::vector<std::string> captions;
  listen(fm, FileManager::END_REACHED, [&](Event&) { captions.push_back(fm.endCaption()); });
  struct Case {
    C choice;
    std::string open;
    bool forward;
    std::string shownPath;
    int shownPage;
    std::string caption;  // "" for none
  };
  const Case cases[] = {
      {C::Wrap, v9, true, v9, 0, ""},
      {C::Wrap, v9, false, v9, 1, ""},
      {C::Stop, v9, true, v9, 1, "last page"},
      {C::Stop, v9, false, v9, 0, "first page"},
      {C::Next, v9, true, v10, 0, "next: v10.cbz"},
      {C::Next, v9, false, v1, 2, "previous: v1.cbz"},
      {C::Next, v10, true, v10, 3, "last page of the folder's last comic"},
      {C::Next, v1, false, v1, 0, "first page of the folder's first comic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EndOfComic::name(c.choice) + std::string(" ") + c.open +
                 (c.forward ? " forward" : " back"));
    fm.setEndOfComic(C::Wrap);
    fm.loadSelectedFile(c.open);
    settle();
    c.forward ? fm.loadLastPage() : fm.loadFirstPage();
    settle();
    captions.clear();
    fm.setEndOfComic(c.choice);
    c.forward ? fm.loadNextPage() : fm.loadPrevPage();
    settle();
    EXPECT_EQ(fm.getFilePath(), c.shownPath);
    EXPECT_EQ(fm.page(), c.shownPage);
    EXPECT_EQ(shownWidth(), 10 + c.shownPage);
    EXPECT_EQ(captions,
              c.caption.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.caption});
  }
  // Within a comic the choice changes nothing.
  fm.setEndOfComic(C::Stop);
  fm.setPage(1);
  fm.loadNextPage();
  EXPECT_EQ(fm.page(), 2);
}

TEST_F(FileManagerTest, ArchivesReopenAtTheRememberedPageAndRecordEveryPageRequest) {
  std::string a = archive("a.cbz", 10), b = archive("b.zip", 3);
  fm.loadSelectedFile(a);
  settle();
  EXPECT_EQ(storedList("local")[0].filePath(), a);
  fm.setPage(7);
  fm.loadPage(7);  // recorded, once the turning stops, whether it decodes or not
  EXPECT_EQ(storedList("local")[0].page(), 7);
  settle();

  fm.loadSelectedFile(b);  // not in the history: a new record in front
  settle();
  std::vector<History> list = storedList("local");
  EXPECT_EQ(list[0].filePath(), b);
  EXPECT_EQ(list[0].filename(), "b.zip");
  EXPECT_EQ(list[0].directory(), dir.path().toStdString() + "/");
  EXPECT_EQ(list[1].filePath(), a);

  fm.loadSelectedFile(a);
  settle();
  EXPECT_EQ(fm.page(), 7);
  EXPECT_EQ(shownWidth(), 17);
  list = storedList("local");
  EXPECT_EQ(list[0].filePath(), a);
  EXPECT_EQ(list[0].page(), 7);
  EXPECT_EQ(list[1].filePath(), b);
  EXPECT_EQ(list[2].filePath(), "");
  EXPECT_EQ(storedList("")[0].filePath(), b);  // the combined list keeps first openings
}

// A turn asks for its page and no more: its place is written from the event loop once the
// turning stops, each turn putting the write off; reading the history writes what waits first.
TEST_F(FileManagerTest, TurnsAreWrittenOnceTheTurningStops) {
  Clock& clock = Clock::instance();
  clock.setManual(true);
  fm.loadSelectedFile(archive("a.zip", 5));
  settle();
  auto onDisk = [] {
    DataManager& dm = DataManager::getInstance();
    dm.connect();
    const int page = dm.getFileDataList("local")[0].page();
    dm.close();
    return page;
  };
  ASSERT_EQ(onDisk(), 0);
  fm.loadNextPage();
  fm.loadNextPage();
  settle();
  EXPECT_EQ(onDisk(), 0);
  clock.advance(ReadingHistory::WRITE_DELAY_MS / 2);
  fm.loadNextPage();
  clock.advance(ReadingHistory::WRITE_DELAY_MS - 1);
  EXPECT_EQ(onDisk(), 0);
  clock.advance(1);
  EXPECT_EQ(onDisk(), 3);
  fm.loadNextPage();
  EXPECT_EQ(onDisk(), 3);
  EXPECT_EQ(fm.checkHistoryDataPage(), 4);
  EXPECT_EQ(onDisk(), 4);
  clock.setManual(false);
}

// The history the turns write is the file's: a record another program put in the store between
// two turns stays, and after the last turn the disk holds its page once the writes are waited
// for, as the exit sequence does.
TEST_F(FileManagerTest, TurnsRecordOnTopOfTheStoreOnDiskAndTheLastPageReachesIt) {
  std::string a = archive("a.cbz", 10);
  fm.loadSelectedFile(a);
  settle();
  fm.loadNextPage();
  settle();
  fm.history().flush();
  DataManager::waitForWrites();
  const QString file = QDir(SharedObject::directory()).filePath("saveData.json");
  {
    auto other = SharedObject::getLocal(DataManager::SAVE_DATA);
    QJsonArray local = other->data.value("fileListLocal").toArray();
    local.insert(1,
                 History(0, "/elsewhere.cbz", "local", "/", "elsewhere.cbz", 1, 4).getJsonObject());
    QJsonObject data = other->data;
    data.insert("fileListLocal", local);
    QFile f(file + ".new");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(data).toJson());
    f.close();
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(file + ".new", file));
  }
  for (int i = 0; i < 3; ++i) {
    fm.loadNextPage();
    settle();
  }
  fm.history().flush();
  DataManager::waitForWrites();
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonArray local = QJsonDocument::fromJson(f.readAll()).object()["fileListLocal"].toArray();
  ASSERT_GE(local.size(), 2);
  EXPECT_EQ(local[0]["filePath"].toString().toStdString(), a);
  EXPECT_EQ(local[0]["page"].toInt(), 4);
  EXPECT_EQ(local[1]["filePath"].toString(), "/elsewhere.cbz");
}

// An archive whose first page is read while the reader is still being built opens as any
// other: at its remembered page, with the same events.
TEST_F(FileManagerTest, AnArchiveReadEarlyOpensAtItsRememberedPageWithTheSameEvents) {
  std::string a = archive("a.cbz", 10), b = archive("b.zip", 3);
  fm.loadSelectedFile(a);
  settle();
  fm.setPage(7);
  fm.loadPage(7);
  fm.loadSelectedFile(b);
  settle();
  events.clear();
  Settings::targetWidth = Settings::targetHeight = 100;
  const int taken = ZipImage::getInstance().openingsReadEarly();
  fm.readAheadOpening(a, 100, 100, ResizeMethod::NO_FILTER_QUALITY, "best");
  fm.loadSelectedFile(a);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(eventsAfterSettling(), (Events{"fileLoaded", "zip:pageLoaded"}));
  EXPECT_EQ(ZipImage::getInstance().openingsReadEarly(), taken + 1);
  EXPECT_EQ(fm.page(), 7);
  EXPECT_EQ(shownWidth(), 17);
  EXPECT_EQ(storedList("local")[0].filePath(), a);
}

TEST_F(FileManagerTest, ARememberedPageBeyondAShrunkenArchiveShowsItsLastPage) {
  std::string a = archive("a.zip", 10);
  fm.loadSelectedFile(a);
  settle();
  fm.setPage(8);
  fm.loadCurrentPage();
  settle();
  // The same path now holds three pages while the history still says page 8. The page is brought
  // down to 2, the last one, which is 12 pixels wide.
  archive("a.zip", 3);
  fm.loadSelectedFile(a);
  settle();
  EXPECT_EQ(fm.page(), 2);
  EXPECT_EQ(shownWidth(), 12);
}

TEST_F(FileManagerTest, ADamagedRememberedPageIsClampedBeforeItIsWrittenBack) {
  std::string a = archive("a.zip", 4);
  DataManager& dm = DataManager::getInstance();
  dm.connect();
  // Puts a negative page straight into the store under the path of the archive, so opening it
  // finds this record.
  dm.insertFileData(History(0, a, "local", dir.path().toStdString() + "/", "a.zip", 0, -3),
                    "local");
  dm.close();
  fm.loadSelectedFile(a);
  settle();
  // The clamped page is what gets stored, so the bad value does not come back at the next opening.
  EXPECT_EQ(storedList("local")[0].page(), 0);
  EXPECT_EQ(fm.page(), 0);
  EXPECT_EQ(shownWidth(), 10);
}

// A folder of images is kept as the folder, once, with its page, and opens there again; an
// image picked in it opens at that image and keeps the folder's record.
TEST_F(FileManagerTest, AFolderIsKeptAsTheFolderAndOpensAtItsPage) {
  file("f/1.png", png(5, 5, 0xFF000000));
  file("f/2.png", png(6, 5, 0xFF000000));
  file("f/3.png", png(7, 5, 0xFF000000));
  const std::string folder = dir.filePath("f").toStdString();
  fm.loadSelectedFile(folder + "/");
  settle();
  EXPECT_EQ(storedList("local")[0].filePath(), folder);
  EXPECT_EQ(storedList("local")[0].filename(), "f");
  fm.loadNextPage();
  settle();
  exitWrites();
  EXPECT_EQ(storedList("local")[0].filePath(), folder);
  EXPECT_EQ(storedList("local")[0].page(), 1);
  EXPECT_EQ(storedList("local")[0].pages(), 3) << "with the page count";

  archive("other.cbz", 2);
  fm.loadSelectedFile(dir.filePath("other.cbz").toStdString());
  settle();
  fm.loadSelectedFile(folder);
  settle();
  EXPECT_EQ(fm.page(), 1) << "the folder opens at its page";
  EXPECT_EQ(shownWidth(), 6);
  fm.loadSelectedFile(dir.filePath("f/3.png").toStdString());
  settle();
  EXPECT_EQ(fm.page(), 2);
  exitWrites();
  const auto list = storedList("local");
  int records = 0;
  for (const History& h : list) records += h.filePath() == folder;
  EXPECT_EQ(records, 1) << "the folder is in the history once";
  EXPECT_EQ(list[0].filePath(), folder);
  EXPECT_EQ(list[0].page(), 2);

  // A record of an older reader names the image: it still opens, at that image.
  fm.loadSelectedFile(dir.filePath("f/2.png").toStdString());
  settle();
  EXPECT_EQ(fm.page(), 1);
  EXPECT_EQ(shownWidth(), 6);
}

TEST_F(FileManagerTest, DesktopRoutingByDirectoryAndExtension) {
  archive("comic.CBZ", 2);
  file("pics/001.png", png(21, 2, 0xFF000000));
  file("pics/002.jpg", jpeg(22, 2, 0));
  file("pics/notes.txt", ziptest::bytesOf("x"));
  struct Case {
    QString path;
    bool jpegsMode;
    int page, width;
  };
  const Case cases[] = {{"comic.CBZ", false, 0, 10},
                        {"pics/002.jpg", true, 1, 22},
                        {"pics/notes.txt", true, 1, 22},  // refused: what was open stays
                        {"pics", true, 1, 22}};  // the folder's place from 002.jpg
  for (const Case& c : cases) {
    fm.loadSelectedFile(dir.filePath(c.path).toStdString());
    settle();
    EXPECT_EQ(Settings::JpegsMode, c.jpegsMode) << c.path.toStdString();
    EXPECT_EQ(fm.page(), c.page) << c.path.toStdString();
    EXPECT_EQ(shownWidth(), c.width) << c.path.toStdString();
  }
}

TEST_F(FileManagerTest, AFileThatCannotBeOpenedIsSaidAndTheOpenComicStaysAsItWas) {
  std::vector<std::string> alerts;
  PanelManager::getInstance().setAlertShower(
      [&](const std::string& line) { alerts.push_back(line); });
  const std::string a = archive("a.zip", 5);
  fm.loadSelectedFile(a);
  settle();
  fm.setPage(3);
  fm.loadCurrentPage();
  settle();
  const std::vector<std::string> historyBefore = [&] {
    std::vector<std::string> out;
    for (const History& h : storedList("local"))
      out.push_back(h.filePath() + "@" + std::to_string(h.page()));
    return out;
  }();

  ZipBuilder damaged;
  damaged.addStored("1.jpg", "x");
  damaged.centralDirOffset = 1'000'000;
  ZipBuilder textOnly;
  textOnly.addStored("read me.txt", "hello");
  QDir(dir.path()).mkpath("empty");
  // Listed, but no page decodes: refused by the pre-check, cut inside the compressed data, and
  // three pages of which none can be shown.
  const Bytes hugeText = hostile::pngWithHugeTextChunk();
  ZipBuilder checked, inflateCut, allBad;
  checked.add("001.png", hugeText);
  inflateCut.add("001.png", Bytes(24, 0xFF), 8);
  for (const char* name : {"001.png", "002.png", "003.png"}) allBad.add(name, hugeText);
  const std::string refusal = "PNG chunk tEXt declares 2020437029 bytes, above the metadata limit";
  struct Case {
    std::string path;
    std::string alert;
  };
  const Case cases[] = {
      {file("damaged.cbz", damaged.build().bytes), "damaged.cbz: damaged or incomplete archive"},
      {file("text.zip", textOnly.build().bytes), "text.zip: no pages in this archive"},
      {file("checked.zip", checked.build().bytes), "checked.zip: " + refusal},
      {file("inflate.zip", inflateCut.build().bytes), "inflate.zip: damaged or incomplete archive"},
      {file("bad.zip", allBad.build().bytes),
       "bad.zip: 3 pages from page 1 could not be shown: " + refusal},
      // A folder whose only image, picked or not, is refused by the pre-check.
      {file("badpics/001.png", hugeText), "001.png: " + refusal},
      {dir.filePath("badpics").toStdString(), "badpics: " + refusal},
      {dir.filePath("empty").toStdString(), "empty: no pages in this folder"},
      {file("pics/notes.txt", ziptest::bytesOf("x")), "notes.txt: not a comic or an image"},
  };
  file("pics/001.png", png(21, 2, 0xFF000000));  // beside the text file: not opened
  for (const Case& c : cases) {
    events.clear();
    fm.loadSelectedFile(c.path);
    settle();
    ASSERT_FALSE(alerts.empty()) << c.path;
    EXPECT_EQ(alerts.back(), c.alert);
    EXPECT_TRUE(events.empty()) << c.path;
    EXPECT_EQ(fm.getFilePath(), a);
    EXPECT_FALSE(Settings::JpegsMode);
    EXPECT_EQ(fm.page(), 3);
    EXPECT_EQ(fm.totalPage(), 5);
    EXPECT_EQ(shownWidth(), 13);
  }
  EXPECT_EQ(alerts.size(), std::size(cases));
  std::vector<std::string> historyAfter;
  for (const History& h : storedList("local"))
    historyAfter.push_back(h.filePath() + "@" + std::to_string(h.page()));
  EXPECT_EQ(historyAfter, historyBefore);
  fm.loadNextPage();  // still usable
  settle();
  EXPECT_EQ(fm.page(), 4);
  EXPECT_EQ(shownWidth(), 14);
  PanelManager::getInstance().setAlertShower(nullptr);
}

// A damaged first page is passed over: the archive opens at the next page that decodes, says
// which page it passed over, and records the page shown.
TEST_F(FileManagerTest, AComicWhoseFirstPageFailsOpensAtTheNextPageThatDecodes) {
  std::vector<std::string> alerts;
  // Said as a notice over the comic that opens, not as a file that cannot be opened.
  std::vector<std::string> notices;
  PanelManager::getInstance().setAlertShower(
      [&](const std::string& line) { alerts.push_back(line); });
  PanelManager::getInstance().setNoticeShower(
      [&](const std::string& line) { notices.push_back(line); });
  ZipBuilder b;
  b.add("000.png", hostile::pngWithHugeTextChunk());
  for (int k = 1; k < 3; ++k) b.add("00" + std::to_string(k) + ".png", png(10 + k, 4, 0xFF000000));
  const std::string path = file("cover.zip", b.build().bytes);
  fm.loadSelectedFile(path);
  EXPECT_EQ(eventsAfterSettling(), (Events{"fileLoaded", "zip:pageLoaded"}));
  EXPECT_EQ(fm.getFilePath(), path);
  EXPECT_EQ(fm.totalPage(), 3);
  EXPECT_EQ(fm.page(), 1);
  EXPECT_EQ(shownWidth(), 11);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "cover.zip: page 1 skipped: PNG chunk tEXt declares 2020437029 bytes, above the "
            "metadata limit");
  EXPECT_EQ(storedList("local")[0].filePath(), path);
  EXPECT_EQ(storedList("local")[0].page(), 1);

  // A folder alike: a damaged picked image is passed over for the next.
  file("f/1.png", hostile::pngWithHugeTextChunk());
  file("f/2.png", png(6, 5, 0xFF000000));
  events.clear();
  fm.loadSelectedFile(dir.filePath("f/1.png").toStdString());
  EXPECT_EQ(eventsAfterSettling(),
            (Events{"folder:pageLoaded", "fileLoaded", "pageLoaded", "pageLoaded"}));
  EXPECT_TRUE(Settings::JpegsMode);
  EXPECT_EQ(fm.page(), 1);
  EXPECT_EQ(fm.getFilePath(), dir.filePath("f/2.png").toStdString());
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1],
            "1.png: image 1 skipped: PNG chunk tEXt declares 2020437029 bytes, above the "
            "metadata limit");
  EXPECT_TRUE(alerts.empty());
  PanelManager::getInstance().setAlertShower(nullptr);
  PanelManager::getInstance().setNoticeShower(nullptr);
}

// While a new archive is being opened the open one is still the one read: a turn goes to it and
// is recorded under its own name; then the new one takes over.
TEST_F(FileManagerTest, TurnsWhileAnArchiveOpensBelongToTheOpenOne) {
  const std::string a = archive("a.zip", 5), b = archive("b.zip", 3);
  fm.loadSelectedFile(a);
  settle();
  fm.loadSelectedFile(b);
  // No settling in between, so b.zip is still being opened when this turn is asked for.
  fm.loadNextPage();
  EXPECT_EQ(fm.getFilePath(), a);
  EXPECT_EQ(fm.page(), 1);
  settle();
  EXPECT_EQ(fm.getFilePath(), b);
  EXPECT_EQ(fm.page(), 0);
  EXPECT_EQ(fm.totalPage(), 3);
  EXPECT_EQ(shownWidth(), 10);
  const std::vector<History> list = storedList("local");
  EXPECT_EQ(list[0].filePath(), b);
  EXPECT_EQ(list[1].filePath(), a);
  // The turn was stored with a.zip, and b.zip opened at its own page 0.
  EXPECT_EQ(list[1].page(), 1);
}

TEST_F(FileManagerTest, ArchivesWaitForThePageView) {
  // Takes away the view that SetUp provided. The archive then neither opens nor sends an event.
  fm.setPageViewPanel(nullptr);
  fm.loadSelectedFile(archive("a.zip", 2));
  EXPECT_TRUE(eventsAfterSettling().empty());
  EXPECT_EQ(fm.totalPage(), 0);
}

TEST_F(FileManagerTest, DocumentRoutingByMimeType) {
  Settings::setDesktopBuild(false);
  auto uri = [&](const std::string& path) { return DocumentStorage::uriFromPath(path); };
  const std::string zip = uri(archive("a.zip", 2));
  const std::string cbz = uri(archive("b.cbz", 2));
  const std::string image = uri(file("pics/p.png", png(31, 2, 0xFF000000)));
  file("pics/q.png", png(32, 2, 0xFF000000));
  const std::string text = uri(file("pics/notes.txt", ziptest::bytesOf("x")));

  fm.loadSelectedFile(zip);
  settle();
  EXPECT_FALSE(Settings::JpegsMode);
  EXPECT_EQ(fm.totalPage(), 2);
  EXPECT_EQ(storedList("local")[0].filePath(), zip);
  EXPECT_EQ(storedList("local")[0].filename(), "a.zip");
  EXPECT_EQ(storedList("local")[0].directory(), uri(dir.path().toStdString()));

  // A comic book archive's own type opens it too; text is neither an archive nor an image.
  fm.loadSelectedFile(cbz);
  settle();
  EXPECT_EQ(fm.getFilePath(), cbz);
  fm.loadSelectedFile(zip);
  settle();
  events.clear();
  fm.loadSelectedFile(text);
  EXPECT_TRUE(eventsAfterSettling().empty());
  EXPECT_EQ(fm.getFilePath(), zip);
  EXPECT_FALSE(Settings::JpegsMode);

  fm.loadSelectedFile(image);  // one picked image is a one-page file
  settle();
  EXPECT_TRUE(Settings::JpegsMode);
  EXPECT_EQ(fm.totalPage(), 1);
  EXPECT_EQ(shownWidth(), 31);
  EXPECT_EQ(fm.getFilePath(), "p.png");

  fm.loadSelectedFile(uri(dir.filePath("pics").toStdString()));
  settle();
  EXPECT_EQ(fm.totalPage(), 2);
}

TEST_F(FileManagerTest, PickersOpenWhatIsChosenAndNothingWhenCancelled) {
  const std::string a = archive("a.zip", 2);
  file("f/1.png", png(5, 5, 0xFF000000));
  std::vector<std::string> titles;
  std::string answer;
  // Stands in for the system dialog. Leaving out the call to done is what cancelling looks like.
  // The answer is read when the picker is called, so changing the variable between calls changes
  // the choice.
  FileDialog::setPicker([&](FileDialog::Kind, const std::string& title, FileDialog::Answer done) {
    titles.push_back(title);
    if (!answer.empty()) done(answer);
  });
  fm.showFileBrowser();  // cancelled
  EXPECT_TRUE(eventsAfterSettling().empty());
  answer = a;
  fm.showFileBrowser();
  settle();
  EXPECT_EQ(fm.getFilePath(), a);
  answer = dir.filePath("f").toStdString();
  fm.showFolderBrowser();
  settle();
  EXPECT_EQ(fm.getFilePath(), dir.filePath("f/1.png").toStdString());
  // The cancelled dialog counts as well, which gives two file titles before the folder one.
  EXPECT_EQ(titles, (std::vector<std::string>{"Select image-archived file",
                                              "Select image-archived file", "Select folder"}));

  Settings::setDesktopBuild(false);
  answer = a;
  fm.showFileBrowser();
  settle();
  // Outside the desktop build the chosen path is turned into a URI before it is opened.
  EXPECT_EQ(fm.getFilePath(), DocumentStorage::uriFromPath(a));
  // The picker refers to variables of this test and must not be called after it.
  FileDialog::setPicker(nullptr);
}

TEST_F(FileManagerTest, AnUnusableStoreDoesNotStopReading) {
  // A directory in the place of the store file can be neither read nor replaced as a file, so
  // every use of the history fails.
  QDir(SharedObject::directory()).mkpath("saveData.json");
  fm.loadSelectedFile(archive("a.zip", 3));
  settle();
  fm.loadNextPage();
  settle();
  // Page 1 is on show, so both the opening and the turn worked without a history.
  EXPECT_EQ(shownWidth(), 11);
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

TEST_F(FileManagerTest, EveryPageOfTheSampleComicShows) {
  for (const char* sample : {PAXU_SAMPLE_DIR "/sample.cbz", PAXU_SAMPLE_DIR "/folder"}) {
    fm.loadSelectedFile(sample);
    settle();
    ASSERT_GE(fm.totalPage(), 12) << sample;
    // Drops the events of the opening, where a folder sends pageLoaded of its own and would spoil
    // the count.
    events.clear();
    // One turn fewer than there are pages goes from the first page to the last without wrapping.
    // Each turn must end in exactly one pageLoaded, so a page that fails to decode shows up as a
    // missing event.
    for (int i = 1; i < fm.totalPage(); ++i) {
      fm.loadNextPage();
      settle();
    }
    EXPECT_EQ(std::count(events.begin(), events.end(), "pageLoaded"), fm.totalPage() - 1) << sample;
  }
}

}  // namespace
}  // namespace paxu
