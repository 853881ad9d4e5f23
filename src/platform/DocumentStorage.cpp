/*
 * Turns a file URI into answers about the document it names, and delivers contents and user picks
 * as events. The queries convert the URI to a local path on each call and look at the disk afresh,
 * so nothing is cached between them. Reading and picking finish later through callbacks, which
 * hold a weak reference to _alive and do nothing once this object is gone.
 */
#include "platform/DocumentStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include "platform/ImageDecoder.h"

namespace paxu {

namespace {

QString localPath(const std::string& uri) {
  return QString::fromStdString(DocumentStorage::pathFromUri(uri));
}

}  // namespace

DocumentStorage::DocumentStorage() = default;
DocumentStorage::~DocumentStorage() { *_alive = false; }

std::string DocumentStorage::uriFromPath(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path))
      .toString(QUrl::FullyEncoded)
      .toStdString();
}

std::string DocumentStorage::pathFromUri(const std::string& uri) {
  QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
  if (!url.isValid() || !url.isLocalFile()) return {};
  return url.toLocalFile().toStdString();
}

bool DocumentStorage::isDirectory() const {
  QString p = localPath(_uri);
  return !p.isEmpty() && QFileInfo(p).isDir();
}

bool DocumentStorage::exists() const {
  QString p = localPath(_uri);
  return !p.isEmpty() && QFileInfo::exists(p);
}

std::string DocumentStorage::mimeType() const {
  QString p = localPath(_uri);
  if (p.isEmpty()) return {};
  QFileInfo info(p);
  if (info.isDir()) return "inode/directory";
  return QMimeDatabase().mimeTypeForFile(info).name().toStdString();
}

// The part after the last slash, so a URI ending in a slash gives an empty name.
std::string DocumentStorage::displayName() const {
  QString p = localPath(_uri);
  return p.isEmpty() ? std::string() : QFileInfo(p).fileName().toStdString();
}

std::string DocumentStorage::parentUri() const {
  QString p = localPath(_uri);
  if (p.isEmpty()) return {};
  return uriFromPath(QFileInfo(p).absolutePath().toStdString());
}

std::vector<std::string> DocumentStorage::children() const {
  std::vector<std::string> out;
  QString p = localPath(_uri);
  if (p.isEmpty()) return out;
  QDir dir(p);
  // Hidden and system entries are listed too, in no particular order; without NoDotAndDotDot the
  // list would hold the directory itself and its parent.
  for (const QFileInfo& e : dir.entryInfoList(
           QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted))
    out.push_back(uriFromPath(e.absoluteFilePath().toStdString()));
  return out;
}

void DocumentStorage::readAllBytes() {
  // Copied so that the event names the document asked for, even if _uri changes before it is
  // delivered.
  std::string uri = _uri;
  std::string path = pathFromUri(uri);
  std::string error;
  ByteSourcePtr bytes;
  if (path.empty())
    error = "not a document: " + uri;
  else
    bytes = ByteSource::mapFile(path, &error);
  std::weak_ptr<bool> alive = _alive;
  // The file is mapped during the call, but success and failure alike are reported from the event
  // thread's queue.
  ImageDecoder::postToEventThread([this, alive, uri, bytes, error] {
    if (alive.expired()) return;
    if (bytes) {
      DocumentEvent e(BYTES_READ, uri);
      e.bytes = bytes;
      dispatchEvent(e);
    } else {
      DocumentEvent e(IO_ERROR, uri);
      e.message = error;
      dispatchEvent(e);
    }
  });
}

void DocumentStorage::answerPick(const std::string& path) {
  DocumentEvent e(PICKED, uriFromPath(path));
  dispatchEvent(e);
}

void DocumentStorage::pickDocument(const std::string&) {
  std::weak_ptr<bool> alive = _alive;
  FileDialog::browse(FileDialog::Kind::OpenFile, "", [this, alive](const std::string& path) {
    if (!alive.expired()) answerPick(path);
  });
}

void DocumentStorage::pickDirectory() {
  std::weak_ptr<bool> alive = _alive;
  FileDialog::browse(FileDialog::Kind::Directory, "", [this, alive](const std::string& path) {
    if (!alive.expired()) answerPick(path);
  });
}

}  // namespace paxu
