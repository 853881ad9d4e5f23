#pragma once
// A named persistent key-value store: one JSON document per store in the data folder
// (PAXU_DATA_DIR, else the platform's application data folder), replaced atomically on
// every flush. A document read or written before is not parsed again while the file is
// unchanged. A document that cannot be parsed is kept beside it as NAME.json.corrupt and
// the store starts empty.
#include <QJsonObject>
#include <memory>
#include <stdexcept>
#include <string>

namespace paxu {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SharedObject {
 public:
  // Opens (reads) the store. Throws StoreError when its file exists but cannot be read.
  static std::shared_ptr<SharedObject> getLocal(const std::string& name);
  static QString directory();
  QString filePath() const { return _path; }

  // Dates are kept as ISO 8601 text.
  QJsonObject data;

  // Writes data out. Throws StoreError when it cannot be written.
  void flush();
  // Erases every key, on disk too.
  void clear();

 private:
  explicit SharedObject(QString path) : _path(std::move(path)) {}
  void read();
  void parse(const QByteArray& bytes);
  void keepCorrupt(const QString& why);
  QString _path;
};

}  // namespace paxu
