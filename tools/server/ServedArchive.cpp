/*
 * Opens comic archives and serves their pages by index. ServedArchive::open() filters by name,
 * opens the file, then picks a reader by its first bytes; that reader lists the pages once and
 * keeps the list with the open file. Each page request then checks that the file is still as it
 * was at opening, and fetches the page through ArchiveFile::read(). ZIP pages are inflated in
 * memory, or only located when stored; the other kinds are unpacked by libarchive, whose pass
 * through the file is shared state under a mutex.
 */
#include "ServedArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "formats/ArchiveKind.h"
#include "formats/Inflate.h"
#include "formats/LibArchive.h"
#include "formats/PageOrder.h"
#include "formats/RemoteProtocol.h"
#include "formats/ZFile.h"

namespace paxu::server {

namespace {
// A ComicInfo.xml larger than this is not metadata.
constexpr std::size_t MAX_COMIC_INFO_BYTES = 1024 * 1024;

// Nanoseconds count too: a rewrite within the same second may differ in nothing else.
bool sameTimes(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Only the part after the last dot counts: "a.tar.gz" gives "GZ", and a name without a dot gives
// an empty string.
std::string upperExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  // The cast matters: toupper() is undefined for the negative values a plain char can hold in a
  // UTF-8 name.
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}
}  // namespace

// --- the file ---------------------------------------------------------------------------------

std::unique_ptr<ArchiveFile> ArchiveFile::open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  // Asked of the descriptor, not the path, so the file judged here is the very one that was
  // opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  // From here the object owns the descriptor, and its destructor closes it; the failure paths
  // above must close it themselves.
  return std::unique_ptr<ArchiveFile>(new ArchiveFile(fd, st));
}

ArchiveFile::ArchiveFile(int fd, const struct stat& st)
    : _fd(fd), _st(st), _size(std::uint64_t(st.st_size)) {}

ArchiveFile::~ArchiveFile() { ::close(_fd); }

