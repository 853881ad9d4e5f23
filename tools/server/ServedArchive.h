#pragma once
// The archives the server streams pages of, behind one small interface: ZIP/CBZ by our own
// reader, RAR/CBR, 7z/CB7 and tar/CBT through libarchive. Every byte is read from the file with a checked read, never from a
// mapping: an archive truncated or rewritten while it is served gives a failed page, not a fault.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace paxu::server {

// An open file read piece by piece. What it was when opened (size, times, inode) is kept, so a
// reader can tell that someone changed it since.
class ArchiveFile {
 public:
  // Null with the system's reason in error when the path cannot be opened as a regular file.
  static std::unique_ptr<ArchiveFile> open(const std::string& path, std::string& error);
  ~ArchiveFile();
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  std::uint64_t size() const { return _size; }
  // Copies n bytes from pos; false when the range lies outside what the file was when opened,
  // or the file no longer holds them.
  bool read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const;
  // Whether the file still is what it was when opened: same size, same modification and
  // change times.
  bool unchanged() const;
  // Whether path names this very file, unchanged.
  bool same(const struct stat& st) const;

 private:
  ArchiveFile(int fd, const struct stat& st);
  int _fd;
  struct stat _st;
  std::uint64_t _size;
};

class ServedArchive {
 public:
  enum class Read { Ok, NoSuchPage, Unreadable };
  virtual ~ServedArchive() = default;
  virtual std::size_t pageCount() const = 0;
  // The archive's size in bytes, as announced to a client.
  virtual std::uint64_t size() const = 0;
  // A page as it goes out: its bytes, or for a page stored as it is, where it lies in the
  // file, to be read piece by piece with readStored() while it is sent.
  struct Page {
    std::vector<std::uint8_t> bytes;
    bool stored = false;
    std::uint64_t position = 0, size = 0;
  };
  // Page index. Unreadable, with the reason in error, when the file changed since it was
  // opened or a read fell short.
  virtual Read page(std::size_t index, Page& out, std::string& error) const = 0;
  // Bytes of the file for a stored page; false when the file no longer is what it was.
  virtual bool readStored(std::uint64_t pos, std::size_t n, std::uint8_t* out) const = 0;
  // Whether the file behind it is still the one it was opened from.
  virtual bool current(const struct stat& st) const = 0;
  // The text of its ComicInfo.xml, read when it was opened; empty when it has none (or, in a
  // solid archive, when it lies after the pages).
  const std::string& comicInfo() const { return _comicInfo; }

  // Opens path by the kind its name (as listed; a symlink's own name) says. Null with the
  // reason in error for a file that is not readable, not an archive of that kind, or holds no
  // page.
  static std::shared_ptr<const ServedArchive> open(const std::string& path, const std::string& name,
                                                   std::string& error);
  // Whether a name is of a kind open() serves.
  static bool servedName(const std::string& name);

 protected:
  std::string _comicInfo;
};

}  // namespace paxu::server
