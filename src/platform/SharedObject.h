#pragma once
// A named persistent key-value store: one JSON document per store in the data folder
// (PAXU_DATA_DIR, else the platform's application data folder).
//
// Writes leave the event thread: flush() hands a shared snapshot of the data to one writer
// thread, which turns it into bytes and writes them in order (a write not yet started when a newer
// one for the same file arrives is merged into the newer), syncs them and only then replaces the
// file, so a failed write leaves the old file as it was. Until a write has reached the disk, a
// store read in this process sees the data of its last flush. A failed write is told once, on the
// event thread, to the failure listener; the next good write clears it.
//
// Other processes may use the same folder (two readers at once). A write is made under an
// advisory lock on the folder, and when the file is no longer the version this process read or
// wrote last it is read again and merged: the keys this process left alone take the other's
// values, those it changed take its own, and a key both changed goes to the store's resolver.
//
// A document that cannot be read (short of a passing lack of file handles or memory), cannot be
// parsed, is larger than MAX_BYTES, or is not an object is kept beside it as NAME.json.corrupt
// (NAME.json.corrupt.1, .2, ... when one exists already; none is ever deleted) and the store
// starts empty.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <functional>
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
  // Three lists of 20 records take a few kilobytes; anything this large is not ours.
  static constexpr qint64 MAX_BYTES = 4 * 1024 * 1024;

  // Opens (reads) the store. Throws StoreError when its file cannot be read for a passing
  // reason, or cannot be read and cannot be set aside either (a read-only folder).
  static std::shared_ptr<SharedObject> getLocal(const std::string& name);
  static QString directory();
  QString filePath() const { return _path; }

  // Dates are kept as ISO 8601 text.
  QJsonObject data;

  // Queues data to be written out; never blocks on the disk nor encodes on the caller's thread.
  void flush();
  // Names the data as it was last read or flushed, the same number for the same data in every
  // handle of this process (0: not known), so that what is derived from it can be kept. A change
  // made to data is named only by the flush that follows it; a file changed on disk since is
  // read again and named anew.
  std::uint64_t version() const { return _version; }
  // Erases every key, on disk too (after the writes already queued).
  void clear();
  // Keeps a copy of the file as it is on disk beside it as corrupt (for a store whose parts
  // have the wrong type); the store itself is left alone. Returns the copy's path, or "".
  QString keepCopyAsCorrupt(const QString& why);

  // Blocks until every queued write has reached the disk or failed; on the event thread it
  // then tells any failure. The exit sequence calls it.
  static void waitForWrites();
  // What writes the bytes to the file: returns false and says why when the file could not be
  // replaced (the old file must then be as it was). The default writes a temporary file,
  // flushes and syncs it, and renames it over the old one. nullptr restores the default.
  struct WriteError {
    int code = 0;  // errno when known
    QString text;
  };
  using Writer = std::function<bool(const QString& path, const QByteArray& bytes, WriteError&)>;
  static void setWriter(Writer writer);
  // Settles a key that this process and another both changed since this one read the store
  // (both values present): returns what is written. Without one, this process's value is.
  // Runs on the writer thread.
  using Resolver = std::function<QJsonValue(const QString& key, const QJsonValue& ours,
                                            const QJsonValue& theirs)>;
  static void setResolver(const std::string& name, Resolver resolver);
  // Told on the event thread, once for a run of failed writes: the reason in a few words
  // ("disk full", or the system's text).
  static void setFailureListener(std::function<void(const std::string& reason)> listener);
  // Tells a failure the writer has seen, if any (the event loop calls this; so may tests).
  static void deliverFailures();

 private:
  explicit SharedObject(QString path) : _path(std::move(path)) {}
  void read();
  void parse(const QByteArray& bytes);
  void keepCorrupt(const QString& why);
  void cannotRead(int code, const QString& text);
  QString _path;
  std::uint64_t _version = 0;
};

}  // namespace paxu
