#pragma once
// The server's side of one connection, as a pure state machine: it is fed the client's bytes
// as they come (in any pieces), checks each message, and says what to send back. The folder
// tree behind it is a RemoteServerBackend; the program owns the socket and the files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace paxu::remote {

// The parts of a client path below the served root: "/a/b.cbz" gives {"a", "b.cbz"}. The path
// must begin with the separator; "..", ".", empty parts, hidden names (a leading dot), NUL and
// either separator inside a part are refused. False with a reason in error.
bool splitClientPath(std::string_view path, std::string_view separator,
                     std::vector<std::string>& parts, bool& isFolder, std::string* error);

// The bytes of one page: a view kept alive by `keep` (the archive's mapping, or the inflated
// image), so a page goes out without a copy.
struct PageBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::shared_ptr<const void> keep;
};

class RemoteServerBackend {
 public:
  enum class Kind { Missing, Folder, Archive };
  virtual ~RemoteServerBackend() = default;
  virtual Kind kind(const std::vector<std::string>& parts) = 0;
  // The folder's entries: subfolders ending with the separator, then archives.
  virtual bool list(const std::vector<std::string>& parts, std::string_view separator,
                    std::vector<std::string>& names, std::string& error) = 0;
  // The size of an archive sent whole.
  virtual bool wholeSize(const std::vector<std::string>& parts, std::uint64_t& size,
                         std::string& error) = 0;
  // Opens an archive for a page stream.
  virtual bool openPages(const std::vector<std::string>& parts, std::int32_t& pageCount,
                         std::uint64_t& size, std::string& error) = 0;
  // The image bytes of page `index` of the open archive.
  virtual bool page(std::int32_t index, PageBytes& bytes, std::string& error) = 0;
};

class RemoteServerSession {
 public:
  struct Output {
    std::vector<std::uint8_t> bytes;  // to send, in this order
    PageBytes page;                   // then these and EOT, when page.data is set
    bool sendWhole = false;           // then the archive's bytes and EOT
    std::uint64_t wholeSize = 0;
    bool close = false;            // then close (after everything above is sent)
    std::vector<std::string> log;  // one line per request, and why a client was dropped
  };
  enum class Phase { Version, Echo, Request, Separator, Ok, PageIndex, Done };

  RemoteServerSession(RemoteServerBackend& backend, std::vector<std::uint8_t> challenge);

  // Step 1: the version; send it when the connection opens.
  std::vector<std::uint8_t> greeting() const;
  // Takes the client's bytes and handles every message that is complete.
  void feed(const std::uint8_t* data, std::size_t size, Output& out);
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
  PageBytes _page;
};

}  // namespace paxu::remote
