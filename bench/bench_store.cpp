// The store's part of a page turn: what the event thread spends recording the page in a full
// history (three lists of 20 records), the disk write itself being left to the writer:
//   store_write_ms       the history as the reader keeps it
//   store_write_500_ms   a store whose lists hold 500 records each (written by some other tool)
//   store_merge_write_ms a write after another reader replaced the file: from the flush to the
//                        merged file in place (the writer's lock, read, merge, encode, write and
//                        rename); the disk's own sync, the same for every write, is left out
//   store_merge_write_synced_ms  the same with that sync, as the reader writes
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/History.h"
#include "platform/SharedObject.h"

int main(int argc, char** argv) {
  paxu::bench::useOffscreen();
  paxu::bench::Figures f(argc, argv);
  const bool small = f.want("store_write_ms"), large = f.want("store_write_500_ms");
  const bool merge = f.want("store_merge_write_ms"), synced = f.want("store_merge_write_synced_ms");
  if (!small && !large && !merge && !synced) return 0;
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
  auto mergedWrites = [&] {
    // The other reader's version: the same history with one comic at another page, written
    // beside the store and renamed over it before each of our writes.
    const QString path = paxu::SharedObject::getLocal(paxu::DataManager::SAVE_DATA)->filePath();
    const QString theirs = path + ".theirs";
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
      dm.connect();
      {
        QFile in(path);
        in.open(QIODevice::ReadOnly);
        QJsonObject other = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray local = other.value("fileListLocal").toArray();
        QJsonObject first = local.at(3).toObject();
        first.insert("page", i);
        first.insert("date", QDateTime::currentDateTime().addSecs(60).toString(Qt::ISODateWithMs));
        local[3] = first;
        other.insert("fileListLocal", local);
        QFile out(theirs);
        out.open(QIODevice::WriteOnly);
        out.write(QJsonDocument(other).toJson(QJsonDocument::Compact));
      }
      QFile::remove(path);
      QFile::rename(theirs, path);
      const double start = paxu::bench::nowMs();
      dm.insertFileData(paxu::History(0, dir + "new.cbz", "local", dir, "new.cbz", 1, i), "local");
      dm.close();
      paxu::DataManager::waitForWrites();
      times.push_back(paxu::bench::nowMs() - start);
    }
    return paxu::bench::median(times);
  };
  if (synced) f.print("store_merge_write_synced_ms", mergedWrites(), "ms");
  if (merge) {
    paxu::SharedObject::setWriter([](const QString& path, const QByteArray& bytes,
                                     paxu::SharedObject::WriteError&) {
      QFile out(path + ".new");
      if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return false;
      out.close();
      return std::rename(QFile::encodeName(path + ".new").constData(),
                         QFile::encodeName(path).constData()) == 0;
    });
    f.print("store_merge_write_ms", mergedWrites(), "ms");
    paxu::SharedObject::setWriter(nullptr);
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
