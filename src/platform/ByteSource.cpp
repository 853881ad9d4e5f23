/*
 * Offers file or memory bytes through one pointer and size, plus a range-checked copying read. The
 * base read() copies from memory; a mapped file overrides it with pread() on the descriptor it
 * keeps open, and its intact() compares the file's present length with the mapped one. mapFile()
 * opens, checks and maps, then passes descriptor and map to the MappedFile that releases them.
 */
#include "platform/ByteSource.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace paxu {

namespace {

class VectorSource : public ByteSource {
 public:
  explicit VectorSource(std::vector<std::uint8_t> bytes) : _bytes(std::move(bytes)) {
    _data = _bytes.data();
    _size = _bytes.size();
  }

 private:
  std::vector<std::uint8_t> _bytes;
};

// Pieces are read with pread() rather than copied from the map: a short read is an error we
// can report, where a load from a mapped page past a truncated end would be a SIGBUS.
class MappedFile : public ByteSource {
 public:
  MappedFile(int fd, void* map, std::size_t size) : _fd(fd), _map(map) {
    _data = static_cast<const std::uint8_t*>(map);
    _size = size;
  }
  ~MappedFile() override {
    if (_map) ::munmap(_map, _size);
    ::close(_fd);
  }

  bool read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const override {
    // Subtracting avoids the wrap that pos + n could suffer: with size 10, pos 8 and n 3, 3 > 2
    // refuses.
    if (pos > _size || n > _size - pos) return false;
    std::size_t done = 0;
    while (done < n) {
      ssize_t got = ::pread(_fd, out + done, n - done, off_t(pos + done));
      if (got < 0 && errno == EINTR) continue;
      // Zero is end of file: the file has shrunk, and out may already hold part of the piece.
      if (got <= 0) return false;
      done += std::size_t(got);
    }
    return true;
  }

  bool intact() const override {
    struct stat st {};
    return ::fstat(_fd, &st) == 0 && std::uint64_t(st.st_size) >= _size;
  }

 private:
  int _fd;
  void* _map;
};

}  // namespace

bool ByteSource::read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const {
  if (pos > _size || n > _size - pos) return false;
  if (n) std::memcpy(out, _data + pos, n);
  return true;
}

bool ByteSource::read(std::uint64_t pos, std::size_t n, std::vector<std::uint8_t>& out) const {
  if (pos > _size || n > _size - pos) return false;
  // Sized only after the range check, so an absurd n allocates nothing and leaves out alone.
  out.resize(n);
  return read(pos, n, out.data());
}

std::shared_ptr<ByteSource> ByteSource::fromVector(std::vector<std::uint8_t> bytes) {
  return std::make_shared<VectorSource>(std::move(bytes));
}

std::shared_ptr<ByteSource> ByteSource::mapFile(const std::string& path, std::string* error) {
  auto fail = [&](const char* what) -> std::shared_ptr<ByteSource> {
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return nullptr;
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("cannot open");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A successful fstat() sets no errno, so a directory needs one for the message; st starts
    // zeroed, so a failed fstat() skips this and keeps its own reason.
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    ::close(fd);
    return fail("cannot read");
  }
  std::size_t size = std::size_t(st.st_size);
  void* map = nullptr;
  // mmap() rejects a length of zero, so an empty file keeps a null map, which the destructor
  // skips.
  if (size > 0) {
    map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      return fail("cannot map");
    }
    // Only the directory structures are touched through the map; no read-ahead for them.
    ::madvise(map, size, MADV_RANDOM);
  }
  return std::make_shared<MappedFile>(fd, map, size);
}

}  // namespace paxu
