#include "platform/SharedObject.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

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

bool failWith(SharedObject::WriteError& error, int code, const QString& text) {
  error.code = code;
  error.text = text;
  return false;
}

// Write, flush, sync, and only then the rename that replaces the old file; the directory is
// synced after it so the rename itself survives a power cut.
bool writeAndSync(const QString& path, const QByteArray& bytes, SharedObject::WriteError& error) {
  const QString dir = QFileInfo(path).absolutePath();
  QDir().mkpath(dir);
  QSaveFile f(path);
  errno = 0;
  if (!f.open(QIODevice::WriteOnly)) return failWith(error, errno, f.errorString());
  errno = 0;
  if (f.write(bytes) != bytes.size() || !f.flush()) {
    // A write cut short by a full disk is no error to the file; errno says why.
    const int code = errno;
    const QString text = f.error() == QFileDevice::NoError && code
                             ? QString::fromLocal8Bit(std::strerror(code))
                             : f.errorString();
    f.cancelWriting();
    return failWith(error, code, text);
  }
  if (::fsync(f.handle()) != 0) {
    const int code = errno;
    f.cancelWriting();
    return failWith(error, code, QString::fromLocal8Bit(std::strerror(code)));
  }
  errno = 0;
  if (!f.commit()) return failWith(error, errno, f.errorString());
  int dfd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string reasonOf(const SharedObject::WriteError& e) {
  if (e.code == ENOSPC || e.code == EDQUOT ||
      e.text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)), Qt::CaseInsensitive))
    return "disk full";
  if (!e.text.isEmpty()) return e.text.toStdString();
  return e.code ? std::strerror(e.code) : "write failed";
}

// What this process knows of each store file: the data of its last flush (still to reach the
// disk, or failed to), or the data parsed from the version of the file with that signature.
struct Known {
  QJsonObject data;
  FileSignature signature;
  bool unwritten = false;
  std::uint64_t generation = 0;
};

class WriteQueue {
 public:
  static WriteQueue& instance() {
    static WriteQueue queue;
    return queue;
  }

  ~WriteQueue() {
    {
      std::lock_guard lk(_m);
      _stop = true;
      _exiting = true;
    }
    _work.notify_all();
    if (_thread.joinable()) _thread.join();
  }

  // The data is shared, not copied: the writer turns it into bytes when it gets to it.
  // Answers the generation that names this data.
  std::uint64_t enqueue(const QString& path, const QJsonObject& data) {
    std::lock_guard lk(_m);
    Known& k = _known[path];
    k.data = data;
    k.unwritten = true;
    k.generation = ++_generation;
    for (Job& j : _jobs)
      if (j.path == path) {  // not started yet: the newer data replaces it in its place
        j.data = data;
        j.generation = k.generation;
        return k.generation;
      }
    _jobs.push_back({path, data, k.generation});
    if (!_thread.joinable()) _thread = std::thread([this] { run(); });
    _work.notify_one();
    return k.generation;
  }

  bool lookup(const QString& path, QJsonObject& data, std::uint64_t& generation) {
    std::lock_guard lk(_m);
    auto it = _known.find(path);
    if (it == _known.end()) return false;
    FileSignature sig;
    if (!it->second.unwritten && !(signatureOf(path, sig) && sig == it->second.signature))
      return false;
    data = it->second.data;
    generation = it->second.generation;
    return true;
  }

  // Answers the generation given to the data, 0 when the file has gone meanwhile.
  std::uint64_t rememberParsed(const QString& path, const QJsonObject& data) {
    std::lock_guard lk(_m);
    FileSignature sig;
    if (!signatureOf(path, sig)) {
      _known.erase(path);
      return 0;
    }
    _known[path] = {data, sig, false, ++_generation};
    return _generation;
  }

  void forget(const QString& path) {
    std::lock_guard lk(_m);
    _known.erase(path);
  }

  void waitIdle() {
    std::unique_lock lk(_m);
    _idle.wait(lk, [this] { return _jobs.empty() && !_busy; });
  }

  void setWriter(SharedObject::Writer w) {
    std::lock_guard lk(_m);
    _writer = w ? std::move(w) : SharedObject::Writer(writeAndSync);
  }

  void setListener(std::function<void(const std::string&)> l) {
    std::lock_guard lk(_m);
    _listener = std::move(l);
  }

  void deliver() {
    std::function<void(const std::string&)> listener;
    std::string reason;
    {
      std::lock_guard lk(_m);
      if (_failure.empty()) return;
      reason = std::exchange(_failure, {});
      listener = _listener;
    }
    if (listener) listener(reason);
  }

 private:
  struct Job {
    QString path;
    QJsonObject data;
    std::uint64_t generation = 0;
  };

  void run() {
    std::unique_lock lk(_m);
    for (;;) {
      _work.wait(lk, [this] { return _stop || !_jobs.empty(); });
      if (_jobs.empty()) return;
      Job job = std::move(_jobs.front());
      _jobs.pop_front();
      _busy = true;
      SharedObject::Writer writer = _writer;
      lk.unlock();
      const QByteArray bytes = QJsonDocument(job.data).toJson(QJsonDocument::Compact);
      job.data = {};
      SharedObject::WriteError error;
      const bool ok = writer(job.path, bytes, error);
      FileSignature sig;
      const bool signed_ = ok && signatureOf(job.path, sig);
      lk.lock();
      _busy = false;
      auto it = _known.find(job.path);
      if (ok) {
        _told = false;
        if (it != _known.end() && it->second.generation == job.generation) {
          it->second.unwritten = !signed_;
          it->second.signature = sig;
        }
      } else {
        std::fprintf(stderr, "paxu: store %s not written: %s\n", qPrintable(job.path),
                     qPrintable(error.text));
        if (!_told) {
          _told = true;
          _failure = reasonOf(error);
          if (!_exiting && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { WriteQueue::instance().deliver(); },
                Qt::QueuedConnection);
        }
      }
      if (_jobs.empty()) _idle.notify_all();
    }
  }

