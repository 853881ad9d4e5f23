/*
 * Lists a folder with its subfolders first and each group in case-insensitive order, on the
 * caller's thread or on a worker. The listing folds each name into a key, sorts small items that
 * point back at the children, and builds the entries in that order. Paths keep the file system's
 * bytes, while names are made fit for display. The asynchronous calls share one worker thread and
 * hand their results back through the application's event loop.
 */
#include "platform/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "formats/Parallel.h"
#include "formats/Utf8.h"

namespace paxu {

namespace {

// With a single thread, jobs run one after another in the order queued. The pool is never
// destroyed, so exit does not wait in its destructor for a running job.
QThreadPool& pool() {
  static QThreadPool* p = [] {
    auto* tp = new QThreadPool;
    tp->setMaxThreadCount(1);
    return tp;
  }();
  return *p;
}

bool isAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// The key of the case-insensitive order: ASCII folded by hand (most names), the rest by Qt.
std::string foldedKey(const std::string& name, bool ascii) {
  if (ascii) {
    std::string k = name;
    for (char& c : k)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return k;
  }
  return QString::fromStdString(name).toCaseFolded().toStdString();
}

// Eight bytes of a key from `from` as one number: with the first sixteen bytes in the item,
// most comparisons of the sort never reach the names.
std::uint64_t bytesOf(const std::string& key, std::size_t from) {
  // The first byte lands highest, so comparing numbers is comparing bytes. Short keys are filled
  // with zeros: "ab" gives 0x6162000000000000, which sorts before "abc" with 0x6162630000000000.
  std::uint64_t v = 0;
  for (std::size_t i = from; i < from + 8; ++i)
    v = (v << 8) | (i < key.size() ? (unsigned char)key[i] : 0u);
  return v;
}

struct Child {
  std::string name;  // the file system's bytes
  std::string key;
  bool isFolder;
};

struct Item {
  std::uint64_t head, next;
  std::uint32_t index;
};

// Sorts items by their children's keys; a large list is sorted in two halves at once.
void sortItems(std::vector<Item>& items, const std::vector<Child>& children) {
  auto less = [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    const Child& x = children[a.index];
    const Child& y = children[b.index];
    int c = x.key.compare(y.key);
    // Names with equal keys, such as "A.png" and "a.png", fall back to their raw bytes, so the
    // order does not depend on how the directory was read.
    return c != 0 ? c < 0 : x.name < y.name;
  };
  const auto mid = items.begin() + std::ptrdiff_t(items.size() / 2);
  if (items.size() < 20000 || usableCores() < 2) {
    std::sort(items.begin(), items.end(), less);
    return;
  }
  // The two threads sort separate halves and only read the children; the join must come before the
  // merge, which needs both halves sorted.
  std::thread other([&] { std::sort(items.begin(), mid, less); });
  std::sort(mid, items.end(), less);
  other.join();
  std::inplace_merge(items.begin(), mid, items.end(), less);
}

}  // namespace

std::string FolderListing::displayName(const std::string& bytes) {
  if (isAscii(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t start = i;
    char32_t cp = utf8::next(bytes, i);
    // Undecodable bytes become one replacement character; one that really stands in the name is
    // copied like other text.
    if (cp == utf8::REPLACEMENT_CHARACTER &&
        !(i - start == 3 && bytes.compare(start, 3, "\xEF\xBF\xBD") == 0))
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes, start, i - start);
  }
  return out;
}

std::string FolderListing::lastComponent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  // "/a/b.cbz" gives "b.cbz", and a path that ends in a slash gives "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FolderListing::isFolder(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderListing::exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string FolderListing::homeFolder() {
  return QFile::encodeName(QDir::homePath()).toStdString();
}

std::optional<std::vector<FolderEntry>> FolderListing::list(const std::string& folder,
                                                            std::string* error) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    if (error) *error = "cannot list " + displayName(folder) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string prefix = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
  std::vector<Child> children;
  while (dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;  // hidden, and "." and ".."
    bool isDir = d->d_type == DT_DIR;
    // The type from readdir spares a stat for most entries; it is needed only where the file
    // system gives none, or for a link, which is listed as what it points to.
    if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
      struct stat st {};
      if (::stat((prefix + d->d_name).c_str(), &st) != 0) continue;  // a link to nothing
      isDir = S_ISDIR(st.st_mode);
    }
    children.push_back({d->d_name, {}, isDir});
  }
  ::closedir(dir);
  std::vector<Item> folders, files;
  for (std::uint32_t i = 0; i < children.size(); ++i) {
    Child& c = children[i];
    const bool ascii = isAscii(c.name);
    // Names beyond ASCII are made displayable before Qt folds them; the key serves the sort alone.
    c.key = foldedKey(ascii ? c.name : displayName(c.name), ascii);
    (c.isFolder ? folders : files).push_back({bytesOf(c.key, 0), bytesOf(c.key, 8), i});
  }
  sortItems(folders, children);
  sortItems(files, children);
  std::vector<FolderEntry> out;
  out.reserve(children.size());
  for (const auto* group : {&folders, &files})
    for (const Item& item : *group) {
      Child& c = children[item.index];
      std::string name = displayName(c.name);
      // The path is built from the raw bytes, so it still opens the file when the displayed name
      // had bytes replaced.
      out.push_back({prefix + c.name, std::move(name), c.isFolder});
    }
  return out;
}

void FolderListing::runOnWorker(std::function<void()> work, std::function<void()> done) {
  pool().start([work = std::move(work), done = std::move(done)]() mutable {
    work();
    QCoreApplication* app = QCoreApplication::instance();
    // Queued to the application object, so done runs in its thread. Without an application, work
    // has still run but done is dropped.
    if (app) QMetaObject::invokeMethod(app, std::move(done), Qt::QueuedConnection);
  });
}

void FolderListing::listAsync(const std::string& folder, Done done) {
  pool().start([folder, done = std::move(done)]() mutable {
    // A folder that cannot be listed reaches done as an empty optional, without the error text.
    auto entries = list(folder);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [done = std::move(done), entries = std::move(entries)]() mutable {
          done(std::move(entries));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace paxu
