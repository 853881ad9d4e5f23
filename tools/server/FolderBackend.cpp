/*
 * Serves a folder tree: lists subfolders and archives, gives file sizes and hands out archive
 * pages. Request paths go through resolve() and confine(), which give a real path below the root
 * or an empty one, meaning refused. list() then draws on the process-wide ListingCache, while
 * openPages() takes an archive from the shared ArchiveCache into _open, where page() finds it, so
 * openPages() has to succeed first. Neither cache holds its mutex while a folder is read or an
 * archive opened.
 */
#include "FolderBackend.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>

#include "formats/PageOrder.h"
#include "formats/RemoteProtocol.h"

namespace fs = std::filesystem;

namespace paxu::server {

// canonical() throws if the root does not exist. The result has no symlinks left, which confine()
// needs to compare it name by name with other real paths.
FolderBackend::FolderBackend(const fs::path& root) : _root(fs::canonical(root)) {}
FolderBackend::~FolderBackend() = default;

namespace {

// The leading dot also covers "." and "..", so a request cannot climb with a part of that name.
bool hidden(const std::string& name) { return name.empty() || name.front() == '.'; }

bool sameTimes(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Archives being streamed, shared by the clients that stream them: one descriptor and one
// page list each, for as long as some client holds them.
class ArchiveCache {
 public:
  std::shared_ptr<const ServedArchive> open(const std::string& path, const std::string& name,
                                            std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      error = "cannot open: " + std::string(std::strerror(errno));
      return nullptr;
    }
    {
      std::lock_guard lock(_m);
      auto it = _open.find(path);
      if (it != _open.end())
        if (auto a = it->second.lock(); a && a->current(st)) return a;
    }
    // Opened without the lock so that other clients need not wait. Two clients may thus open the
    // same path at once; the later one takes the map entry and the earlier keeps its own archive
    // through its shared_ptr.
    auto a = ServedArchive::open(path, name, error);
    if (!a) return nullptr;
    std::lock_guard lock(_m);
    // The weak pointers leave closing to the last client; this sweep removes the dead entries that
    // remain.
    for (auto it = _open.begin(); it != _open.end();)
      it = it->second.expired() ? _open.erase(it) : std::next(it);
    _open[path] = a;
    return a;
  }

 private:
  std::mutex _m;
  std::map<std::string, std::weak_ptr<const ServedArchive>> _open;
};

ArchiveCache& archives() {
  static ArchiveCache cache;
  return cache;
}

// Folder listings, kept until the folder changes (its times, size or link count), so that a
// huge folder is read once and not once per client. A few dozen folders at most.
class ListingCache {
 public:
  struct Listing {
    std::vector<std::string> folders, archives;  // sorted, folders without the separator
  };

  std::shared_ptr<const Listing> find(const std::string& dir, const struct stat& st) {
    std::lock_guard lock(_m);
    for (auto it = _entries.begin(); it != _entries.end(); ++it)
      if (it->dir == dir) {
        if (!same(it->st, st)) {
          _entries.erase(it);
          return nullptr;
        }
        // Moves the entry to the front, so that the back is the least recently used and is dropped
        // first. splice() leaves the iterator valid for the next line.
        _entries.splice(_entries.begin(), _entries, it);
        return it->listing;
      }
    return nullptr;
  }

  void keep(const std::string& dir, const struct stat& st, std::shared_ptr<const Listing> l) {
    std::lock_guard lock(_m);
    _entries.remove_if([&](const Entry& e) { return e.dir == dir; });
    _entries.push_front({dir, st, std::move(l)});
    while (_entries.size() > MAX_FOLDERS) _entries.pop_back();
  }