bool ArchiveFile::read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const {
  // Written as a subtraction because pos + n could wrap round. With a size of 100, pos 90 and n 20
  // fail, as 20 > 10; pos 100 with n 0 passes.
  if (pos > _size || n > _size - pos) return false;
  std::size_t done = 0;
  while (done < n) {
    // pread() may return less than asked, so the loop goes on from where it stopped. It leaves the
    // descriptor's offset alone, so concurrent reads don't disturb each other.
    const ssize_t got = ::pread(_fd, out + done, n - done, off_t(pos + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file now ends before the size noted at opening; without this return the loop
    // would never finish. What was already copied stays in out.
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return true;
}

// Device and inode tell a file put in the old one's place under the same path. The change time
// catches a rewrite whose modification time was set back afterwards.
bool ArchiveFile::same(const struct stat& st) const {
  return st.st_dev == _st.st_dev && st.st_ino == _st.st_ino && st.st_size == _st.st_size &&
         sameTimes(st.st_mtim, _st.st_mtim) && sameTimes(st.st_ctim, _st.st_ctim);
}

bool ArchiveFile::unchanged() const {
  struct stat st {};
  return ::fstat(_fd, &st) == 0 && same(st);
}

// --- ZIP and CBZ -------------------------------------------------------------------------------

namespace {

// An archive file and its page list, as every kind serves them.
class ListedArchive : public ServedArchive {
 public:
  ListedArchive(std::unique_ptr<ArchiveFile> file, std::vector<PageEntry> pages)
      : _file(std::move(file)), _pages(std::move(pages)) {}

  std::size_t pageCount() const override { return _pages.size(); }
  std::uint64_t size() const override { return _file->size(); }
  bool current(const struct stat& st) const override { return _file->same(st); }

 protected:
  bool hasPage(std::size_t index, std::string& error) const {
    if (index < _pages.size()) return true;
    error = "no such page";
    return false;
  }

  std::unique_ptr<ArchiveFile> _file;
  // A page's index is its place here, so the order must not change after construction.
  // PageEntry::position is a byte offset for ZipArchive, but a place in the pass for
  // LibArchiveArchive.
  std::vector<PageEntry> _pages;
};

class ZipArchive : public ListedArchive {
 public:
  using ListedArchive::ListedArchive;

  Read page(std::size_t index, Page& out, std::string& error) const override {
    if (!hasPage(index, error)) return Read::NoSuchPage;
    const PageEntry& e = _pages[index];
    // ZIP methods: 0 is stored, 8 is deflate.
    if (e.isComp != 0 && e.isComp != 8) {
      error = "unsupported compression " + std::to_string(e.isComp);
      return Read::Unreadable;
    }
    // Widened to 64 bits before adding, so the sum can't wrap in a narrower type. It also bounds
    // the buffer allocated below by the file's size.
    if (std::uint64_t(e.position) + e.size > _file->size()) {
      error = "the entry lies outside the archive";
      return Read::Unreadable;
    }
    if (!_file->unchanged()) {
      error = "the archive changed since it was opened";
      return Read::Unreadable;
    }
    if (e.isComp == 0) {
      // The limit itself is refused: the largest page served has MAX_PAGE_BYTES - 1 bytes, the
      // same bound handed to Inflate below.
      if (e.size >= remote::MAX_PAGE_BYTES) {
        error = "larger than the page limit";
        return Read::Unreadable;
      }
      // Sent straight from the file as the client takes it: no copy held per client.
      out.stored = true;
      // out.bytes stays empty; the caller fetches this range through readStored(), which repeats
      // the check for changes on every piece.
      out.position = e.position;
      out.size = e.size;
      return Read::Ok;
    }
    std::vector<std::uint8_t> raw(e.size);
    // Checked after the read too: a file rewritten in place while it is read (a copy over it)
    // could otherwise give a mix of old and new bytes.
    if (!_file->read(e.position, e.size, raw.data()) || !_file->unchanged()) {
      error = "the archive changed while it was read";
      return Read::Unreadable;
    }
    std::string why;
    if (!Inflate::raw(raw.data(), raw.size(), out.bytes, &why, remote::MAX_PAGE_BYTES - 1)) {
      error = "cannot inflate: " + why;
      return Read::Unreadable;
    }
    return Read::Ok;
  }

  bool readStored(std::uint64_t pos, std::size_t n, std::uint8_t* out) const override {
    return _file->unchanged() && _file->read(pos, n, out) && _file->unchanged();
  }

  static std::shared_ptr<const ServedArchive> open(std::unique_ptr<ArchiveFile> file,
                                                   std::string& error) {
    std::vector<PageEntry> pages;
    std::optional<PageEntry> info;
    const ArchiveFile& f = *file;
    try {
      ZFile zip([&f](std::uint64_t pos, std::size_t n,
                     std::uint8_t* out) { return f.read(pos, n, out); },
                std::size_t(f.size()));
      pages = zip.analize();
      info = zip.comicInfo();
    } catch (const std::exception& e) {
      error = std::string("not a ZIP archive: ") + e.what();
      return nullptr;
    }
    // The offsets just listed may mix two states of the file if it was written meanwhile, so the
    // whole list is given up.
    if (!f.unchanged()) {
      error = "the archive changed while it was listed";
      return nullptr;
    }
    if (pages.empty()) {
      error = "no pages";
      return nullptr;
    }
    // Sorted before the archive is built, since clients ask for pages by index in this order.
    sortPageEntries(pages);
    auto archive = std::make_shared<ZipArchive>(std::move(file), std::move(pages));
    // The metadata, when it is small enough to be metadata; a damaged one is none.
    if (info && info->size <= MAX_COMIC_INFO_BYTES && (info->isComp == 0 || info->isComp == 8)) {
      std::vector<std::uint8_t> raw(info->size), text;
      // Read through the archive, as file was moved from above and is null now. A failed read
      // leaves the metadata empty but still opens the archive.
      if (archive->_file->read(info->position, raw.size(), raw.data())) {
        if (info->isComp == 0)
          text = std::move(raw);
        else if (!Inflate::raw(raw.data(), raw.size(), text, nullptr, MAX_COMIC_INFO_BYTES))
          text.clear();
        archive->_comicInfo.assign(text.begin(), text.end());
      }
    }
    return archive;
  }
};

// --- RAR, 7z and tar, through libarchive ------------------------------------------------------

// Pages are unpacked on request. One pass through the archive is kept between requests, so
// pages asked for in order (as a reader turns them) each cost only their own unpacking, even in
// a solid archive; a page before the pass starts a new one.
class LibArchiveArchive : public ListedArchive {
 public:
  using ListedArchive::ListedArchive;

  Read page(std::size_t index, Page& out, std::string& error) const override {
    if (!hasPage(index, error)) return Read::NoSuchPage;
    if (!_file->unchanged()) {
      error = "the archive changed since it was opened";
      return Read::Unreadable;
    }
    const int place = int(_pages[index].position);
    // Held for the whole read: the pass is a single moving cursor, and two requests advancing it
    // together would spoil each other's place.
    std::lock_guard lk(_m);
    try {
      // The pass only goes forward. Standing at 5, it goes on to place 5 or 7, but place 3 needs a
      // new one from the start.
      if (!_pass || _pass->position() > place)
        _pass = std::make_unique<LibArchive>(reader(), _file->size());
      _pass->read(place, out.bytes);
    } catch (const ArchiveError& e) {
      // A pass that failed midway can't be relied on for its place, so the next request starts
      // afresh.
      _pass.reset();
      error = e.message() + " (" + e.what() + ")";
      return Read::Unreadable;
    }
    if (out.bytes.size() >= remote::MAX_PAGE_BYTES) {
      out.bytes.clear();
      error = "larger than the page limit";
      return Read::Unreadable;
    }
    if (!_file->unchanged()) {
      // The pass may have taken in altered bytes. Later requests stop at the first check, since
      // the state noted at opening is never renewed.
      _pass.reset();
      error = "the archive changed while it was read";
      return Read::Unreadable;
    }
    return Read::Ok;
  }

  // page() never marks a page as stored here, so there is no range to read.
  bool readStored(std::uint64_t, std::size_t, std::uint8_t*) const override { return false; }

  static std::shared_ptr<const ServedArchive> open(std::unique_ptr<ArchiveFile> file,
                                                   std::string& error) {
    ArchiveListing listing;
    const ArchiveFile& f = *file;
    try {
      listing = LibArchive::list(
          [&f](std::uint64_t pos, std::size_t n, std::uint8_t* out) { return f.read(pos, n, out); },
          f.size());
    } catch (const ArchiveError& e) {
      error = e.message() + " (" + e.what() + ")";
      return nullptr;
    }
    if (!f.unchanged()) {
      error = "the archive changed while it was listed";
      return nullptr;
    }
    if (listing.pages.empty()) {
      error = "no pages";
      return nullptr;
    }
    auto archive = std::make_shared<LibArchiveArchive>(std::move(file), std::move(listing.pages));
    if (listing.comicInfoRead) archive->_comicInfo = std::move(listing.comicInfoText);
    return archive;
  }

 private:
  LibArchive::Reader reader() const {
    // A plain pointer is enough: _pass belongs to the derived class and is destroyed before the
    // base's _file.
    const ArchiveFile* f = _file.get();
    return
        [f](std::uint64_t pos, std::size_t n, std::uint8_t* out) { return f->read(pos, n, out); };
  }
  mutable std::mutex _m;
  mutable std::unique_ptr<LibArchive> _pass;
};

}  // namespace

bool ServedArchive::servedName(const std::string& name) {
  const std::string ext = upperExtension(name);
  for (const char* served : {"ZIP", "CBZ", "CBR", "RAR", "CB7", "7Z", "CBT", "TAR"})
    if (ext == served) return true;
  return false;
}

std::shared_ptr<const ServedArchive> ServedArchive::open(const std::string& path,
                                                         const std::string& name,
                                                         std::string& error) {
  // Checked before the disk is touched. The name only admits the file; it doesn't choose the
  // reader.
  if (!servedName(name)) {
    error = "not an archive of a kind served";
    return nullptr;
  }
  std::unique_ptr<ArchiveFile> file = ArchiveFile::open(path, error);
  if (!file) return nullptr;
  if (file->size() == 0) {
    error = "empty file";
    return nullptr;
  }
  // The kind is told by the first bytes: a .cbr that is really a ZIP is served as one.
  std::uint8_t head[ARCHIVE_SNIFF_BYTES] = {};
  // A file shorter than the buffer is read just to its end, as read() refuses a range beyond it.
  const std::size_t n = std::size_t(std::min<std::uint64_t>(file->size(), sizeof head));
  const ArchiveKind kind =
      file->read(0, n, head) ? sniffArchiveKind(head, n) : ArchiveKind::Unknown;
  switch (kind) {
    case ArchiveKind::Rar4:
    case ArchiveKind::Rar5:
    case ArchiveKind::SevenZip:
    case ArchiveKind::Tar:
    case ArchiveKind::Compressed:
      return LibArchiveArchive::open(std::move(file), error);
    case ArchiveKind::Pdf:
      error = "PDF pages are not served";
      return nullptr;
    default:
      // Unknown lands here too, including when the first bytes couldn't be read; the ZIP reader
      // then gives the reason for refusing it.
      return ZipArchive::open(std::move(file), error);
  }
}

}  // namespace paxu::server
