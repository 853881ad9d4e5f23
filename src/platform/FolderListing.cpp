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

#include "formats/Utf8.h"

namespace paxu {

namespace {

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
std::string foldedKey(const std::string& name) {
  if (isAscii(name)) {
    std::string k = name;
    for (char& c : k)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return k;
  }
  return QString::fromStdString(name).toCaseFolded().toStdString();
}

struct Keyed {
  std::string key;
  FolderEntry entry;
};

void sortByKey(std::vector<Keyed>& v) {
  std::sort(v.begin(), v.end(), [](const Keyed& a, const Keyed& b) {
    int c = a.key.compare(b.key);
    return c != 0 ? c < 0 : a.entry.path < b.entry.path;
  });
}

}  // namespace

std::string FolderListing::displayName(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t start = i;
    char32_t cp = utf8::next(bytes, i);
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
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool FolderListing::isFolder(const std::string& path) {
  struct stat st {};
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
  std::vector<Keyed> folders, files;
  while (dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;  // hidden, and "." and ".."
    std::string name = d->d_name;
    Keyed k{{}, {prefix + name, displayName(name), false}};
    bool isDir = d->d_type == DT_DIR;
    if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
      struct stat st {};
      if (::stat(k.entry.path.c_str(), &st) != 0) continue;  // a link to nothing
      isDir = S_ISDIR(st.st_mode);
    }
    k.key = foldedKey(k.entry.name);
    k.entry.isFolder = isDir;
    (isDir ? folders : files).push_back(std::move(k));
  }
  ::closedir(dir);
  sortByKey(folders);
  sortByKey(files);
  std::vector<FolderEntry> out;
  out.reserve(folders.size() + files.size());
  for (auto* group : {&folders, &files})
    for (auto& k : *group) out.push_back(std::move(k.entry));
  return out;
}

void FolderListing::listAsync(const std::string& folder, Done done) {
  pool().start([folder, done = std::move(done)]() mutable {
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
