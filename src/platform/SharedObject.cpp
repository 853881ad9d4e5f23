#include "platform/SharedObject.h"

#include <fcntl.h>
#include <sys/file.h>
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
  // No real file has this size, so a default signature matches none.
  off_t size = -1;
  long long mtimeNs = 0;
  bool operator==(const FileSignature&) const = default;
};

bool signatureOf(const QString& path, FileSignature& sig) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
  // Seconds and nanoseconds are joined in one number: 5 s and 20 ns give 5000000020.
  sig = {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  return true;
}

// Always returns false, so that a failing step can fill the error and return in one statement.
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

// The text is searched too, because a full disk may be reported there while the code is 0 or
// something else. The system's text comes next, then the code's own.
std::string reasonOf(const SharedObject::WriteError& e) {
  if (e.code == ENOSPC || e.code == EDQUOT ||
      e.text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)), Qt::CaseInsensitive))
    return "disk full";
  if (!e.text.isEmpty()) return e.text.toStdString();
  return e.code ? std::strerror(e.code) : "write failed";
}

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

QString freeCorruptName(const QString& path) {
  QString kept = path + ".corrupt";
  for (int n = 1; QFileInfo::exists(kept); ++n) kept = path + ".corrupt." + QString::number(n);
  return kept;
}

// The store's folder locked against the writers of other processes (an advisory lock, which
// every reader process takes around its read, merge and replace). Released when it goes.
class FolderLock {
 public:
  explicit FolderLock(const QString& path) {
    const QString dir = QFileInfo(path).absolutePath();
    QDir().mkpath(dir);
    _fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (_fd < 0) return;
    while (::flock(_fd, LOCK_EX) != 0)
      if (errno != EINTR) {
        std::fprintf(stderr, "paxu: store folder %s not locked: %s\n", qPrintable(dir),
                     std::strerror(errno));
        break;
      }
  }
  ~FolderLock() {
    if (_fd >= 0) ::close(_fd);  // closing the last descriptor releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int _fd = -1;
};

// What the file holds now, read under the folder lock. None: there is no file (or none that is a
// store: that one is kept aside, as a read keeps it, and the write goes on as if there were
// none). Same: it holds the bytes given, byte for byte. Otherwise its data is parsed into out.
enum class Found { None, Same, Other };
Found readTheirs(const QString& path, const QByteArray& known, QJsonObject& out) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Found::None;
  struct stat st {};
  QString why;
  if (::fstat(fd, &st) != 0) {
    why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
  } else if (const std::string kind = notAFile(st.st_mode); !kind.empty()) {
    why = QString::fromStdString(kind);
    ::close(fd);
  } else if (st.st_size > SharedObject::MAX_BYTES) {
    why = QString("larger than %1 bytes").arg(SharedObject::MAX_BYTES);
    ::close(fd);
  } else {
    QFile f;
    QByteArray bytes;
    // As much as the file holds and one byte more (to see it grow), not the largest a store
    // may be: a read of n bytes sets aside n bytes before it reads.
    if (f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      bytes = f.read(qint64(st.st_size) + 1);
      if (bytes.size() > st.st_size) bytes += f.read(SharedObject::MAX_BYTES + 1 - bytes.size());
    } else {
      ::close(fd);
    }
    if (!known.isNull() && bytes == known) return Found::Same;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
      why = err.errorString();
    else if (!doc.isObject())
      why = "not a JSON object";
    else
      out = doc.object();
  }
  if (why.isEmpty()) return Found::Other;
  const QString kept = freeCorruptName(path);
  if (QFile::rename(path, kept))
    std::fprintf(stderr, "paxu: store %s could not be used (%s); kept as %s\n", qPrintable(path),
                 qPrintable(why), qPrintable(kept));
  return Found::None;
}

