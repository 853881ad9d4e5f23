// The store's part of a page turn: what the event thread spends recording the page in a full
// history (three lists of 20 records), the disk write itself being left to the writer.
#include <QApplication>
#include <QTemporaryDir>
#include <string>

#include "BenchUtil.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/History.h"

int main(int argc, char** argv) {
  paxu::bench::useOffscreen();
  paxu::bench::Figures f(argc, argv);
  if (!f.want("store_write_ms")) return 0;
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
  const double ms = paxu::bench::medianMs(
      [&] {
        fm.setPage(page++ % 200);
        fm.updateHistoryData();
      },
      400, 20);
  paxu::DataManager::waitForWrites();
  f.print("store_write_ms", ms, "ms");
  return 0;
}
