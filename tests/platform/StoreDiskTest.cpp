// The store's own writer on real file systems that refuse it: one that fills up part way through
// a write, and one mounted read-only. No writer is swapped in: these go through flush(), the
// write queue and the temporary-file-and-rename of the default writer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/SharedObject.h"
#include "support/ScratchFilesystem.h"

namespace paxu {
namespace {

using testsupport::ScratchFilesystem;

// The stores of this test live in `dir`; the writer is the program's own.
class StoreIn {
 public:
  explicit StoreIn(const QString& dir) : _before(qgetenv("PAXU_DATA_DIR")) {
    qputenv("PAXU_DATA_DIR", dir.toUtf8());
    SharedObject::setWriter(nullptr);
    SharedObject::setFailureListener([this](const std::string& why) { told.push_back(why); });
  }
  ~StoreIn() {
    SharedObject::waitForWrites();
    SharedObject::setFailureListener(nullptr);
    qputenv("PAXU_DATA_DIR", _before);
  }
  std::vector<std::string> told;

 private:
  QByteArray _before;
};

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store far larger than the room left, written in one go: the disk takes part of it.
void fillBeyond(SharedObject& so) {
  so.data.insert("history", QString(256 * 1024, QChar('p')));
  so.flush();
  SharedObject::waitForWrites();
}

TEST(StoreOnDisk, AWriteTheDiskCannotHoldLeavesTheOldFileWholeAndIsTold) {
  ScratchFilesystem fs("64k");
  // Without a file system of our own, a file size limit cuts the write short the same way.
  std::unique_ptr<QTemporaryDir> plain;
  rlimit oldLimit{};
  const bool limited = !fs.ok();
  if (limited) {
    plain = std::make_unique<QTemporaryDir>();
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    signal(SIGXFSZ, SIG_IGN);
  }
  const QString dir = limited ? plain->path() : fs.path();
  StoreIn in(dir);
  auto so = SharedObject::getLocal("saveData");
  so->data.insert("page", 4);
  so->flush();
  SharedObject::waitForWrites();
  const QByteArray before = contentOf(so->filePath());
  ASSERT_FALSE(before.isEmpty());
  if (limited) {
    rlimit small = oldLimit;
    small.rlim_cur = 32 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
  }

  fillBeyond(*so);
  if (limited) setrlimit(RLIMIT_FSIZE, &oldLimit);

  EXPECT_TRUE(contentOf(so->filePath()) == before) << "the old file was replaced";
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"saveData.json"})
      << "the part written is not left behind";
  ASSERT_EQ(in.told.size(), 1u);
  if (!limited) {
    EXPECT_EQ(in.told[0], "disk full");
  }
  // Room again: the same data is written whole.
  so->data.insert("history", QString("short"));
  so->flush();
  SharedObject::waitForWrites();
  EXPECT_EQ(QJsonDocument::fromJson(contentOf(so->filePath())).object().value("history"),
            QString("short"));
}

TEST(StoreOnDisk, AReadOnlyFolderRefusesWritesAndKeepsADamagedStoreWhereItIs) {
  ScratchFilesystem fs("256k");
  if (!fs.ok()) GTEST_SKIP() << "this machine lets no test mount a file system";
  const QByteArray good = "{\"page\":4}", damaged = "{\"page\":";
  for (const auto& [name, bytes] : {std::pair{"good", good}, std::pair{"damaged", damaged}}) {
    QFile f(fs.path() + "/" + name + ".json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  StoreIn in(fs.readOnlyPath());
  auto so = SharedObject::getLocal("good");
  EXPECT_EQ(so->data.value("page").toInt(), 4);
  so->data.insert("page", 5);
  so->flush();
  SharedObject::waitForWrites();
  EXPECT_EQ(in.told.size(), 1u);
  EXPECT_EQ(contentOf(so->filePath()), good);

  // It cannot be set aside here, so it is not used, and it is still there as it was.
  EXPECT_THROW(SharedObject::getLocal("damaged"), StoreError);
  EXPECT_EQ(contentOf(fs.readOnlyPath() + "/damaged.json"), damaged);
  EXPECT_FALSE(QFile::exists(fs.readOnlyPath() + "/damaged.json.corrupt"));
}

}  // namespace
}  // namespace paxu
