#include "comic/ArchivePages.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/Diagnostics.h"

namespace paxu {

namespace {

LibArchive::Reader readerOf(const ByteSourcePtr& bytes) {
  const ByteSource* b = bytes.get();
  return [b](std::uint64_t pos, std::size_t n, std::uint8_t* out) { return b->read(pos, n, out); };
}

constexpr const char* SPILL_PREFIX = "spill-";
// The niceness of the worker that unpacks a solid archive ahead of the reader.
constexpr int AHEAD_NICE = 10;
// Reads waiting for a page of any solid archive: every worker unpacking ahead gives way to
// them, that of an archive being replaced by the one that opens too.
std::atomic<int> readsWaiting{0};

// The file the unpacked pages of a solid archive spill into: private to this user, named after
// this process so that a later start can tell a crash's leftovers, removed when closed.
class SpillFile {
 public:
  ~SpillFile() {
    if (_fd < 0) return;
    forget();
    ::close(_fd);
  }
  // Removes the file's name now; its space is given back when it is closed, which for a large
  // file takes a while (tens of milliseconds for a few hundred megabytes).
  void forget() {
    std::lock_guard lk(_nameM);
    _forgotten = true;
    if (!_path.empty()) ::unlink(_path.c_str());
    _path.clear();
  }
  // Appends; false when the file cannot be made or written (a full disk).
  bool append(const std::vector<std::uint8_t>& data, std::uint64_t& offset, std::string& error) {
    if (_fd < 0 && !create(error)) return false;
    offset = _size;
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::pwrite(_fd, data.data() + done, data.size() - done, off_t(_size + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = std::string("cannot write the temporary file: ") + std::strerror(errno);
        return false;
      }
      done += std::size_t(n);
    }
    _size += data.size();
    return true;
  }
  // Reads back through a map of the pages that hold the range.
  bool read(std::uint64_t offset, std::size_t n, std::vector<std::uint8_t>& out,
            std::string& error) const {
    out.resize(n);
    if (n == 0) return true;
    const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    const std::uint64_t start = offset / page * page;
    const std::size_t length = std::size_t(offset - start) + n;
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, _fd, off_t(start));
    if (map == MAP_FAILED) {
      error = std::string("cannot map the temporary file: ") + std::strerror(errno);
      return false;
    }
    std::memcpy(out.data(), static_cast<const std::uint8_t*>(map) + (offset - start), n);
    ::munmap(map, length);
    return true;
  }
  std::string path() const {
    std::lock_guard lk(_nameM);
    return _path;
  }

 private:
  bool create(std::string& error) {
    const std::string folder = ArchivePages::spillFolder();
    if (folder.empty()) {
      error = "no private folder for the temporary file";
      return false;
    }
    std::string name = folder + "/" + SPILL_PREFIX + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());
    if (fd < 0) {
      error = std::string("cannot make the temporary file: ") + std::strerror(errno);
      return false;
    }
    _fd = fd;
    std::lock_guard lk(_nameM);
    if (_forgotten)
      ::unlink(buf.data());
    else
      _path = buf.data();
    return true;
  }
  int _fd = -1;
  mutable std::mutex _nameM;  // the name is forgotten from another thread
  std::string _path;
  bool _forgotten = false;
  std::uint64_t _size = 0;
};

}  // namespace

// Passes kept for reading an archive that is not solid: a page is read by the pass that
// stands closest before it, or by a new one.
struct ArchivePages::Cursors {
  static constexpr std::size_t KEPT = 3;
  std::mutex m;
  std::vector<std::unique_ptr<LibArchive>> idle;
};

// What a solid archive has unpacked, and the one pass through it that unpacks on. A worker
// unpacks ahead, from the start, at a low priority, and gives way within one piece of an entry
// as soon as a read waits for a page not out yet: the reader's own thread then unpacks on to
// that page at its own priority, so neither the opening page nor a jump waits behind a worker
// that the decodes and frames of the pages shown (or another program) hold back.
struct ArchivePages::Unpacking {
  struct Kept {
    std::vector<std::uint8_t> bytes;  // in memory, unless spilled
    bool spilled = false;
    std::uint64_t offset = 0, size = 0;
  };
  ByteSourcePtr bytes;
  std::vector<int> places;  // the entries to keep, in the order they are stored
  std::size_t budget = 0;

  mutable std::mutex m;
  mutable std::condition_variable cv;
  std::map<int, Kept> kept;
  int reached = -1;  // the last place unpacked
  int waiting = 0;   // reads waiting for an entry not out yet
  bool finished = false;
  // Set when the archive is closed: whoever unpacks stops within one piece of the entry.
  std::atomic<bool> stop{false};
  std::string error;  // why unpacking ended early
  std::uint64_t unpacked = 0, inMemory = 0;
  SpillFile spill;
  std::thread worker;

