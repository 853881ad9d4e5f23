#pragma once
// RAR (4 and 5), 7z and tar archives, plain or compressed, read through libarchive. The bytes
// are read through a reader, so a file that shrinks under us ends a read with an error instead
// of a fault. A LibArchive is one pass through the archive: entries are reached in the order
// they are stored, and reaching one means passing (in a solid archive: unpacking) all before it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/ArchiveKind.h"
#include "formats/ZFile.h"

namespace paxu {

// Why an archive, or an entry of it, cannot be read.
class ArchiveError : public std::runtime_error {
 public:
  enum class Reason { Damaged, Encrypted, Unsupported };
  ArchiveError(Reason reason, const std::string& detail)
      : std::runtime_error(detail), _reason(reason) {}
  Reason reason() const { return _reason; }
  // The one line the reader is shown for this reason.
  std::string message() const;

 private:
  Reason _reason;
};

struct ArchiveListing {
  ArchiveKind kind = ArchiveKind::Unknown;
  // The pages in page order. position is the entry's place among all entries as stored (from
  // 0), size its unpacked size, isComp 0.
  std::vector<PageEntry> pages;
  // Reaching an entry means unpacking every entry stored before it.
  bool solid = false;
  // The place of ComicInfo.xml among the entries, -1 when there is none.
  int comicInfo = -1;
  std::uint64_t comicInfoSize = 0;
  // Its text, read while listing when that costs no unpacking of pages: always in an archive
  // that is not solid, in a solid one when it is stored before the first page.
  std::string comicInfoText;
  bool comicInfoRead = false;
  // How many entries there are, pages or not.
  int entries = 0;
};

class LibArchive {
 public:
  using Reader = ZFile::Reader;
  // Entries larger than this are not read (no page image is that large).
  static constexpr std::uint64_t MAX_ENTRY_BYTES = 256u * 1024 * 1024;
  // A ComicInfo.xml larger than this is not metadata.
  static constexpr std::uint64_t MAX_COMIC_INFO_BYTES = 1024 * 1024;

  // An archive of `length` bytes read through `reader`, which must outlive this object.
  LibArchive(Reader reader, std::uint64_t length);
  ~LibArchive();
  LibArchive(const LibArchive&) = delete;
  LibArchive& operator=(const LibArchive&) = delete;

  // Lists every entry of a fresh pass. Throws ArchiveError.
  static ArchiveListing list(const Reader& reader, std::uint64_t length);

  // The place of the next entry this pass can reach.
  int position() const { return _next; }
  // Asked between two pieces of an entry's data: true ends the read there.
  using Interrupt = std::function<bool()>;
  // Moves on to the entry at `place` (not before position()) and reads its data. Throws
  // ArchiveError; after that this pass is done and reads nothing more. When `interrupt` says
  // so the read ends early and returns false, `out` holding the data read so far: reading the
  // same place again with that `out` goes on from there, reading another place passes it.
  bool read(int place, std::vector<std::uint8_t>& out, const Interrupt& interrupt = {});

 private:
  struct Handle;
  bool nextHeader();  // false at the end of the archive
  bool readData(std::vector<std::uint8_t>& out, const Interrupt& interrupt = {});
  [[noreturn]] void failed(const char* doing);

  std::unique_ptr<Handle> _h;
  int _next = 0;  // place of the entry after the current header
  bool _done = false;
  bool _opened = false;
  bool _inData = false;  // a read of the current entry was interrupted
};

// Whether a RAR archive's main header marks it solid (false for any other bytes).
bool rarIsSolid(const std::uint8_t* head, std::size_t n);

}  // namespace paxu
