#pragma once
// The server's side of one connection, as a pure state machine: it is fed the client's bytes
// as they come (in any pieces), checks each message, and says what to send back. The folder
// tree behind it is a RemoteServerBackend; the program owns the socket and the files.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/Amf3.h"
#include "formats/RemoteProtocol.h"

namespace paxu::remote {

// The parts of a client path below the served root: "/a/b.cbz" gives {"a", "b.cbz"}. The path
// must begin with the separator; "..", ".", empty parts, hidden names (a leading dot), NUL and
// either separator inside a part are refused. False with a reason in error.
bool splitClientPath(std::string_view path, std::string_view separator,
                     std::vector<std::string>& parts, bool& isFolder, std::string* error);

// The bytes of one page: a view kept alive by `keep` (the image read from the archive), or,
// with no data, read piece by piece with `read` as the page goes out (straight from its file).
struct PageBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::shared_ptr<const void> keep;
  // Copies n bytes from pos of the page; false when they are not there any more.
  std::function<bool(std::uint64_t pos, std::size_t n, std::uint8_t* out)> read;
};

class RemoteServerBackend {
 public:
  enum class Kind { Missing, Folder, Archive };
  // Unreadable: the archive is there but this page cannot be read now (it changed or was cut
  // short under us); the client is told so with a failed page and asks again.
  enum class PageRead { Ok, NoSuchPage, Unreadable };
  virtual ~RemoteServerBackend() = default;
  virtual Kind kind(const std::vector<std::string>& parts) = 0;
  // The folder's entries: subfolders ending with the separator, then archives. May be called
  // on a worker thread, for another backend over the same tree.
  virtual bool list(const std::vector<std::string>& parts, std::string_view separator,
                    std::vector<std::string>& names, std::string& error) = 0;
  // The size of an archive sent whole.
  virtual bool wholeSize(const std::vector<std::string>& parts, std::uint64_t& size,
                         std::string& error) = 0;
  // Opens an archive for a page stream.
  virtual bool openPages(const std::vector<std::string>& parts, std::int32_t& pageCount,
                         std::uint64_t& size, std::string& error) = 0;
  // The image bytes of page `index` of the open archive.
  virtual PageRead page(std::int32_t index, PageBytes& bytes, std::string& error) = 0;
};

class RemoteServerSession {
 public:
  // What one feed() produced. It stops at the first page it hands out: requests sent ahead
  // (pipelined) stay pending until resume() once that page is on its way, so they are
  // answered in order and at most one page is held per call.
  struct Output {
    std::vector<std::uint8_t> bytes;  // to send, in this order
    PageBytes page;                   // then these and EOT, when page.data is set
    bool listWanted = false;          // the list of listJob() is to be built, then listed()
    bool sendWhole = false;           // then the archive's bytes and EOT
    std::uint64_t wholeSize = 0;
    bool close = false;            // then close (after everything above is sent)
    std::vector<std::string> log;  // one line per request, and why a client was dropped
  };
  enum class Phase { Version, Echo, Request, Separator, Listing, Ok, PageIndex, Done };

  // A folder list to build: the folder's parts, the client's separator, and the folder path
  // that heads the list.
  struct ListJob {
    std::vector<std::string> parts;
    std::string separator;
    std::string directoryPath;
  };
  // The payload of a list as the client accepts it: at most LIST_MAX_NAMES names and
  // LIST_MAX_NAME_BYTES of them; a longer folder is cut there and ends with a marker entry
  // (note then says so). False with a reason in error when the folder cannot be listed.
  static bool buildList(RemoteServerBackend& backend, const ListJob& job,
                        std::vector<std::uint8_t>& payload, std::string& note, std::string& error);
  // The reader's array limit holds the folder path and the marker too.
  static constexpr std::size_t LIST_MAX_NAMES = Amf3::MAX_COUNT - 2;
  // Half the inflated list's limit: room for each name's length and the folder path.
  static constexpr std::size_t LIST_MAX_NAME_BYTES = MAX_LIST_INFLATED_BYTES / 2;

  RemoteServerSession(RemoteServerBackend& backend, std::vector<std::uint8_t> challenge);

  // Step 1: the version; send it when the connection opens.
  std::vector<std::uint8_t> greeting() const;
  // Takes the client's bytes and handles every message that is complete, up to the first page.
  void feed(const std::uint8_t* data, std::size_t size, Output& out);
  // Goes on with the bytes still pending, once the last page handed out has been sent.
  void resume(Output& out) { feed(nullptr, 0, out); }
  // The list asked for by Output::listWanted, built (payload) or failed (error not empty).
  ListJob listJob() const;
  void listed(std::vector<std::uint8_t> payload, const std::string& error, Output& out);
  // Bytes received and not handled yet; at most MAX_PENDING_BYTES.
  std::size_t pending() const { return _in.size(); }
  // Page indexes received on the current stream.
  int pagesAsked() const { return _pagesAsked; }
  Phase phase() const { return _phase; }
  // The path of the current request, below the root.
  const std::vector<std::string>& parts() const { return _parts; }
  // While a page stream is open, the client may stay quiet for as long as the reader reads.
  bool streaming() const { return _phase == Phase::PageIndex; }

  static constexpr std::size_t MAX_PENDING_BYTES = 16 * 1024;

 private:
  bool step(Output& out);
  bool takeRequest(Output& out);
  void answer(Output& out);
  void drop(Output& out, const std::string& why);

  RemoteServerBackend& _backend;
  std::vector<std::uint8_t> _challenge;
  std::vector<std::uint8_t> _in;
  Phase _phase = Phase::Version;
  std::int32_t _request = 0;
  std::string _path;
  std::vector<std::string> _parts;
  RemoteServerBackend::Kind _kind = RemoteServerBackend::Kind::Missing;
  std::int32_t _answer = 0;
  std::uint64_t _size = 0;
  std::int32_t _pageCount = 0;
  std::vector<std::uint8_t> _payload;
  std::string _separator;
  PageBytes _page;
  bool _pageFailed = false;
  int _pagesAsked = 0;
};

}  // namespace paxu::remote
