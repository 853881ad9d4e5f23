#pragma once
// Lists the page images of a ZIP or CBZ archive from its central directory and local headers.
// Nothing is decompressed here. The bytes are read through a reader, so a source that can
// shrink under us (a mapped file) answers "not there" instead of faulting; every local header
// is read once, and the headers together may not take more bytes than the archive has, so
// listing is linear in the archive whatever its directory says.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/PageTypes.h"

namespace paxu {

// A structure of the archive runs past the end of its bytes.
class EndOfDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The directory contradicts itself: records whose local headers and data overlap, which no
// sound archive has. Listed, it would show the same bytes as many pages.
class DamagedArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The archive is sound but holds pages this reader cannot read whatever their bytes; what()
// is the reason as the reader is told it.
class UnsupportedArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What is taken from the end-of-central-directory record, or from its ZIP64 record for the
// fields the classic record leaves at their all-ones mark.
struct Eocd {
  std::uint64_t totalRecords = 0;
  std::uint64_t centralDirSize = 0;
  std::uint64_t centralDirOffset = 0;
  std::int32_t fileCommentLength = 0;  // never filled
};

// One listed image entry.
struct PageEntry {
  std::string id;              // central directory name, full path, UTF-8
  std::uint64_t position = 0;  // first data byte, after local header, name and extra field
  std::uint64_t size = 0;      // compressed size from the central directory
  std::uint16_t isComp = 0;    // compression method: 0 stored, 8 deflated, others passed on

  bool operator==(const PageEntry&) const = default;
};

class ZFile {
 public:
  static constexpr int EOCD_RECORD_SIZE = 22;
  static constexpr int MAX_EOCD_COMMENT_SIZE = 65535;
  static constexpr int LAST_BYTES_TO_READ = EOCD_RECORD_SIZE + MAX_EOCD_COMMENT_SIZE;
  static constexpr std::uint8_t EOCD_SIGNATURE[4] = {0x50, 0x4B, 0x05, 0x06};
  // The page types every page source shares.
  static constexpr const auto& IMAGE_ENDINGS = PAGE_ENDINGS;
  // The ZIP64 records: an end record, found through the locator right before the classic
  // one, and an extra field in each central record, for what does not fit 16 or 32 bits.
  static constexpr int ZIP64_EOCD_RECORD_SIZE = 56;
  static constexpr int ZIP64_EOCD_LOCATOR_SIZE = 20;
  static constexpr std::uint32_t ZIP64_EOCD_SIGNATURE = 0x06064B50;
  static constexpr std::uint32_t ZIP64_EOCD_LOCATOR_SIGNATURE = 0x07064B50;
  static constexpr std::uint32_t MAX_STANDARD_ZIP_SIZE = 0xFFFFFFFF;
  static constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;
  // What readers are told of an archive whose pages are encrypted.
  static constexpr const char* ENCRYPTED_REASON = "password-protected archives are not supported";

  // Copies n bytes from pos into out; false when they are not there.
  using Reader = std::function<bool(std::uint64_t pos, std::size_t n, std::uint8_t* out)>;

  // The bytes are not copied; they must outlive the ZFile.
  ZFile(const std::uint8_t* bytes, std::size_t length);
  explicit ZFile(std::span<const std::uint8_t> bytes);
  // An archive of length bytes read through reader.
  ZFile(Reader reader, std::size_t length);

  // The image entries in central directory order. Throws EndOfDataError when a structure
  // runs past the end of the bytes, DamagedArchiveError when records overlap, and
  // UnsupportedArchiveError when a page is encrypted.
  std::vector<PageEntry> analize() const;
  // After analize: the archive's ComicInfo.xml member, if it has one (formats/ComicInfo.h).
  const std::optional<PageEntry>& comicInfo() const { return _comicInfo; }

  // Whether an entry of this name is a page: an image ending, and no "txt" after its first
  // character. Archives of every kind keep the same pages.
  static bool isPageName(std::string_view localName);

 private:
  struct Candidate {
    std::string name;
    std::uint64_t localHeaderOffset;
    std::uint64_t size;
    std::uint16_t method;
    bool encrypted;
  };

  Eocd findEocd() const;
  void readZip64Eocd(std::uint64_t classicAt, Eocd& eocd) const;
  std::vector<Candidate> readCentralDirectory(const Eocd& eocd) const;
  std::vector<PageEntry> checkLocalHeaders(std::vector<Candidate>& candidates) const;
  static bool containsAnyCharThenTxt(std::string_view name);
  static bool hasImageEnding(std::string_view name);

  std::vector<std::uint8_t> readAt(std::uint64_t offset, std::uint64_t count) const;
  void readInto(std::uint64_t offset, std::uint64_t count, std::uint8_t* out) const;

  Reader _read;
  std::size_t _length;
  mutable std::optional<PageEntry> _comicInfo;
};

}  // namespace paxu
