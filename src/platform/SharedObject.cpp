#include "platform/SharedObject.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>
#include <map>

namespace paxu {

namespace {

// Tells two versions of a file apart: every atomic replace makes a new inode.
struct FileSignature {
  ino_t inode = 0;
  off_t size = -1;
  long long mtimeNs = 0;
  bool operator==(const FileSignature&) const = default;
};

bool signatureOf(const QString& path, FileSignature& sig) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  sig = {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  return true;
}

struct Parsed {
  FileSignature signature;
  QJsonObject data;
};

std::map<QString, Parsed>& parsedFiles() {
  static std::map<QString, Parsed> files;
  return files;
}

void remember(const QString& path, const QJsonObject& data) {
  FileSignature sig;
  if (signatureOf(path, sig))
    parsedFiles()[path] = {sig, data};
  else
    parsedFiles().erase(path);
}

}  // namespace

QString SharedObject::directory() {
  QByteArray env = qgetenv("PAXU_DATA_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::shared_ptr<SharedObject> SharedObject::getLocal(const std::string& name) {
  QString path = QDir(directory()).filePath(QString::fromStdString(name) + ".json");
  std::shared_ptr<SharedObject> so(new SharedObject(path));
  so->read();
  return so;
}

void SharedObject::read() {
  QFile f(_path);
  if (!f.exists()) return;
  FileSignature sig;
  auto known = parsedFiles().find(_path);
  if (known != parsedFiles().end() && signatureOf(_path, sig) && sig == known->second.signature) {
    data = known->second.data;
    return;
  }
  if (!f.open(QIODevice::ReadOnly))
    throw StoreError("cannot read " + _path.toStdString() + ": " + f.errorString().toStdString());
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw StoreError("cannot read " + _path.toStdString() + ": " + f.errorString().toStdString());
  f.close();
  parse(bytes);
}

void SharedObject::parse(const QByteArray& bytes) {
  QJsonParseError err{};
  QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError) {
    keepCorrupt(err.errorString());
  } else if (!doc.isObject()) {
    keepCorrupt("not a JSON object");
  } else {
    data = doc.object();
    remember(_path, data);
  }
}

void SharedObject::keepCorrupt(const QString& why) {
  QString kept = _path + ".corrupt";
  QFile::remove(kept);
  if (!QFile::rename(_path, kept))
    throw StoreError("cannot set aside corrupt store " + _path.toStdString());
  std::fprintf(stderr, "paxu: store %s could not be parsed (%s); kept as %s\n", qPrintable(_path),
               qPrintable(why), qPrintable(kept));
  data = {};
}

void SharedObject::flush() {
  QDir().mkpath(QFileInfo(_path).absolutePath());
  QSaveFile f(_path);
  if (!f.open(QIODevice::WriteOnly))
    throw StoreError("cannot write " + _path.toStdString() + ": " + f.errorString().toStdString());
  f.write(QJsonDocument(data).toJson(QJsonDocument::Compact));
  if (!f.commit()) {
    parsedFiles().erase(_path);
    throw StoreError("cannot write " + _path.toStdString() + ": " + f.errorString().toStdString());
  }
  remember(_path, data);
}

void SharedObject::clear() {
  data = {};
  parsedFiles().erase(_path);
  if (QFile::exists(_path) && !QFile::remove(_path))
    throw StoreError("cannot erase " + _path.toStdString());
}

}  // namespace paxu