// Our data written over theirs, key by key, against the data ours was made from (base): a key
// we left as it was in base takes theirs, one they left as it was takes ours, and one both
// changed goes to the store's resolver (ours when it has none).
QJsonObject mergeStores(const QJsonObject& base, const QJsonObject& ours, const QJsonObject& theirs,
                        const SharedObject::Resolver& resolve) {
  QJsonObject out = theirs;
  auto put = [&out](const QString& key, const QJsonValue& v) {
    if (v.isUndefined())
      out.remove(key);
    else
      out.insert(key, v);
  };
  auto mergeKey = [&](const QString& key) {
    const QJsonValue o = ours.value(key), b = base.value(key), t = theirs.value(key);
    if (o == b) return;
    if (t == b || t == o) return put(key, o);
    put(key, resolve && !o.isUndefined() && !t.isUndefined() ? resolve(key, o, t) : o);
  };
  for (auto it = ours.begin(); it != ours.end(); ++it) mergeKey(it.key());
  for (auto it = base.begin(); it != base.end(); ++it)
    if (!ours.contains(it.key())) mergeKey(it.key());
  return out;
}

// What this process knows of each store file: the data of its last flush (still to reach the
// disk, or failed to), or the data parsed from the version of the file with that signature;
// and the version of the file that data was made from (base), against which a write merges
// what another process has written since.
struct Known {
  QJsonObject data;
  FileSignature signature;
  bool unwritten = false;
  std::uint64_t generation = 0;
  QJsonObject base;
  QByteArray baseBytes;  // null: no version of the file is known
};

class WriteQueue {
 public:
  static WriteQueue& instance() {
    static WriteQueue queue;
    return queue;
  }

  // The thread leaves its loop only when no job remains, so joining it writes out everything still
  // queued. The lock must be released before the join, as the thread needs it to finish.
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
    _jobs.push_back({path, data, k.generation, k.base, k.baseBytes});
    if (!_thread.joinable()) _thread = std::thread([this] { run(); });
    _work.notify_one();
    return k.generation;
  }

  bool lookup(const QString& path, QJsonObject& data, std::uint64_t& generation) {
    std::lock_guard lk(_m);
    auto it = _known.find(path);
    if (it == _known.end()) return false;
    FileSignature sig;
    // Unwritten data is newer than the file, so the file is not even looked at; otherwise the
    // signature must still match, or the caller has to read again.
    if (!it->second.unwritten && !(signatureOf(path, sig) && sig == it->second.signature))
      return false;
    data = it->second.data;
    generation = it->second.generation;
    return true;
  }

  // Answers the generation given to the data, 0 when the file has gone meanwhile.
  std::uint64_t rememberParsed(const QString& path, const QJsonObject& data,
                               const QByteArray& bytes) {
    std::lock_guard lk(_m);
    FileSignature sig;
    if (!signatureOf(path, sig)) {
      _known.erase(path);
      return 0;
    }
    _known[path] = {data, sig, false, ++_generation, data, bytes};
    return _generation;
  }

  void forget(const QString& path) {
    std::lock_guard lk(_m);
    _known.erase(path);
  }

  void waitIdle() {
    std::unique_lock lk(_m);
    // An empty queue is not enough, as the last job is taken off it before its write begins.
    _idle.wait(lk, [this] { return _jobs.empty() && !_busy; });
  }

  void setWriter(SharedObject::Writer w) {
    std::lock_guard lk(_m);
    // An empty function brings back writeAndSync. A write under way keeps the writer it copied;
    // the next job takes the new one.
    _writer = w ? std::move(w) : SharedObject::Writer(writeAndSync);
  }

  void setResolver(const QString& fileName, SharedObject::Resolver r) {
    std::lock_guard lk(_m);
    if (r)
      _resolvers[fileName] = std::move(r);
    else
      _resolvers.erase(fileName);
  }

  void setListener(std::function<void(const std::string&)> l) {
    std::lock_guard lk(_m);
    _listener = std::move(l);
  }

  // Takes the failure out under the lock, so that a second call finds nothing to tell. The
  // listener runs after the lock is released, which lets it flush a store without deadlock.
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
    QJsonObject base;  // what data was made from, and the bytes of that version of the file
    QByteArray baseBytes;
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
      const auto resolver = _resolvers.find(QFileInfo(job.path).fileName());
      const SharedObject::Resolver resolve =
          resolver == _resolvers.end() ? SharedObject::Resolver() : resolver->second;
      lk.unlock();
      bool ok = false, signed_ = false, merged = false;
      QByteArray bytes;
      FileSignature sig;
      SharedObject::WriteError error;
      QJsonObject written = std::move(job.data);
      {
        // From the look at the file to its replacement no other reader writes it.
        FolderLock lock(job.path);
        QJsonObject theirs;
        if (readTheirs(job.path, job.baseBytes, theirs) == Found::Other) {
          // Another process has replaced the file since ours was read: what it wrote is kept.
          written = mergeStores(job.base, written, theirs, resolve);
          merged = true;
        }
        bytes = QJsonDocument(written).toJson(QJsonDocument::Compact);
        ok = writer(job.path, bytes, error);
        signed_ = ok && signatureOf(job.path, sig);
      }
      lk.lock();
      _busy = false;
      auto it = _known.find(job.path);
      if (ok) {
        _told = false;
        if (it != _known.end()) {
          Known& k = it->second;
          if (k.generation == job.generation) {
            k.unwritten = !signed_;
            k.signature = sig;
            // What this process reads next is what the file holds now; a merge names new data.
            if (merged) {
              k.data = written;
              k.generation = ++_generation;
            }
            k.base = written;
            k.baseBytes = signed_ ? bytes : QByteArray();
          }
          // Newer data, queued meanwhile, was made from the older base and merges against it.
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
  std::map<QString, SharedObject::Resolver> _resolvers;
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
  // A variable that is set but empty counts as unset.
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

std::shared_ptr<SharedObject> SharedObject::getLocal(const std::string& name) {
  QString path = QDir(directory()).filePath(QString::fromStdString(name) + ".json");
  // The constructor is private, which std::make_shared could not reach.
  std::shared_ptr<SharedObject> so(new SharedObject(path));
  so->read();
  return so;
}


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
  // As much as the file holds and one byte more (to see it grow past the limit), not the limit
  // itself: a read of n bytes sets aside n bytes before it reads.
  QByteArray bytes = f.read(qint64(st.st_size) + 1);
  if (bytes.size() > st.st_size) bytes += f.read(MAX_BYTES + 1 - bytes.size());  // it grew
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
    _version = WriteQueue::instance().rememberParsed(_path, data, bytes);
  }
}