  std::mutex _m;
  std::condition_variable _work, _idle;
  std::deque<Job> _jobs;
  std::map<QString, Known> _known;
  std::uint64_t _generation = 0;
  bool _busy = false, _stop = false, _exiting = false, _told = false;
  std::string _failure;
  SharedObject::Writer _writer = writeAndSync;
  std::function<void(const std::string&)> _listener;
  std::thread _thread;
};

bool onEventThread() {
  auto* app = QCoreApplication::instance();
  return app && app->thread() == QThread::currentThread();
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

namespace {
// Why a path that is there cannot be a store file, or "" when it is a regular file. Only a
// regular file is opened: opening a FIFO waits for a writer that may never come.
std::string notAFile(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "file to open is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  return "not a regular file";
}
}  // namespace

void SharedObject::read() {
  _version = 0;
  if (WriteQueue::instance().lookup(_path, data, _version)) return;
  // Opened without waiting, then looked at: what is checked is what was opened.
  const int fd = ::open(QFile::encodeName(_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code != ENOENT) cannotRead(code, QString::fromLocal8Bit(std::strerror(code)));
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    cannotRead(code, QString::fromLocal8Bit(std::strerror(code)));
    return;
  }
  if (const std::string why = notAFile(st.st_mode); !why.empty()) {
    ::close(fd);
    cannotRead(0, QString::fromStdString(why));
    return;
  }
  QFile f;
  errno = 0;
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    cannotRead(errno, f.errorString());
    return;
  }
  if (st.st_size > MAX_BYTES) {
    f.close();
    keepCorrupt(QString("larger than %1 bytes").arg(MAX_BYTES));
    return;
  }
  errno = 0;
  QByteArray bytes = f.read(MAX_BYTES + 1);
  if (f.error() != QFileDevice::NoError) {
    cannotRead(errno, f.errorString());
    return;
  }
  f.close();
  if (bytes.size() > MAX_BYTES) {
    keepCorrupt(QString("larger than %1 bytes").arg(MAX_BYTES));
    return;
  }
  parse(bytes);
}

namespace {
// Failures that tell nothing of the file: the process is short of something for a while.
bool passing(int code) {
  return code == EMFILE || code == ENFILE || code == ENOMEM || code == EINTR || code == EAGAIN;
}
}  // namespace

void SharedObject::cannotRead(int code, const QString& text) {
  if (passing(code))
    throw StoreError("cannot read " + _path.toStdString() + ": " + text.toStdString());
  keepCorrupt("cannot be read: " + text);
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
    _version = WriteQueue::instance().rememberParsed(_path, data);
  }
}

namespace {
QString freeCorruptName(const QString& path) {
  QString kept = path + ".corrupt";
  for (int n = 1; QFileInfo::exists(kept); ++n) kept = path + ".corrupt." + QString::number(n);
  return kept;
}
}  // namespace

void SharedObject::keepCorrupt(const QString& why) {
  const QString kept = freeCorruptName(_path);
  if (!QFile::rename(_path, kept))
    throw StoreError("cannot set aside corrupt store " + _path.toStdString());
  std::fprintf(stderr, "paxu: store %s could not be used (%s); kept as %s\n", qPrintable(_path),
               qPrintable(why), qPrintable(kept));
  WriteQueue::instance().forget(_path);
  data = {};
  _version = 0;
}

QString SharedObject::keepCopyAsCorrupt(const QString& why) {
  if (!QFileInfo::exists(_path)) return {};
  const QString kept = freeCorruptName(_path);
  if (!QFile::copy(_path, kept)) {
    std::fprintf(stderr, "paxu: could not keep a copy of store %s\n", qPrintable(_path));
    return {};
  }
  std::fprintf(stderr, "paxu: store %s has parts of the wrong type (%s); kept as %s\n",
               qPrintable(_path), qPrintable(why), qPrintable(kept));
  return kept;
}

void SharedObject::flush() { _version = WriteQueue::instance().enqueue(_path, data); }

void SharedObject::clear() {
  waitForWrites();
  data = {};
  _version = 0;
  WriteQueue::instance().forget(_path);
  if (QFile::exists(_path) && !QFile::remove(_path))
    throw StoreError("cannot erase " + _path.toStdString());
}

void SharedObject::waitForWrites() {
  WriteQueue::instance().waitIdle();
  if (onEventThread()) deliverFailures();
}

void SharedObject::setWriter(Writer writer) { WriteQueue::instance().setWriter(std::move(writer)); }

void SharedObject::setFailureListener(std::function<void(const std::string&)> listener) {
  WriteQueue::instance().setListener(std::move(listener));
}

void SharedObject::deliverFailures() { WriteQueue::instance().deliver(); }

}  // namespace paxu
