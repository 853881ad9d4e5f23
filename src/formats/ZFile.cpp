#include "formats/ZFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "formats/ComicInfo.h"

namespace paxu {
namespace {

constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014B50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034B50;
constexpr std::size_t CENTRAL_FIXED_SIZE = 46;
constexpr std::size_t LOCAL_FIXED_SIZE = 30;

// A window on the archive bytes whose reads fail with EndOfDataError instead of running off
// its end. Offsets are relative to the window and 64-bit, so offset arithmetic cannot wrap.
class Window {
 public:
  Window(const std::uint8_t* begin, std::size_t length) : _begin(begin), _length(length) {}

  const std::uint8_t* at(std::uint64_t offset, std::uint64_t count) const {
    if (offset > _length || count > _length - offset) throw EndOfDataError("end of data");
    return _begin + offset;
  }
  std::uint16_t u16(std::uint64_t offset) const { return le16(at(offset, 2)); }
  std::uint32_t u32(std::uint64_t offset) const { return le32(at(offset, 4)); }
  std::string_view text(std::uint64_t offset, std::uint64_t count) const {
    return {reinterpret_cast<const char*>(at(offset, count)), static_cast<std::size_t>(count)};
  }

  static std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
  static std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
  }
  static std::uint64_t le64(const std::uint8_t* p) {
    return std::uint64_t(le32(p)) | std::uint64_t(le32(p + 4)) << 32;
  }

