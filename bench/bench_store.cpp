// The store's part of a page turn: what the event thread spends recording the page in a full
// history (three lists of 20 records), the disk write itself being left to the writer:
//   store_write_ms       the history as the reader keeps it
//   store_write_500_ms   a store whose lists hold 500 records each (written by some other tool)
#include <QApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <string>

#include "BenchUtil.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/History.h"
#include "platform/SharedObject.h"

int main(int argc, char** argv) {
  paxu::bench::useOffscreen();
  paxu::bench::Figures f(argc, argv);
  const bool small = f.want("store_write_ms"), large = f.want("store_write_500_ms");
  if (!small && !large) return 0;
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  qputenv("PAXU_DATA_DIR", tmp.filePath("data").toUtf8());

  paxu::DataManager& dm = paxu::DataManager::getInstance();
  dm.connect();
  const std::string dir = tmp.path().toStdString() + "/comics/";
  for (int i = 0; i < paxu::DataManager::FILE_COUNT; ++i) {
    const std::string name = "volume " + std::to_string(i) + ".cbz";
    dm.insertFileData(paxu::History(0, dir + name, "local", dir, name, 123456789, i), "local");
  }
  dm.close();
  paxu::DataManager::waitForWrites();

  paxu::FileManager& fm = paxu::FileManager::getInstance();
  paxu::FileManager::setFilePath(dir + "volume 7.cbz");
  fm.setTotalPage(200);
  int page = 0;
  auto turns = [&] {
    return paxu::bench::medianMs(
        [&] {
          fm.setPage(page++ % 200);
          fm.updateHistoryData();
        },
        400, 20);
  };
  if (small) {
    const double ms = turns();
    paxu::DataManager::waitForWrites();
    f.print("store_write_ms", ms, "ms");
  }
  if (large) {
    // Lists only ever lose their last record as a new one comes in, so a long one stays long.
    auto so = paxu::SharedObject::getLocal(paxu::DataManager::SAVE_DATA);
    QJsonArray list;
    for (int i = 0; i < 500; ++i) {
      const std::string name = "volume " + std::to_string(i) + ".cbz";
      list.append(paxu::History(0, dir + name, "local", dir, name, 123456789, i).getJsonObject());
    }
    for (const char* key : {"fileList", "fileListLocal", "fileListNet"}) so->data.insert(key, list);
    so->flush();
    paxu::DataManager::waitForWrites();
    f.print("store_write_500_ms", turns(), "ms");
    paxu::DataManager::waitForWrites();
  }
  return 0;
}
