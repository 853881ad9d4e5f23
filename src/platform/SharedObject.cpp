#include "platform/SharedObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

namespace paxu {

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
  if (!f.open(QIODevice::ReadOnly))
    throw StoreError("cannot read " + _path.toStdString() + ": " + f.errorString().toStdString());
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw StoreError("cannot read " + _path.toStdString() + ": " + f.errorString().toStdString());
  f.close();
  QJsonParseError err{};
  QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
  if (err.error != QJsonParseError::NoError)
    keepCorrupt(err.errorString());
  else if (!doc.isObject())
    keepCorrupt("not a JSON object");
  else
    data = doc.object().toVariantMap();
}

void SharedObject::keepCorrupt(const QString& why) {
  QString kept = _path + ".corrupt";
  QFile::remove(kept);
  if (!QFile::rename(_path, kept))
    throw StoreError("cannot set aside corrupt store " + _path.toStdString());
  std::fprintf(stderr, "paxu: store %s could not be parsed (%s); kept as %s\n",
               qPrintable(_path), qPrintable(why), qPrintable(kept));
  data.clear();
}

void SharedObject::flush() {
  QDir().mkpath(QFileInfo(_path).absolutePath());
  QSaveFile f(_path);
  if (!f.open(QIODevice::WriteOnly))
    throw StoreError("cannot write " + _path.toStdString() + ": " + f.errorString().toStdString());
  f.write(QJsonDocument(QJsonObject::fromVariantMap(data)).toJson(QJsonDocument::Indented));
  if (!f.commit())
    throw StoreError("cannot write " + _path.toStdString() + ": " + f.errorString().toStdString());
}

void SharedObject::clear() {
  data.clear();
  if (QFile::exists(_path) && !QFile::remove(_path))
    throw StoreError("cannot erase " + _path.toStdString());
}

}  // namespace paxu