 private:
  const std::uint8_t* _begin;
  std::size_t _length;
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

ZFile::ZFile(const std::uint8_t* bytes, std::size_t length)
    : ZFile(
          [bytes, length](std::uint64_t pos, std::size_t n, std::uint8_t* out) {
            if (pos > length || n > length - pos) return false;
            if (n) std::memcpy(out, bytes + pos, n);
            return true;
          },
          length) {}

ZFile::ZFile(std::span<const std::uint8_t> bytes) : ZFile(bytes.data(), bytes.size()) {}

ZFile::ZFile(Reader reader, std::size_t length) : _read(std::move(reader)), _length(length) {}

void ZFile::readInto(std::uint64_t offset, std::uint64_t count, std::uint8_t* out) const {
  if (offset > _length || count > _length - offset) throw EndOfDataError("end of data");
  if (count && !_read(offset, static_cast<std::size_t>(count), out))
    throw EndOfDataError("end of data");
}

std::vector<std::uint8_t> ZFile::readAt(std::uint64_t offset, std::uint64_t count) const {
  if (offset > _length || count > _length - offset) throw EndOfDataError("end of data");
  std::vector<std::uint8_t> out(static_cast<std::size_t>(count));
  readInto(offset, count, out.data());
  return out;
}

std::vector<PageEntry> ZFile::analize() const {
  std::vector<Candidate> candidates = readCentralDirectory(findEocd());
  return checkLocalHeaders(candidates);
}

// The end record sits in the last 22 + 65535 bytes; the match nearest the end wins, and a
// signature too close to the end to hold a whole record is not considered.
Eocd ZFile::findEocd() const {
  Eocd eocd;
  const std::size_t tailLength = std::min<std::size_t>(LAST_BYTES_TO_READ, _length);
  if (tailLength < EOCD_RECORD_SIZE) return eocd;
  const std::vector<std::uint8_t> tailBytes = readAt(_length - tailLength, tailLength);
  const std::uint8_t* tail = tailBytes.data();
  for (std::size_t i = tailLength - EOCD_RECORD_SIZE + 1; i-- > 0;) {
    if (std::memcmp(tail + i, EOCD_SIGNATURE, sizeof EOCD_SIGNATURE) != 0) continue;
    eocd.totalRecords = Window::le16(tail + i + 10);
    eocd.centralDirSize = Window::le32(tail + i + 12);
    eocd.centralDirOffset = Window::le32(tail + i + 16);
    if (eocd.totalRecords == 0xFFFF || eocd.centralDirSize == MAX_STANDARD_ZIP_SIZE ||
        eocd.centralDirOffset == MAX_STANDARD_ZIP_SIZE)
      readZip64Eocd(_length - tailLength + i, eocd);
    break;
  }
  return eocd;
}

// A field of the classic record left at all ones is taken from the ZIP64 end record, which the
// locator right before the classic record points at. Without a sound locator and record the
// classic fields stand as they are.
void ZFile::readZip64Eocd(std::uint64_t classicAt, Eocd& eocd) const {
  if (classicAt < std::uint64_t(ZIP64_EOCD_LOCATOR_SIZE)) return;
  std::uint8_t locator[ZIP64_EOCD_LOCATOR_SIZE];
  readInto(classicAt - ZIP64_EOCD_LOCATOR_SIZE, ZIP64_EOCD_LOCATOR_SIZE, locator);
  if (Window::le32(locator) != ZIP64_EOCD_LOCATOR_SIGNATURE) return;
  const std::uint64_t at = Window::le64(locator + 8);
  std::uint8_t record[ZIP64_EOCD_RECORD_SIZE];
  readInto(at, ZIP64_EOCD_RECORD_SIZE, record);
  if (Window::le32(record) != ZIP64_EOCD_SIGNATURE) return;
  if (eocd.totalRecords == 0xFFFF) eocd.totalRecords = Window::le64(record + 32);
  if (eocd.centralDirSize == MAX_STANDARD_ZIP_SIZE) eocd.centralDirSize = Window::le64(record + 40);
  if (eocd.centralDirOffset == MAX_STANDARD_ZIP_SIZE)
    eocd.centralDirOffset = Window::le64(record + 48);
}

namespace {
// The values of a central record that may live in its ZIP64 extra field, which holds, in this
// order, those of them left at all ones: the uncompressed size, the compressed size and the
// local header offset. A field the extra does not hold keeps its 32-bit value.
void applyZip64Extra(const std::uint8_t* extra, std::size_t length, std::uint32_t uncompressed,
                     std::uint64_t& size, std::uint64_t& offset) {
  for (std::size_t at = 0; at + 4 <= length;) {
    const std::uint16_t id = Window::le16(extra + at);
    const std::size_t blockLength = Window::le16(extra + at + 2);
    const std::size_t start = at + 4;
    if (blockLength > length - start) return;
    if (id == ZFile::ZIP64_EXTRA_ID) {
      std::size_t field = start;
      const std::size_t end = start + blockLength;
      auto take = [&](std::uint64_t& value) {
        if (field + 8 > end) return false;
        value = Window::le64(extra + field);
        field += 8;
        return true;
      };
      std::uint64_t ignored = 0;
      if (uncompressed == ZFile::MAX_STANDARD_ZIP_SIZE && !take(ignored)) return;
      if (size == ZFile::MAX_STANDARD_ZIP_SIZE && !take(size)) return;
      if (offset == ZFile::MAX_STANDARD_ZIP_SIZE) take(offset);
      return;
    }
    at = start + blockLength;
  }
}
}  // namespace

// Directory records become candidates; a record with a wrong signature is passed over by its
// fixed part only, so the next record is looked for right after those 46 bytes.
std::vector<ZFile::Candidate> ZFile::readCentralDirectory(const Eocd& eocd) const {
  const std::vector<std::uint8_t> dirBytes = readAt(eocd.centralDirOffset, eocd.centralDirSize);
  const Window dir(dirBytes.data(), dirBytes.size());

  std::vector<Candidate> candidates;
  // Every record takes 46 bytes at least, whatever the count says.
  candidates.reserve(std::min<std::uint64_t>(eocd.totalRecords, dirBytes.size() / CENTRAL_FIXED_SIZE));
  std::uint64_t cursor = 0;
  for (std::uint64_t r = 0; r < eocd.totalRecords; ++r) {
    const std::uint8_t* fixed = dir.at(cursor, CENTRAL_FIXED_SIZE);
    cursor += CENTRAL_FIXED_SIZE;
    if (Window::le32(fixed) != CENTRAL_SIGNATURE) continue;
    const std::uint16_t nameLength = Window::le16(fixed + 28);
    const std::uint16_t extraLength = Window::le16(fixed + 30);
    const std::uint16_t commentLength = Window::le16(fixed + 32);
    std::string_view name = dir.text(cursor, nameLength);
    const std::uint64_t extraAt = cursor + nameLength;
    cursor += std::uint64_t(nameLength) + extraLength + commentLength;
    if (name.ends_with('/')) continue;
    std::uint64_t size = Window::le32(fixed + 20);
    std::uint64_t offset = Window::le32(fixed + 42);
    const std::uint32_t uncompressed = Window::le32(fixed + 24);
    if (size == MAX_STANDARD_ZIP_SIZE || offset == MAX_STANDARD_ZIP_SIZE ||
        uncompressed == MAX_STANDARD_ZIP_SIZE) {
      // Only the part of the extra field inside the directory is looked at.
      const std::uint64_t inside = extraAt < dirBytes.size() ? dirBytes.size() - extraAt : 0;
      applyZip64Extra(dirBytes.data() + std::min<std::uint64_t>(extraAt, dirBytes.size()),
                      std::size_t(std::min<std::uint64_t>(extraLength, inside)), uncompressed, size,
                      offset);
    }
    const bool encrypted = Window::le16(fixed + 8) & 1;
    candidates.push_back({std::string(name), offset, size, Window::le16(fixed + 10), encrypted});
  }
  return candidates;
}

// A local header with a wrong signature ends the list: the entries kept so far are the result.
// Local headers of a sound archive are each used by one record, and a record's header, name,
// extra field and data end before the next header starts; a directory that says otherwise is
// damaged or crafted, and is refused before it costs more than a pass over the archive.
std::vector<PageEntry> ZFile::checkLocalHeaders(std::vector<Candidate>& candidates) const {
  struct Span {
    std::uint64_t begin, end;
  };
  // Offsets seen in rising order (the usual archive) stay in a sorted list; any other goes to
  // a set. A header named twice is refused before it is read again.
  std::vector<std::uint64_t> rising;
  rising.reserve(candidates.size());
  std::unordered_set<std::uint64_t> others;
  auto seen = [&](std::uint64_t offset) {
    return std::binary_search(rising.begin(), rising.end(), offset) || others.count(offset);
  };
  std::vector<Span> spans;
  spans.reserve(candidates.size());
  bool inOrder = true;
  std::uint64_t headerBytes = 0;
  std::string name;
  std::vector<PageEntry> pages;
  pages.reserve(candidates.size());
  for (Candidate& c : candidates) {
    const bool ascending = rising.empty() || c.localHeaderOffset > rising.back();
    if (!ascending && seen(c.localHeaderOffset))
      throw DamagedArchiveError("directory records share a local header");
    std::uint8_t fixed[LOCAL_FIXED_SIZE];
    readInto(c.localHeaderOffset, LOCAL_FIXED_SIZE, fixed);
    if (ascending)
      rising.push_back(c.localHeaderOffset);
    else
      others.insert(c.localHeaderOffset);
    if (Window::le32(fixed) != LOCAL_SIGNATURE) break;
    const std::uint16_t nameLength = Window::le16(fixed + 26);
    const std::uint16_t extraLength = Window::le16(fixed + 28);
    headerBytes += LOCAL_FIXED_SIZE + nameLength;
    if (headerBytes > _length) throw EndOfDataError("local headers overlap");
    name.resize(nameLength);
    readInto(c.localHeaderOffset + LOCAL_FIXED_SIZE, nameLength,
             reinterpret_cast<std::uint8_t*>(name.data()));
    const std::uint64_t dataStart =
        c.localHeaderOffset + LOCAL_FIXED_SIZE + nameLength + extraLength;
    // Clamped only so that the sum cannot wrap: such a size overlaps whatever follows.
    const std::uint64_t dataEnd = dataStart + std::min<std::uint64_t>(c.size, _length);
    inOrder = inOrder && (spans.empty() || spans.back().begin < c.localHeaderOffset);
    spans.push_back({c.localHeaderOffset, dataEnd});
    if (c.size >= 1 && !c.encrypted && !_comicInfo && isComicInfoName(name))
      _comicInfo = PageEntry{c.name, dataStart, c.size, c.method};
    if (c.size < 1 || !isPageName(name)) continue;
    if (c.encrypted) throw UnsupportedArchiveError(ENCRYPTED_REASON);
    pages.push_back({std::move(c.name), dataStart, c.size, c.method});
  }
  if (!inOrder)
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i - 1].end > spans[i].begin)
      throw DamagedArchiveError("directory records overlap");
  return pages;
}

bool ZFile::isPageName(std::string_view localName) {
  return hasImageEnding(localName) && !containsAnyCharThenTxt(localName);
}

// The text filter rejects "txt" in any case preceded by any character at all, not only by a
// dot: page_txt1.jpg is dropped, while txt.jpg, where nothing precedes it, is kept.
bool ZFile::containsAnyCharThenTxt(std::string_view name) {
  for (std::size_t i = 1; i + 3 <= name.size(); ++i) {
    if (upper(name[i]) == 'T' && upper(name[i + 1]) == 'X' && upper(name[i + 2]) == 'T') {
      return true;
    }
  }
  return false;
}

// No dot is required: a name that is just "gif" is an image.
bool ZFile::hasImageEnding(std::string_view name) { return hasPageEnding(name); }

}  // namespace paxu
