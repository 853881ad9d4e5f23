// The file-backed services under the page sources: byte sources, document storage, the store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "platform/ByteSource.h"
#include "platform/DocumentStorage.h"
#include "platform/SharedObject.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

using namespace pagetest;

// Drives mapped reads, URI-based document access and the JSON store against real files, so
// truncation, odd file types and failed writes are met as they occur on disk. The store tests
// follow one path: getLocal() loads or sets aside a file, flush() queues a write, and
// waitForWrites() drains the queue before the disk is inspected. The picker, the writer and the
// failure listener are process-wide, so a test that installs one puts nullptr back before the
// locals it captured go away. Each store test uses store names of its own, because the files stay
// in one shared directory.
TEST(ByteSource, MappedReadsFailCleanlyOnceTheFileHasShrunk) {
  QTemporaryDir dir;
  QString path = dir.filePath("a.bin");
  Bytes content(100000);
  // Because 7 is odd, 256 neighbouring bytes all differ, so a read from a slightly wrong offset
  // shows up. Offset 99990, for example, must hold 699930 mod 256 = 26.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = std::uint8_t(i * 7);
  writeFile(path, content);
  std::string error;
  auto src = ByteSource::mapFile(path.toStdString(), &error);
  ASSERT_TRUE(src) << error;
  EXPECT_EQ(src->size(), 100000u);
  EXPECT_TRUE(src->intact());
  Bytes piece;
  // Offset 99990 plus 10 is exactly 100000, the last range that still fits.
  ASSERT_TRUE(src->read(99990, 10, piece));
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), content.begin() + 99990));
  EXPECT_FALSE(src->read(99995, 10, piece));  // past the end

  ASSERT_TRUE(QFile::resize(path, 5000));
  EXPECT_FALSE(src->intact());
  // Offset 6000 is inside the 100000 bytes mapped but beyond the 5000 left. Touching a mapping
  // there can give zeros or, on a page wholly past the new end, SIGBUS, so the read has to check
  // the current length first. The next read ends exactly at 5000 and still succeeds.
  EXPECT_FALSE(src->read(6000, 10, piece));
  EXPECT_TRUE(src->read(4990, 10, piece));

  EXPECT_FALSE(ByteSource::mapFile(dir.filePath("none").toStdString(), &error));
  EXPECT_NE(error.find("none"), std::string::npos);
  EXPECT_FALSE(ByteSource::mapFile(dir.path().toStdString(), &error));
  // The comma expression creates the file before its path is passed on. An empty file must give a
  // valid source of size 0, although mmap itself refuses a length of zero.
  auto empty = ByteSource::mapFile(
      (writeFile(dir.filePath("e"), {}), dir.filePath("e")).toStdString(), &error);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 0u);
}

TEST(DocumentStorage, AnswersForTheCurrentUri) {
  QTemporaryDir dir;
  writeFile(dir.filePath("book/p1.jpg"), jpeg(4, 4, 0));
  writeFile(dir.filePath("book/comic.zip"), ziptest::bytesOf("PK"));
  writeFile(dir.filePath("book/comic.cbz"), ziptest::bytesOf("PK"));
  writeFile(dir.filePath("book/page image_png"), png(4, 4, 0xFF000000));
  DocumentStorage doc;
  const std::string book = DocumentStorage::uriFromPath(dir.filePath("book").toStdString());
  doc.setUri(book);
  EXPECT_TRUE(doc.isDirectory());
  EXPECT_EQ(doc.displayName(), "book");
  EXPECT_EQ(doc.parentUri(), DocumentStorage::uriFromPath(dir.path().toStdString()));
  std::vector<std::string> children = doc.children();
  // The order of children() is not relied on. Sorted, the names are comic.cbz, comic.zip, p1.jpg,
  // page%20image_png, since '1' sorts before 'a', which puts the escaped name at index 3.
  std::sort(children.begin(), children.end());
  ASSERT_EQ(children.size(), 4u);
  EXPECT_EQ(children[3], book + "/page%20image_png");

  struct Case {
    const char* name;
    const char* mime;
  };
  // The zip and the cbz hold the same bytes, so their different types can only come from the name.
  for (const Case& c : {Case{"p1.jpg", "image/jpeg"}, Case{"comic.zip", "application/zip"},
                        Case{"comic.cbz", "application/vnd.comicbook+zip"}}) {
    doc.setUri(book + "/" + c.name);
    EXPECT_FALSE(doc.isDirectory());
    EXPECT_EQ(doc.mimeType(), c.mime) << c.name;
  }

  doc.setUri(book + "/p1.jpg");
  std::vector<std::string> answers;
  doc.on<DocumentEvent>(DocumentStorage::BYTES_READ, [&](DocumentEvent& e) {
    answers.push_back("bytes " + std::to_string(e.bytes->size()));
  });
  doc.on<DocumentEvent>(DocumentStorage::IO_ERROR,
                        [&](DocumentEvent&) { answers.push_back("error"); });
  doc.readAllBytes();
  // The URI changes while the first read is still unanswered. That read must keep the URI it was
  // asked for: answers[0] is the size of p1.jpg, not a second error.
  doc.setUri(book + "/gone.jpg");
  doc.readAllBytes();
  EXPECT_TRUE(answers.empty());  // both answers come from the event loop
  ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0], "bytes " + std::to_string(jpeg(4, 4, 0).size()));
  EXPECT_EQ(answers[1], "error");
}