  // Held by whoever unpacks; what it guards is the pass and where it stands.
  std::mutex passM;
  std::unique_ptr<LibArchive> pass;
  std::size_t next = 0;            // the index in places of the entry to unpack next
  std::vector<std::uint8_t> data;  // its data so far when an unpacking gave way within it

  // Unpacks the next entry, or part of it when `giveWay` and a read waits; false once there is
  // nothing more to unpack (the end, a failure, the archive closed). passM is held.
  bool unpackNext(bool giveWay) {
    try {
      if (stop || next >= places.size()) return finish({});
      if (!pass) pass = std::make_unique<LibArchive>(readerOf(bytes), bytes->size());
      const int place = places[next];
      const bool whole = pass->read(place, data, [this, giveWay] {
        return stop.load(std::memory_order_relaxed) ||
               (giveWay && readsWaiting.load(std::memory_order_relaxed) > 0);
      });
      if (!whole) return stop ? finish({}) : true;
      ++next;
      keep(place);
      return true;
    } catch (const ArchiveError& e) {
      return finish(e.message() + " (" + e.what() + ")");
    }
  }

  void keep(int place) {
    Kept k;
    k.size = data.size();
    std::string spillError;
    bool toFile = false;
    {
      std::lock_guard lk(m);
      toFile = inMemory + data.size() > budget;
    }
    if (toFile && spill.append(data, k.offset, spillError)) {
      k.spilled = true;
      data.clear();
    } else {
      if (toFile) Diagnostics::failure(spillError + "; the page stays in memory");
      k.bytes = std::move(data);
      data = {};
    }
    std::lock_guard lk(m);
    if (!k.spilled) inMemory += k.size;
    unpacked += k.size;
    kept.emplace(place, std::move(k));
    reached = place;
    cv.notify_all();
  }

  bool finish(std::string why) {
    pass.reset();
    std::lock_guard lk(m);
    if (error.empty()) error = std::move(why);
    finished = true;
    cv.notify_all();
    return false;
  }

  void run() {
    // Unpacking ahead is for later: the pages shown and their frames come first.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), AHEAD_NICE);
    for (;;) {
      {
        std::unique_lock lk(m);
        cv.wait(lk, [this] { return stop || finished || waiting == 0; });
        // A read of another archive is waiting: looked at again shortly.
        while (!stop && readsWaiting.load() > 0)
          cv.wait_for(lk, std::chrono::milliseconds(4), [this] { return stop.load(); });
        if (stop || finished) return;
      }
      std::lock_guard p(passM);
      if (!unpackNext(true)) return;
    }
  }

  // The entry at `place`, unpacked on this thread when it is not out yet; false with a reason
  // when unpacking ended without it.
  bool take(int place, std::vector<std::uint8_t>& out, std::string& why) {
    std::unique_lock lk(m);
    if (!kept.count(place) && !finished && !stop) {
      ++waiting;
      ++readsWaiting;
      while (!kept.count(place) && !finished && !stop) {
        lk.unlock();
        {
          std::lock_guard p(passM);
          bool have;
          {
            std::lock_guard again(m);
            have = kept.count(place) || finished || stop;
          }
          if (!have) unpackNext(false);
        }
        lk.lock();
      }
      --readsWaiting;
      if (--waiting == 0) cv.notify_all();
    }
    auto it = kept.find(place);
    if (it == kept.end()) {
      why = error.empty() ? std::string("the entry was not unpacked") : error;
      return false;
    }
    const Kept& k = it->second;
    if (!k.spilled) {
      out = k.bytes;
      return true;
    }
    const std::uint64_t offset = k.offset, size = k.size;
    lk.unlock();
    return spill.read(offset, std::size_t(size), out, why);
  }
};

std::shared_ptr<ArchivePages> ArchivePages::open(ByteSourcePtr bytes, std::size_t memoryBudget) {
  std::shared_ptr<ArchivePages> pages(new ArchivePages);
  pages->_listing = LibArchive::list(readerOf(bytes), bytes->size());
  pages->_bytes = bytes;
  if (!pages->_listing.solid) {
    pages->_cursors = std::make_unique<Cursors>();
    return pages;
  }
  auto u = std::make_shared<Unpacking>();
  u->bytes = bytes;
  u->budget = memoryBudget;
  for (const PageEntry& p : pages->_listing.pages) u->places.push_back(int(p.position));
  if (pages->_listing.comicInfo >= 0 && !pages->_listing.comicInfoRead)
    u->places.push_back(pages->_listing.comicInfo);
  std::sort(u->places.begin(), u->places.end());
  if (!u->places.empty()) {
    u->worker = std::thread([u] { u->run(); });
  } else {
    u->finished = true;
  }
  pages->_unpacking = std::move(u);
  return pages;
}