void SharedObject::keepCorrupt(const QString& why) {
  const QString kept = freeCorruptName(_path);
  // If the rename fails, the throw leaves the file where it is, and getLocal hands out no empty
  // store that could overwrite it.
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

// QJsonObject is implicitly shared: a later change to data detaches it and leaves the queued
// snapshot as it was.
void SharedObject::flush() { _version = WriteQueue::instance().enqueue(_path, data); }

void SharedObject::clear() {
  // Must come first: a write still queued would otherwise put the file back after its removal.
  waitForWrites();
  data = {};
  _version = 0;
  WriteQueue::instance().forget(_path);
  if (QFile::exists(_path) && !QFile::remove(_path))
    throw StoreError("cannot erase " + _path.toStdString());
}

void SharedObject::waitForWrites() {
  WriteQueue::instance().waitIdle();
  // The listener belongs to the event thread; on another thread the failure is left for the event
  // loop.
  if (onEventThread()) deliverFailures();
}

void SharedObject::setWriter(Writer writer) { WriteQueue::instance().setWriter(std::move(writer)); }

void SharedObject::setResolver(const std::string& name, Resolver resolver) {
  WriteQueue::instance().setResolver(QString::fromStdString(name) + ".json", std::move(resolver));
}

void SharedObject::setFailureListener(std::function<void(const std::string&)> listener) {
  WriteQueue::instance().setListener(std::move(listener));
}

void SharedObject::deliverFailures() { WriteQueue::instance().deliver(); }

}  // namespace paxu
