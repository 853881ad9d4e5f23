/*
 * Tells a document's format from its leading bytes by comparing them with one signature after
 * another. The path variant reads a single head of the file and hands it to the buffer variant,
 * which does no input of its own. The tar test comes last, since it may have to add up a whole
 * header block instead of matching a short prefix. Bytes that match nothing, like a file that
 * cannot be opened, give Unknown.
 */
#include "formats/ArchiveKind.h"

#include <cstring>
#include <fstream>

namespace paxu {

namespace {

// The length is passed in because some signatures contain zero bytes, where a string function
// would stop.
bool startsWith(const std::uint8_t* head, std::size_t n, const char* magic, std::size_t len) {
  return n >= len && std::memcmp(head, magic, len) == 0;
}

// An old-style tar header has no magic; its checksum field still adds up.
bool isTarHeader(const std::uint8_t* h, std::size_t n) {
  if (n < 512) return false;
  if (std::memcmp(h + 257, "ustar", 5) == 0) return true;
  unsigned long stored = 0;
  bool digits = false;
  for (int i = 148; i < 156; ++i) {
    const char c = char(h[i]);
    if (c >= '0' && c <= '7') {
      stored = stored * 8 + unsigned(c - '0');
      digits = true;
    } else if (c != ' ' && c != '\0') {
      return false;
    }
  }
  // Without checksum digits or a name the block is refused, so a run of zeros is not taken for a
  // tar.
  if (!digits || h[0] == 0) return false;
  unsigned long sum = 0;
  // The checksum field itself counts as eight spaces: other bytes adding up to 1000 give 1256,
  // stored in octal as 2350.
  for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  return sum == stored;
}

}  // namespace

ArchiveKind sniffArchiveKind(const std::uint8_t* head, std::size_t n) {
  if (startsWith(head, n, "PK\x03\x04", 4) || startsWith(head, n, "PK\x05\x06", 4) ||
      startsWith(head, n, "PK\x07\x08", 4))
    return ArchiveKind::Zip;
  if (startsWith(head, n, "Rar!\x1A\x07\x01\x00", 8)) return ArchiveKind::Rar5;
  if (startsWith(head, n, "Rar!\x1A\x07\x00", 7)) return ArchiveKind::Rar4;
  if (startsWith(head, n, "7z\xBC\xAF\x27\x1C", 6)) return ArchiveKind::SevenZip;
  if (startsWith(head, n, "%PDF-", 5)) return ArchiveKind::Pdf;
  if (startsWith(head, n, "\x1F\x8B", 2) || startsWith(head, n, "BZh", 3) ||
      startsWith(head, n,
                 "\xFD"
                 "7zXZ\x00",
                 6) ||
      startsWith(head, n, "\x28\xB5\x2F\xFD", 4))
    return ArchiveKind::Compressed;
  if (isTarHeader(head, n)) return ArchiveKind::Tar;
  return ArchiveKind::Unknown;
}

ArchiveKind sniffArchiveFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ArchiveKind::Unknown;
  std::uint8_t head[ARCHIVE_SNIFF_BYTES] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  // A file shorter than the buffer makes the read fail, but gcount still tells how many bytes
  // arrived.
  return sniffArchiveKind(head, std::size_t(in.gcount()));
}

std::string archiveKindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip:
      return "ZIP";
    case ArchiveKind::Rar4:
      return "RAR 4";
    case ArchiveKind::Rar5:
      return "RAR 5";
    case ArchiveKind::SevenZip:
      return "7z";
    case ArchiveKind::Tar:
      return "tar";
    case ArchiveKind::Compressed:
      return "compressed tar";
    case ArchiveKind::Pdf:
      return "PDF";
    case ArchiveKind::Unknown:
      break;
  }
  return "unknown";
}

}  // namespace paxu