ArchivePages::~ArchivePages() {
  if (_unpacking) {
    {
      std::lock_guard lk(_unpacking->m);
      _unpacking->stop = true;
    }
    _unpacking->cv.notify_all();
    // The file's name goes now; the worker's end (within one piece of an entry), the pages
    // kept in memory and the file's space go on a thread of their own: an archive is closed
    // on the event thread when another replaces it, and that must not hold the new page back.
    _unpacking->spill.forget();
    std::thread([u = std::move(_unpacking)]() mutable {
      if (u->worker.joinable()) u->worker.join();
      u.reset();
    }).detach();
  }
}

bool ArchivePages::read(const PageEntry& page, std::vector<std::uint8_t>& out,
                        std::string& error) const {
  const int place = int(page.position);
  if (_unpacking) return _unpacking->take(place, out, error);
  std::unique_ptr<LibArchive> pass;
  {
    std::lock_guard lk(_cursors->m);
    auto& idle = _cursors->idle;
    auto best = idle.end();
    for (auto it = idle.begin(); it != idle.end(); ++it)
      if ((*it)->position() <= place &&
          (best == idle.end() || (*it)->position() > (*best)->position()))
        best = it;
    if (best != idle.end()) {
      pass = std::move(*best);
      idle.erase(best);
    }
  }
  try {
    if (!pass) pass = std::make_unique<LibArchive>(readerOf(_bytes), _bytes->size());
    pass->read(place, out);
  } catch (const ArchiveError& e) {
    error = e.message() + " (" + page.id + ": " + e.what() + ")";
    return false;
  }
  std::lock_guard lk(_cursors->m);
  if (_cursors->idle.size() < Cursors::KEPT) _cursors->idle.push_back(std::move(pass));
  return true;
}

bool ArchivePages::isReady(const PageEntry& page) const {
  if (!_unpacking) return true;
  std::lock_guard lk(_unpacking->m);
  return _unpacking->kept.count(int(page.position)) || _unpacking->finished;
}

double ArchivePages::progressTo(const PageEntry& page) const {
  if (!_unpacking) return 1;
  const Unpacking& u = *_unpacking;
  const int place = int(page.position);
  std::lock_guard lk(u.m);
  if (u.finished || u.kept.count(place)) return 1;
  // The entries to unpack before it and with it, and those of them out.
  const auto end = std::upper_bound(u.places.begin(), u.places.end(), place);
  const auto out = std::upper_bound(u.places.begin(), end, u.reached);
  const auto total = end - u.places.begin();
  return total > 0 ? double(out - u.places.begin()) / double(total) : 1;
}

std::string ArchivePages::comicInfo() const {
  if (_listing.comicInfoRead) return _listing.comicInfoText;
  if (!_unpacking || _listing.comicInfo < 0) return {};
  {
    // Not waited for: it is metadata, the pages come first.
    std::lock_guard lk(_unpacking->m);
    if (!_unpacking->kept.count(_listing.comicInfo)) return {};
  }
  std::vector<std::uint8_t> text;
  std::string error;
  if (!_unpacking->take(_listing.comicInfo, text, error)) return {};
  return std::string(text.begin(), text.end());
}

ArchivePages::Progress ArchivePages::progress() const {
  Progress p;
  if (!_unpacking) {
    p.finished = true;
    return p;
  }
  std::lock_guard lk(_unpacking->m);
  p.unpacked = _unpacking->unpacked;
  p.inMemory = _unpacking->inMemory;
  p.spilled = _unpacking->unpacked - _unpacking->inMemory;
  p.pagesOut = int(_unpacking->kept.size());
  p.finished = _unpacking->finished;
  return p;
}

void ArchivePages::waitUntilUnpacked() const {
  if (!_unpacking) return;
  std::unique_lock lk(_unpacking->m);
  _unpacking->cv.wait(lk, [&] { return _unpacking->finished; });
}

std::string ArchivePages::spillPath() const {
  return _unpacking ? _unpacking->spill.path() : std::string();
}

std::string ArchivePages::spillFolder() {
  static const std::string folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/paxu-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    // Only a folder of our own that nobody else can enter: another user could otherwise read
    // the pages or put a link where the file goes.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077)) {
      Diagnostics::failure("temporary folder " + dir + " is not private; pages stay in memory");
      return std::string();
    }
    return dir;
  }();
  return folder;
}

void ArchivePages::removeLeftoverSpills() {
  const std::string folder = spillFolder();
  if (folder.empty()) return;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const std::size_t prefix = std::strlen(SPILL_PREFIX);
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, prefix, SPILL_PREFIX) != 0) continue;
    const long pid = std::strtol(name.c_str() + prefix, nullptr, 10);
    if (pid <= 0) continue;
    // A process still running keeps its file, whoever it is.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((folder + "/" + name).c_str());
  }
  ::closedir(d);
}

}  // namespace paxu
