// The store file is outside input (a user's disk, another version, a crash, another reader
// writing the same folder): whatever it holds, opening it gives three lists of 20 records and
// the defaults, and keeps the file aside when it is not ours; a write made after another reader
// replaced the file with these bytes merges them or keeps them aside, and records our page. It
// never crashes, never loses the file, and never holds more than a fixed multiple of its size.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstddef>
#include <climits>
#include <cstdint>

#include "MemoryUse.h"
#include "managers/DataManager.h"
#include "platform/SharedObject.h"

namespace {
QTemporaryDir* dataDir = nullptr;
bool warmingUp = false;

// JSON held as Qt's values takes some times its text; the store's own defaults and lists (some
// 100 KB with the sanitizer's bookkeeping) are the floor.
constexpr long long HEAP_PER_INPUT_BYTE = 64;
constexpr long long HEAP_FLOOR = 1024 * 1024;

void writeBytes(const QString& path, const std::uint8_t* data, std::size_t size) {
  QFile f(path + ".new");
  if (!f.open(QIODevice::WriteOnly)) __builtin_trap();
  f.write(reinterpret_cast<const char*>(data), qsizetype(size));
  f.close();
  // Replaced as another reader replaces it: a new file renamed over the old one.
  if (!QFile::remove(path) && QFile::exists(path)) __builtin_trap();
  if (!QFile::rename(path + ".new", path)) __builtin_trap();
}

bool holdsOurRecord(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QJsonArray list = QJsonDocument::fromJson(f.readAll()).object().value("fileListLocal").toArray();
  for (const QJsonValue& v : list)
    if (v.toObject().value("filePath").toString() == "/ours.cbz") return true;
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  dataDir = new QTemporaryDir;
  qputenv("PAXU_DATA_DIR", dataDir->path().toUtf8());
  // Once before any input, so that what the first use of the store sets up for good (the writer
  // thread, Qt's first JSON and file use) is not counted against the input.
  const char warmUp[] = "{}";
  warmingUp = true;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(warmUp), sizeof warmUp - 1);
  warmingUp = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QDir dir(dataDir->path());
  for (const QString& f : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) dir.remove(f);
  const QString path = dir.filePath("saveData.json");
  const long long limit = warmingUp ? LLONG_MAX
                                    : HEAP_FLOOR + HEAP_PER_INPUT_BYTE * static_cast<long long>(size);
  paxu::DataManager& dm = paxu::DataManager::getInstance();

  // The bytes as the store this reader opens.
  writeBytes(path, data, size);
  const long long opened = fuzzmemory::peakDuring([&] {
    try {
      dm.connect();
      for (const char* location : {"", "local", "net"}) {
        if (dm.getFileDataList(location).size() < 1) __builtin_trap();
        (void)dm.getFileData(0, location).page();
      }
      if (dm.getTimerPeriod() == 0) __builtin_trap();
      dm.insertFileData(paxu::History(0, "/a.cbz", "local", "/", "a.cbz", 1, 2), "local");
      dm.close();
    } catch (const paxu::StoreError&) {
      dm.close();
    }
    paxu::SharedObject::waitForWrites();
  });
  if (opened > limit) __builtin_trap();
  // Whatever was there is still somewhere: the store, or a copy kept aside.
  if (size > 0 && !QFile::exists(path) && dir.entryList({"saveData.json.corrupt*"}).isEmpty())
    __builtin_trap();

  // The bytes as another reader's write, made after this reader read the store and before it
  // writes its page: the write merges them, or keeps them aside when they are no store.
  for (const QString& f : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) dir.remove(f);
  QJsonParseError err{};
  const QJsonDocument theirs = QJsonDocument::fromJson(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &err);
  const bool aStore = err.error == QJsonParseError::NoError && theirs.isObject();
  long long merged = 0;
  try {
    dm.connect();
    paxu::SharedObject::waitForWrites();  // the defaults of a new store are on disk first
    writeBytes(path, data, size);
    merged = fuzzmemory::peakDuring([&] {
      dm.insertFileData(paxu::History(0, "/ours.cbz", "local", "/", "ours.cbz", 1, 3), "local");
      dm.close();
      paxu::SharedObject::waitForWrites();
    });
  } catch (const paxu::StoreError&) {
    dm.close();
    paxu::SharedObject::waitForWrites();
  }
  if (merged > limit) __builtin_trap();
  // Bytes that are no store are kept aside and our page is written; a store's records are
  // merged with ours, the newer of each comic kept (a list of later records may push ours out).
  QFile written(path);
  if (!written.open(QIODevice::ReadOnly)) __builtin_trap();
  const QJsonDocument now = QJsonDocument::fromJson(written.readAll());
  if (!now.isObject() || !now.object().value("fileListLocal").isArray()) __builtin_trap();
  if (!aStore && !holdsOurRecord(path)) __builtin_trap();
  if (!aStore && size > 0 && dir.entryList({"saveData.json.corrupt*"}).isEmpty()) __builtin_trap();
  return 0;
}
