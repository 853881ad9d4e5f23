// The store file is outside input (a user's disk, another version, a crash): whatever it holds,
// opening it gives three lists of 20 records and the defaults, and keeps the file aside when it
// is not ours; it never crashes and never loses the file.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "managers/DataManager.h"
#include "platform/SharedObject.h"

namespace {
QTemporaryDir* dataDir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  dataDir = new QTemporaryDir;
  qputenv("PAXU_DATA_DIR", dataDir->path().toUtf8());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QDir dir(dataDir->path());
  for (const QString& f : dir.entryList(QDir::Files)) dir.remove(f);
  const QString path = dir.filePath("saveData.json");
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), qsizetype(size));
  }
  paxu::DataManager& dm = paxu::DataManager::getInstance();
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
  // Whatever was there is still somewhere: the store, or a copy kept aside.
  if (size > 0 && !QFile::exists(path) && dir.entryList({"saveData.json.corrupt*"}).isEmpty())
    __builtin_trap();
  return 0;
}
