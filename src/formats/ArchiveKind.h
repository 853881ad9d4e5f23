#pragma once
// What kind of document a file is, told by its first bytes, whatever its name says: a .cbr is
// often a ZIP, and a .cbz now and then a RAR.
#include <cstddef>
#include <cstdint>
#include <string>

namespace paxu {

enum class ArchiveKind {
  Unknown,
  Zip,
  Rar4,
  Rar5,
  SevenZip,
  Tar,         // uncompressed, "ustar" or old-style
  Compressed,  // gzip, bzip2, xz or zstd: a compressed tar
  Pdf,
};

// How many leading bytes sniffArchiveKind looks at (a tar header's magic sits at 257).
constexpr std::size_t ARCHIVE_SNIFF_BYTES = 512;

ArchiveKind sniffArchiveKind(const std::uint8_t* head, std::size_t n);

// The kind of the file at `path` (Unknown when it cannot be read).
ArchiveKind sniffArchiveFile(const std::string& path);

// Whether pages can be read out of documents of this kind.
inline bool isPageDocument(ArchiveKind kind) { return kind != ArchiveKind::Unknown; }

// A short name for diagnostics: "ZIP", "RAR 5", "PDF" ...
std::string archiveKindName(ArchiveKind kind);

}  // namespace paxu