TEST(DocumentStorage, PicksThroughTheInjectedPicker) {
  std::vector<FileDialog::Kind> asked;
  // Leaving the answer uncalled stands for a cancelled dialog, which must raise no PICKED event.
  // So two questions give a single pick, with the space in its path escaped as %20.
  FileDialog::setPicker([&](FileDialog::Kind k, const std::string&, FileDialog::Answer answer) {
    asked.push_back(k);
    if (k == FileDialog::Kind::Directory) answer("/tmp/some folder");  // a file is cancelled
  });
  DocumentStorage doc;
  std::vector<std::string> picked;
  doc.on<DocumentEvent>(DocumentStorage::PICKED,
                        [&](DocumentEvent& e) { picked.push_back(e.uri); });
  doc.pickDocument();
  doc.pickDirectory();
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(picked, std::vector<std::string>{"file:///tmp/some%20folder"});
  FileDialog::setPicker(nullptr);
}

TEST(SharedObject, CorruptAndUnreadableFilesAreKeptAside) {
  QDir data(SharedObject::directory());
  data.mkpath(".");
  writeFile(data.filePath("s.json"), ziptest::bytesOf("{\"a\": [1, 2"));
  auto so = SharedObject::getLocal("s");
  EXPECT_TRUE(so->data.isEmpty());
  QFile kept(data.filePath("s.json.corrupt"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("{\"a\": [1, 2"));

  so->data.insert("k", 5);
  so->flush();
  // There is no wait after flush(), so the new value must be visible whether or not the queued
  // write has reached the disk.
  EXPECT_EQ(SharedObject::getLocal("s")->data.value("k").toInt(), 5);
  so->clear();
  EXPECT_FALSE(QFile::exists(data.filePath("s.json")));

  // The directory has something in it, so setting it aside must move the whole tree.
  data.mkpath("dir.json/inside");  // a store that cannot be read as a file
  EXPECT_TRUE(SharedObject::getLocal("dir")->data.isEmpty());
  EXPECT_TRUE(QFileInfo(data.filePath("dir.json.corrupt/inside")).isDir());
  EXPECT_FALSE(QFileInfo::exists(data.filePath("dir.json")));
}

// Opening a FIFO for reading blocks until a writer appears, so the store must find out what the
// path is before it opens it.
TEST(SharedObject, AStorePathThatIsNoFileIsSetAsideLikeADirectoryAndNothingWaits) {
  QDir data(SharedObject::directory());
  data.mkpath(".");
  const QByteArray fifo = QFile::encodeName(data.filePath("fifo.json"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const QByteArray socketPath = QFile::encodeName(data.filePath("socket.json"));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating zero, which the zeroed addr already supplies.
  ASSERT_LT(std::size_t(socketPath.size()), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, socketPath.constData(), std::size_t(socketPath.size()));
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_TRUE(QFile::link("/dev/null", data.filePath("device.json")));
  // Uses lstat so that the device entry is reported as the symbolic link it is, not as /dev/null
  // behind it. A missing path gives 0.
  auto kindOf = [](const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  for (const char* name : {"fifo", "socket", "device"}) {
    SCOPED_TRACE(name);
    const QString path = data.filePath(QString(name) + ".json");
    const auto kind = kindOf(path);
    // Read on a thread of its own, so that a read that waits fails the test instead of hanging.
    auto result = std::make_shared<std::promise<std::shared_ptr<SharedObject>>>();
    // The detached thread shares ownership of the promise, so it can still finish after a timeout
    // has ended the test. A future from a promise does not block in its destructor, as one from
    // std::async may.
    std::future<std::shared_ptr<SharedObject>> done = result->get_future();
    std::thread([result, name = std::string(name)] {
      // An exception leaving a thread function would terminate the whole process. As a null result
      // it fails only the ASSERT_TRUE(so) below.
      try {
        result->set_value(SharedObject::getLocal(name));
      } catch (const StoreError&) {
        result->set_value(nullptr);
      }
    }).detach();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK));  // let the waiting open go
      FAIL() << "reading the store waited";
    }
    const std::shared_ptr<SharedObject> so = done.get();
    ASSERT_TRUE(so);
    EXPECT_TRUE(so->data.isEmpty());
    // Kept aside as it was, and the store is a file again after the next write.
    EXPECT_EQ(kindOf(path + ".corrupt"), kind);
    so->data.insert("k", 7);
    so->flush();
    SharedObject::waitForWrites();
    // A regular file here shows that the write replaced the path and did not go through a link to
    // the device.
    EXPECT_EQ(kindOf(path), S_IFREG);
    EXPECT_EQ(SharedObject::getLocal(name)->data.value("k").toInt(), 7);
  }
  ::close(sock);
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A disk that fills up: every write fails as the system says when no space is left.
struct FullDisk {
  int attempts = 0;
  // The writer captures this, so queued writes must be drained before the object goes out of
  // scope.
  FullDisk() {
    SharedObject::setWriter([this](const QString&, const QByteArray&, SharedObject::WriteError& e) {
      ++attempts;
      e.code = ENOSPC;
      e.text = "No space left on device";
      return false;
    });
  }
  ~FullDisk() { SharedObject::setWriter(nullptr); }
};

TEST(SharedObject, AFailedWriteLeavesTheOldFileAndIsToldOncePerRunOfFailures) {
  std::vector<std::string> told;
  SharedObject::setFailureListener([&](const std::string& why) { told.push_back(why); });
  auto so = SharedObject::getLocal("full");
  so->data.insert("page", 4);
  so->flush();
  SharedObject::waitForWrites();
  const QByteArray before = contentOf(so->filePath());
  // contentOf() gives an empty array for an unreadable file too, so without this check the later
  // comparison could match two failures.
  ASSERT_FALSE(before.isEmpty());
  {
    FullDisk disk;
    for (int page = 5; page <= 7; ++page) {
      so->data.insert("page", page);
      so->flush();
      // Waiting in each round keeps the three flushes from being merged, so attempts reaches
      // exactly 3 while the listener hears of the run once.
      SharedObject::waitForWrites();
    }
    EXPECT_EQ(disk.attempts, 3);
    EXPECT_EQ(contentOf(so->filePath()), before);
    EXPECT_EQ(told, std::vector<std::string>{"disk full"});
    // The process goes on with what it meant to write.
    EXPECT_EQ(SharedObject::getLocal("full")->data.value("page").toInt(), 7);
  }
  so->flush();  // space again: written, and the next failure is told again
  SharedObject::waitForWrites();
  EXPECT_EQ(QJsonDocument::fromJson(contentOf(so->filePath())).object().value("page").toInt(), 7);
  {
    FullDisk disk;
    so->flush();
    SharedObject::waitForWrites();
  }
  // The successful write in between ended the first run of failures, so this one is reported as a
  // second.
  EXPECT_EQ(told.size(), 2u);
  SharedObject::setFailureListener(nullptr);
}

TEST(SharedObject, WritesLeaveInOrderAndOneNotStartedIsMergedIntoTheNewer) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<int> written;
  // Notes the value and then holds the write open until release is set. The wait gives up the
  // mutex, which lets the test thread look at written meanwhile.
  SharedObject::setWriter([&](const QString&, const QByteArray& bytes, SharedObject::WriteError&) {
    std::unique_lock lk(m);
    written.push_back(QJsonDocument::fromJson(bytes).object().value("n").toInt());
    cv.wait(lk, [&] { return release; });
    return true;
  });
  auto so = SharedObject::getLocal("order");
  for (int n = 1; n <= 4; ++n) {
    so->data.insert("n", n);
    so->flush();  // never waits for the disk
    // Without this wait, 1 might still be queued when 2 arrives and be merged away. Once 1 is
    // being written, 2 and 3 are replaced in the queue by 4, which gives {1, 4}.
    if (n == 1)
      while (true) {  // the first write has started
        std::lock_guard lk(m);
        if (!written.empty()) break;
      }
  }
  {
    std::lock_guard lk(m);
    release = true;
  }
  cv.notify_all();
  SharedObject::waitForWrites();
  EXPECT_EQ(written, (std::vector<int>{1, 4}));
  SharedObject::setWriter(nullptr);
}

TEST(SharedObject, StoresThatAreNotOursAreKeptAsideNumberedAndNeverDeleted) {
  QDir data(SharedObject::directory());
  data.mkpath(".");
  const QString path = data.filePath("k.json");
  struct Case {
    const char* what;
    QByteArray content;
  };
  // This is valid JSON of MAX_BYTES + 8 bytes, so only its size can be the reason to refuse it.
  const QByteArray huge = "{\"a\":\"" + QByteArray(SharedObject::MAX_BYTES, 'x') + "\"}";
  const std::vector<Case> cases = {
      {"cut JSON", "{\"fileList\": [{\"page\": 3"},
      {"not an object", "[1, 2, 3]"},
      {"empty", ""},
      {"above the size cap", huge},
  };
  // Every round reuses the same path, so each file must have been moved away under a fresh suffix:
  // .corrupt first, then .corrupt.1 to .corrupt.3, with the earlier ones left untouched.
  for (const Case& c : cases) {
    writeFile(path, Bytes(c.content.begin(), c.content.end()));
    EXPECT_TRUE(SharedObject::getLocal("k")->data.isEmpty()) << c.what;
  }
  EXPECT_EQ(contentOf(path + ".corrupt"), cases[0].content);
  EXPECT_EQ(contentOf(path + ".corrupt.1"), cases[1].content);
  EXPECT_EQ(contentOf(path + ".corrupt.2"), cases[2].content);
  EXPECT_EQ(contentOf(path + ".corrupt.3").size(), huge.size());
}

}  // namespace
}  // namespace paxu