 private:
  static constexpr std::size_t MAX_FOLDERS = 32;
  static bool same(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_nlink == b.st_nlink && sameTimes(a.st_mtim, b.st_mtim) &&
           sameTimes(a.st_ctim, b.st_ctim);
  }
  struct Entry {
    std::string dir;
    struct stat st;
    std::shared_ptr<const Listing> listing;
  };
  std::mutex _m;
  std::list<Entry> _entries;
};

ListingCache& listings() {
  static ListingCache cache;
  return cache;
}

void sortByKey(std::vector<std::string>& names) {
  std::vector<std::pair<std::u16string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& n : names) keyed.emplace_back(pageSortKey(n), std::move(n));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

}  // namespace

// Gives the real path, or an empty one if p does not exist or leads out of the root. The
// comparison goes by path component: with the root /srv/manga, /srv/manga2/a fails at manga2,
// though it begins with the same characters. Components of the root itself may be hidden.
fs::path FolderBackend::confine(const fs::path& p) const {
  std::error_code ec;
  const fs::path real = fs::canonical(p, ec);
  if (ec) return {};
  auto r = _root.begin();
  auto q = real.begin();
  for (; r != _root.end(); ++r, ++q)
    if (q == real.end() || *r != *q) return {};
  // Below the root every name of the real path counts: a visible symlink to a hidden file
  // serves nothing.
  for (; q != real.end(); ++q)
    if (hidden(q->string())) return {};
  return real;
}

fs::path FolderBackend::resolve(const std::vector<std::string>& parts) const {
  fs::path p = _root;
  for (const std::string& part : parts) {
    if (hidden(part)) return {};
    // An absolute part would replace p here, which is why the joined path still has to pass
    // confine().
    p /= part;
  }
  return confine(p);
}

FolderBackend::Kind FolderBackend::kind(const std::vector<std::string>& parts) {
  const fs::path p = resolve(parts);
  if (p.empty()) return Kind::Missing;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return Kind::Folder;
  // The requested name decides, not the symlink's target: a link a.cbz to a file b.bin is judged
  // by a.cbz.
  if (fs::is_regular_file(p, ec) && !parts.empty() && isArchiveName(parts.back()))
    return Kind::Archive;
  return Kind::Missing;
}

bool FolderBackend::list(const std::vector<std::string>& parts, std::string_view separator,
                         std::vector<std::string>& names, std::string& error) {
  const fs::path dir = resolve(parts);
  struct stat st {};
  if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "not a folder";
    return false;
  }
  std::shared_ptr<const ListingCache::Listing> listing = listings().find(dir.string(), st);
  if (!listing) {
    auto fresh = std::make_shared<ListingCache::Listing>();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (hidden(name)) continue;
      // The type read with the entry; only a symlink is followed, and then confined.
      std::error_code tec;
      fs::file_type type = it->symlink_status(tec).type();
      if (tec) continue;
      if (type == fs::file_type::symlink) {
        const fs::path real = confine(it->path());
        if (real.empty()) continue;
        type = fs::status(real, tec).type();
        if (tec) continue;
      }
      if (type == fs::file_type::directory)
        fresh->folders.push_back(name);
      else if (type == fs::file_type::regular && isArchiveName(name))
        fresh->archives.push_back(name);
    }
    if (ec) {
      error = ec.message();
      return false;
    }
    sortByKey(fresh->folders);
    sortByKey(fresh->archives);
    listing = fresh;
    // st dates from before the reading, so a change made meanwhile is measured against the older
    // times at the next find().
    listings().keep(dir.string(), st, std::move(fresh));
  }
  names.clear();
  names.reserve(listing->folders.size() + listing->archives.size());
  // The separator goes onto a copy: the cached listing is shared, and calls may bring different
  // separators.
  for (const std::string& f : listing->folders) names.push_back(f + std::string(separator));
  names.insert(names.end(), listing->archives.begin(), listing->archives.end());
  return true;
}

bool FolderBackend::wholeSize(const std::vector<std::string>& parts, std::uint64_t& size,
                              std::string& error) {
  const fs::path p = resolve(parts);
  std::error_code ec;
  // On failure size is no length: 0 for a refused path, the largest 64-bit value when file_size()
  // fails.
  size = p.empty() ? 0 : fs::file_size(p, ec);
  if (p.empty() || ec) {
    error = p.empty() ? "not found" : "cannot read: " + ec.message();
    return false;
  }
  return true;
}

bool FolderBackend::openPages(const std::vector<std::string>& parts, std::int32_t& pageCount,
                              std::uint64_t& size, std::string& error) {
  // Dropping the old archive first means that a failed open leaves none, and page() then answers
  // NoSuchPage.
  _open.reset();
  const fs::path p = resolve(parts);
  if (p.empty()) {
    error = "not found";
    return false;
  }
  _open = archives().open(p.string(), parts.empty() ? std::string() : parts.back(), error);
  if (!_open) return false;
  pageCount = std::int32_t(std::min<std::size_t>(_open->pageCount(), 0x7FFFFFFF));
  size = _open->size();
  return true;
}

FolderBackend::PageRead FolderBackend::page(std::int32_t index, remote::PageBytes& bytes,
                                            std::string& error) {
  if (!_open || index < 0) {
    error = "no such page";
    return PageRead::NoSuchPage;
  }
  ServedArchive::Page page;
  switch (_open->page(std::size_t(index), page, error)) {
    case ServedArchive::Read::NoSuchPage:
      return PageRead::NoSuchPage;
    case ServedArchive::Read::Unreadable:
      return PageRead::Unreadable;
    case ServedArchive::Read::Ok:
      break;
  }
  if (page.stored) {
    // A stored page is not loaded: data stays null and the reader fetches ranges of it from the
    // archive. With position 4096, a read at pos 100 starts at 4196. The captured pointer keeps
    // the archive alive even after openPages() has moved on to another.
    std::shared_ptr<const ServedArchive> archive = _open;
    const std::uint64_t at = page.position;
    bytes = {nullptr, std::size_t(page.size), archive,
             [archive, at](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
               return archive->readStored(at + pos, n, out);
             }};
    return PageRead::Ok;
  }
  // The vector moves into shared ownership, and the shared_ptr in bytes keeps the data pointer
  // valid after this call.
  auto image = std::make_shared<std::vector<std::uint8_t>>(std::move(page.bytes));
  bytes = {image->data(), image->size(), image, {}};
  return PageRead::Ok;
}

}  // namespace paxu::server
