/*
 * Answers a session's requests from a folder tree on disk: what a path is, what a folder holds,
 * and the bytes of an archive's pages. Paths arrive as lists of parts, and resolve() turns them
 * into a real path under _root before anything is opened. openPages() has to succeed before page()
 * can serve, because page() reads only from the archive left in _open. That archive is a read-only
 * mapping, shared through a process-wide cache with other backends that hold the same file.
 */
#include "FolderBackend.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "formats/Inflate.h"
#include "formats/PageOrder.h"
#include "formats/RemoteProtocol.h"

namespace fs = std::filesystem;

namespace paxu::server {

// Owns one mapped file. The last shared_ptr to go unmaps it, so pointers into data hold only while
// an owner remains; data stays null until mmap has succeeded.
struct FolderBackend::Archive {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::int64_t modified = 0;
  std::vector<PageEntry> pages;
  ~Archive() {
    if (data) munmap(const_cast<std::uint8_t*>(data), size);
  }
};

FolderBackend::FolderBackend(const fs::path& root) : _root(fs::canonical(root)) {}
FolderBackend::~FolderBackend() = default;

namespace {
// Compares whole components, not characters: with root /srv/a, the path /srv/ab fails because "ab"
// differs from "a". The root itself counts as inside.
bool inside(const fs::path& root, const fs::path& p) {
  auto r = root.begin();
  auto q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

bool FolderBackend::isArchiveName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = upper(name.substr(dot + 1));
  return ext == "ZIP" || ext == "CBZ";
}

fs::path FolderBackend::resolve(const std::vector<std::string>& parts) const {
  fs::path p = _root;
  for (const std::string& part : parts) {
    // This refuses "." and ".." along with hidden names; an empty list yields the root.
    if (part.empty() || part.front() == '.') return {};
    p /= part;
  }
  std::error_code ec;
  // Links are followed before the check, since a link in the tree can point anywhere and appending
  // an absolute part replaces p altogether. A path that does not exist fails here too.
  fs::path real = fs::canonical(p, ec);
  if (ec || !inside(_root, real)) return {};
  return real;
}

FolderBackend::Kind FolderBackend::kind(const std::vector<std::string>& parts) {
  const fs::path p = resolve(parts);
  if (p.empty()) return Kind::Missing;
  std::error_code ec;
  if (fs::is_directory(p, ec)) return Kind::Folder;
  // The extension comes from the requested name, not the link's target: a link book.cbz to
  // data.bin is an archive.
  if (fs::is_regular_file(p, ec) && !parts.empty() && isArchiveName(parts.back()))
    return Kind::Archive;
  return Kind::Missing;
}

bool FolderBackend::list(const std::vector<std::string>& parts, std::string_view separator,
                         std::vector<std::string>& names, std::string& error) {
  const fs::path dir = resolve(parts);
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) {
    error = "not a folder";
    return false;
  }
  std::vector<std::string> folders, archives;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // Going back through kind() drops links that leave the root and files that are not archives.
    std::vector<std::string> child = parts;
    child.push_back(name);
    switch (kind(child)) {
      case Kind::Folder:
        folders.push_back(name + std::string(separator));
        break;
      case Kind::Archive:
        archives.push_back(name);
        break;
      case Kind::Missing:
        break;
    }
  }
  // A failed increment ends the loop with ec set; names is then left untouched.
  if (ec) {
    error = ec.message();
    return false;
  }
  auto byKey = [](const std::string& a, const std::string& b) {
    return pageSortKey(a) < pageSortKey(b);
  };
  std::sort(folders.begin(), folders.end(), byKey);
  std::sort(archives.begin(), archives.end(), byKey);
  names = std::move(folders);
  names.insert(names.end(), archives.begin(), archives.end());
  return true;
}

bool FolderBackend::wholeSize(const std::vector<std::string>& parts, std::uint64_t& size,
                              std::string& error) {
  const fs::path p = resolve(parts);
  std::error_code ec;
  size = p.empty() ? 0 : fs::file_size(p, ec);
  if (p.empty() || ec) {
    error = "not readable";
    return false;
  }
  return true;
}

std::shared_ptr<const FolderBackend::Archive> FolderBackend::openArchive(const fs::path& real,
                                                                         std::string& error) {
  // The server runs on one thread; the cache only holds what some client still streams.
  static std::map<std::string, std::weak_ptr<const Archive>> cache;
  const int fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "not readable";
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    error = "empty or unreadable";
    return nullptr;
  }
  // A hit needs a live holder and an unchanged size and modification time. Otherwise the file is
  // mapped anew, while earlier holders keep their old mapping.
  auto& slot = cache[real.string()];
  if (auto shared = slot.lock();
      shared && shared->size == std::size_t(st.st_size) && shared->modified == st.st_mtime) {
    ::close(fd);
    return shared;
  }
  auto a = std::make_shared<Archive>();
  void* data = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (data == MAP_FAILED) {
    error = "not mapped";
    return nullptr;
  }
  a->data = static_cast<const std::uint8_t*>(data);
  a->size = std::size_t(st.st_size);
  a->modified = st.st_mtime;
  try {
    a->pages = ZFile(a->data, a->size).analize();
  } catch (const std::exception& e) {
    error = std::string("not a ZIP archive: ") + e.what();
    return nullptr;
  }
  if (a->pages.empty()) {
    error = "no pages";
    return nullptr;
  }
  sortPageEntries(a->pages);
  for (auto it = cache.begin(); it != cache.end();)
    it = it->second.expired() ? cache.erase(it) : std::next(it);
  // Looked up again because the sweep may have erased the entry that slot refers to.
  cache[real.string()] = a;
  return a;
}

bool FolderBackend::openPages(const std::vector<std::string>& parts, std::int32_t& pageCount,
                              std::uint64_t& size, std::string& error) {
  // Dropped first, so a failed open leaves no earlier archive for page() to serve.
  _open.reset();
  const fs::path p = resolve(parts);
  if (p.empty()) {
    error = "not readable";
    return false;
  }
  _open = openArchive(p, error);
  if (!_open) return false;
  pageCount = std::int32_t(_open->pages.size());
  size = _open->size;
  return true;
}

bool FolderBackend::page(std::int32_t index, remote::PageBytes& bytes, std::string& error) {
  if (!_open || index < 0 || std::size_t(index) >= _open->pages.size()) {
    error = "no such page";
    return false;
  }
  const PageEntry& e = _open->pages[std::size_t(index)];
  // Position and size come from parsing the file. Position 900 with size 200 in a 1000-byte
  // archive gives 1100 and is refused.
  if (std::uint64_t(e.position) + e.size > _open->size) {
    error = "entry lies outside the archive";
    return false;
  }
  const std::uint8_t* raw = _open->data + e.position;
  if (e.isComp == 0) {
    // Stored: straight out of the shared mapping.
    bytes = {raw, e.size, _open};
    return true;
  }
  if (e.isComp != 8) {
    error = "unsupported compression";
    return false;
  }
  // The vector is shared so that it can travel with the pointer into it; this function's own
  // reference ends at return.
  auto inflated = std::make_shared<std::vector<std::uint8_t>>();
  if (!Inflate::raw(raw, e.size, *inflated, &error, remote::MAX_PAGE_BYTES - 1)) return false;
  bytes = {inflated->data(), inflated->size(), inflated};
  return true;
}

}  // namespace paxu::server
