#include "formats/ZFile.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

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
    eocd.centralDirSize = static_cast<std::int32_t>(Window::le32(tail + i + 12));
    eocd.centralDirOffset = static_cast<std::int32_t>(Window::le32(tail + i + 16));
    break;
  }
  return eocd;
}

// Directory records become candidates; a record with a wrong signature is passed over by its
// fixed part only, so the next record is looked for right after those 46 bytes.
std::vector<ZFile::Candidate> ZFile::readCentralDirectory(const Eocd& eocd) const {
  // Offset and size are stored unsigned; read back as such, a "negative" one runs past the end.
  const std::uint64_t dirSize = static_cast<std::uint32_t>(eocd.centralDirSize);
  const std::vector<std::uint8_t> dirBytes =
      readAt(static_cast<std::uint32_t>(eocd.centralDirOffset), dirSize);
  const Window dir(dirBytes.data(), dirBytes.size());

  std::vector<Candidate> candidates;
  candidates.reserve(static_cast<std::size_t>(eocd.totalRecords));
  std::uint64_t cursor = 0;
  for (std::int32_t r = 0; r < eocd.totalRecords; ++r) {
    const std::uint8_t* fixed = dir.at(cursor, CENTRAL_FIXED_SIZE);
    cursor += CENTRAL_FIXED_SIZE;
    if (Window::le32(fixed) != CENTRAL_SIGNATURE) continue;
    const std::uint16_t nameLength = Window::le16(fixed + 28);
    const std::uint16_t extraLength = Window::le16(fixed + 30);
    const std::uint16_t commentLength = Window::le16(fixed + 32);
    std::string_view name = dir.text(cursor, nameLength);
    cursor += std::uint64_t(nameLength) + extraLength + commentLength;
    if (name.ends_with('/')) continue;
    candidates.push_back({std::string(name), Window::le32(fixed + 42), Window::le32(fixed + 20),
                          Window::le16(fixed + 10)});
  }
  return candidates;
}

// A local header with a wrong signature ends the list: the entries kept so far are the result.
// Records that share a local header share what was read of it. Local headers of a sound
// archive do not overlap, so together they fit in the archive; more than that is a crafted
// directory, refused before it costs more than a pass over the archive.
std::vector<PageEntry> ZFile::checkLocalHeaders(std::vector<Candidate>& candidates) const {
  struct Local {
    bool signed_ = false;
    std::uint16_t nameLength = 0, extraLength = 0;
    bool page = false;
  };
  // Offsets seen in rising order (the usual archive) stay in a sorted list; any other goes to
  // a map. Either way a header is read once.
  std::vector<std::pair<std::uint32_t, Local>> rising;
  rising.reserve(candidates.size());
  std::unordered_map<std::uint32_t, Local> others;
  auto find = [&](std::uint32_t offset) -> const Local* {
    auto r = std::lower_bound(rising.begin(), rising.end(), offset,
                              [](const auto& e, std::uint32_t o) { return e.first < o; });
    if (r != rising.end() && r->first == offset) return &r->second;
    auto o = others.find(offset);
    return o == others.end() ? nullptr : &o->second;
  };
  std::uint64_t headerBytes = 0;
  std::string name;
  std::vector<PageEntry> pages;
  pages.reserve(candidates.size());
  for (Candidate& c : candidates) {
    const bool ascending = rising.empty() || c.localHeaderOffset > rising.back().first;
    const Local* known = ascending ? nullptr : find(c.localHeaderOffset);
    if (!known) {
      Local local;
      std::uint8_t fixed[LOCAL_FIXED_SIZE];
      readInto(c.localHeaderOffset, LOCAL_FIXED_SIZE, fixed);
      local.signed_ = Window::le32(fixed) == LOCAL_SIGNATURE;
      if (local.signed_) {
        local.nameLength = Window::le16(fixed + 26);
        local.extraLength = Window::le16(fixed + 28);
        headerBytes += LOCAL_FIXED_SIZE + local.nameLength;
        if (headerBytes > _length) throw EndOfDataError("local headers overlap");
        name.resize(local.nameLength);
        readInto(std::uint64_t(c.localHeaderOffset) + LOCAL_FIXED_SIZE, local.nameLength,
                 reinterpret_cast<std::uint8_t*>(name.data()));
        local.page = isPageName(name);
      }
      if (ascending) {
        rising.emplace_back(c.localHeaderOffset, local);
        known = &rising.back().second;
      } else {
        known = &others.emplace(c.localHeaderOffset, local).first->second;
      }
    }
    const Local& local = *known;
    if (!local.signed_) break;
    if (c.size < 1 || !local.page) continue;
    const auto dataStart =
        static_cast<std::uint32_t>(std::uint64_t(c.localHeaderOffset) + LOCAL_FIXED_SIZE +
                                   local.nameLength + local.extraLength);
    pages.push_back({std::move(c.name), dataStart, c.size, c.method});
  }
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
bool ZFile::hasImageEnding(std::string_view name) {
  for (std::string_view ending : IMAGE_ENDINGS) {
    if (name.size() < ending.size()) continue;
    std::string_view tail = name.substr(name.size() - ending.size());
    if (std::equal(tail.begin(), tail.end(), ending.begin(),
                   [](char a, char b) { return upper(a) == b; })) {
      return true;
    }
  }
  return false;
}

}  // namespace paxu
