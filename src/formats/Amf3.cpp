#include "formats/Amf3.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>

namespace paxu {

namespace {

class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size, std::size_t maxTotalBytes)
      : _p(data),
        _end(data + size),
        _budget(std::min(maxTotalBytes, size > SIZE_MAX / Amf3::MAX_EXPANSION
                                            ? SIZE_MAX
                                            : size * Amf3::MAX_EXPANSION)) {}

  bool atEnd() const { return _p == _end; }

  std::uint8_t byte() {
    if (_p == _end) throw Refused("AMF3 value ends early");
    return *_p++;
  }

  // The first three bytes carry 7 bits each and a high bit meaning "more follows"; a fourth
  // carries 8 full bits, 29 in all. 0x81 0x00 reads as 128.
  std::uint32_t u29() {
    std::uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
      const std::uint8_t b = byte();
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) return v;
    }
    return (v << 8) | byte();
  }

  // The string's bytes stay where they are: the reference table points into the input, and
  // only what the caller keeps is copied, after it has been counted against the budget.
  std::string_view string() {
    const std::uint32_t head = u29();
    if (!(head & 1)) {
      const std::uint32_t ref = head >> 1;
      if (ref >= _strings.size()) throw Refused("AMF3 string reference out of range");
      return _strings[ref];
    }
    const std::size_t len = head >> 1;
    if (len > Amf3::MAX_STRING_BYTES) throw Refused("AMF3 string longer than the limit");
    if (std::size_t(_end - _p) < len) throw Refused("AMF3 string runs past the end");
    const std::string_view s(reinterpret_cast<const char*>(_p), len);
    _p += len;
    // The empty string is never put in the reference table.
    if (len > 0) _strings.push_back(s);
    return s;
  }

  std::size_t remaining() const { return std::size_t(_end - _p); }

  void stringArray(std::vector<std::string>& out, int depth) {
    if (depth > Amf3::MAX_DEPTH) throw Refused("AMF3 arrays nested deeper than the limit");
    const std::uint32_t head = u29();
    if (!(head & 1)) throw Refused("AMF3 object references are not supported");
    const std::size_t count = head >> 1;
    if (count > Amf3::MAX_COUNT) throw Refused("AMF3 array longer than the limit");
    // Associative part: a list does not use it, but an empty one (a single empty name) is
    // what every writer puts there.
    if (string() != "") throw Refused("AMF3 array with named members");
    // Every element takes two bytes at least, so the bytes left bound what is reserved
    // whatever the count says.
    out.reserve(std::min(count, remaining() / 2));
    _strings.reserve(std::min(count, remaining() / 2));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t marker = byte();
      if (marker != Amf3::STRING_MARKER) throw Refused("AMF3 array element is not a string");
      const std::string_view s = string();
      if (s.size() > _budget) throw Refused("AMF3 strings together longer than the limit");
      _budget -= s.size();
      out.emplace_back(s);
    }
  }

 private:
  const std::uint8_t* _p;
  const std::uint8_t* _end;
  std::size_t _budget;
  std::vector<std::string_view> _strings;
};

// The strings written so far by value, each at the index the reader gives it.
struct StringTable {
  std::unordered_map<std::string, std::uint32_t> first;
  std::uint32_t next = 0;
};

void writeString(std::vector<std::uint8_t>& out, const std::string& s, StringTable& table) {
  if (!s.empty()) {
    auto it = table.first.find(s);
    if (it != table.first.end() && s.size() <= Amf3::MAX_REFERENCED_BYTES) {
      Amf3::writeU29(out, it->second << 1);
      return;
    }
    if (it == table.first.end()) table.first.emplace(s, table.next);
    ++table.next;  // the reader puts every string read by value in its table
  }
  Amf3::writeU29(out, (std::uint32_t(s.size()) << 1) | 1);
  out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

bool Amf3::readStringArray(const std::uint8_t* data, std::size_t size,
                           std::vector<std::string>& out, std::string* error,
                           std::size_t maxTotalBytes) {
  out.clear();
  try {
    Reader r(data, size, maxTotalBytes);
    if (r.byte() != ARRAY_MARKER) throw Refused("AMF3 value is not an array");
    r.stringArray(out, 1);
    if (!r.atEnd()) throw Refused("bytes after the AMF3 value");
    return true;
  } catch (const Refused& e) {
    out.clear();
    if (error) *error = e.what();
    return false;
  }
}

// Bits above the 29th are dropped, then the shortest form is used: 300 becomes 0x82 0x2C. The
// four-byte form shifts by 22, 15 and 8 because its last byte holds 8 bits.
void Amf3::writeU29(std::vector<std::uint8_t>& out, std::uint32_t v) {
  v &= MAX_U29;
  if (v < 0x80) {
    out.push_back(std::uint8_t(v));
  } else if (v < 0x4000) {
    out.push_back(std::uint8_t(0x80 | (v >> 7)));
    out.push_back(std::uint8_t(v & 0x7F));
  } else if (v < 0x200000) {
    out.push_back(std::uint8_t(0x80 | (v >> 14)));
    out.push_back(std::uint8_t(0x80 | ((v >> 7) & 0x7F)));
    out.push_back(std::uint8_t(v & 0x7F));
  } else {
    out.push_back(std::uint8_t(0x80 | (v >> 22)));
    out.push_back(std::uint8_t(0x80 | ((v >> 15) & 0x7F)));
    out.push_back(std::uint8_t(0x80 | ((v >> 8) & 0x7F)));
    out.push_back(std::uint8_t(v & 0xFF));
  }
}

std::vector<std::uint8_t> Amf3::writeStringArray(const std::vector<std::string>& items) {
  std::vector<std::uint8_t> out;
  StringTable refs;
  out.push_back(ARRAY_MARKER);
  writeU29(out, (std::uint32_t(items.size()) << 1) | 1);
  writeString(out, "", refs);
  for (const std::string& s : items) {
    out.push_back(STRING_MARKER);
    writeString(out, s, refs);
  }
  return out;
}

}  // namespace paxu
