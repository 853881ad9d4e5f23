#pragma once
// Builds small ZIP archives in memory for tests and benchmarks, with switches to damage or bend
// each structure the directory reader looks at.
#include <libdeflate.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paxu::ziptest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes deflateRaw(const Bytes& raw) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  Bytes out(libdeflate_deflate_compress_bound(c, raw.size()));
  out.resize(libdeflate_deflate_compress(c, raw.data(), raw.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

struct ZipEntry {
  std::string name;  // central directory name
  Bytes data;        // bytes as stored (already compressed for method 8)
  std::uint16_t method = 0;
  std::optional<std::string> localName;  // when the local header names it differently
  Bytes localExtra;
  Bytes centralExtra;
  Bytes centralComment;
  std::uint32_t centralSignature = 0x02014B50;
  std::uint32_t localSignature = 0x04034B50;
  std::optional<std::uint32_t> centralSize;        // compressed size written in the directory
  std::optional<std::uint32_t> localHeaderOffset;  // offset written in the directory
  bool dataDescriptor = false;  // sizes and CRC follow the data instead of the local header
  std::uint32_t crc = 0;        // of the inflated bytes, for deflated entries
};

struct Zip {
  Bytes bytes;
  std::vector<std::uint32_t> localOffsets;  // where each entry's local header starts
  std::vector<std::uint32_t> dataOffsets;   // where each entry's data starts
  std::uint32_t centralOffset = 0;
  std::uint32_t centralSize = 0;
  std::uint32_t eocdOffset = 0;
};

class ZipBuilder {
 public:
  ZipEntry& add(std::string name, Bytes data, std::uint16_t method = 0) {
    _entries.push_back({});
    _entries.back().name = std::move(name);
    _entries.back().data = std::move(data);
    _entries.back().method = method;
    return _entries.back();
  }
  ZipEntry& addStored(std::string name, std::string_view content) {
    return add(std::move(name), bytesOf(content));
  }
  ZipEntry& addDeflated(std::string name, const Bytes& raw) {
    ZipEntry& e = add(std::move(name), deflateRaw(raw), 8);
    e.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, raw.data(), raw.size()));
    return e;
  }
  ZipEntry& addDirectory(std::string name) { return add(std::move(name), {}); }
  ZipEntry& entry(std::size_t i) { return _entries[i]; }

  std::optional<std::uint16_t> totalRecords;
  std::optional<std::uint32_t> centralDirSize;
  std::optional<std::uint32_t> centralDirOffset;
  Bytes comment;
  std::optional<std::uint16_t> commentLength;  // written length, when it should lie
  Bytes trailer;                               // bytes after the end record

  // Where each local header will start; known before the central directory is written.
  std::vector<std::uint32_t> localOffsets() const {
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = 0;
    for (const ZipEntry& e : _entries) {
      offsets.push_back(at);
      at += static_cast<std::uint32_t>(30 + localNameOf(e).size() + e.localExtra.size() +
                                       e.data.size() + (e.dataDescriptor ? 16 : 0));
    }
    return offsets;
  }

  // A complete central directory record, for splicing into other structures.
  static Bytes centralRecord(const ZipEntry& e, std::uint32_t localOffset) {
    Bytes out;
    put32(out, e.centralSignature);
    put16(out, 20);
    put16(out, 20);
    put16(out, e.dataDescriptor ? 0x0808 : 0x0800);  // UTF-8 names
    put16(out, e.method);
    put32(out, 0x5A210000);  // fixed time and date
    put32(out, crcOf(e));
    put32(out, e.centralSize.value_or(static_cast<std::uint32_t>(e.data.size())));
    put32(out, static_cast<std::uint32_t>(e.data.size()));
    put16(out, static_cast<std::uint16_t>(e.name.size()));
    put16(out, static_cast<std::uint16_t>(e.centralExtra.size()));
    put16(out, static_cast<std::uint16_t>(e.centralComment.size()));
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, e.localHeaderOffset.value_or(localOffset));
    append(out, e.name);
    append(out, e.centralExtra);
    append(out, e.centralComment);
    return out;
  }

  Zip build() const {
    Zip zip;
    zip.localOffsets = localOffsets();
    for (const ZipEntry& e : _entries) writeLocal(zip, e);
    zip.centralOffset = size32(zip.bytes);
    for (std::size_t i = 0; i < _entries.size(); ++i) {
      append(zip.bytes, centralRecord(_entries[i], zip.localOffsets[i]));
    }
    zip.centralSize = size32(zip.bytes) - zip.centralOffset;
    zip.eocdOffset = size32(zip.bytes);
    writeEnd(zip);
    append(zip.bytes, trailer);
    return zip;
  }

  static void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void put32(Bytes& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
  }

 private:
  static std::uint32_t size32(const Bytes& b) { return static_cast<std::uint32_t>(b.size()); }
  static void append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
  static void append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }
  static const std::string& localNameOf(const ZipEntry& e) {
    return e.localName ? *e.localName : e.name;
  }
  static std::uint32_t crcOf(const ZipEntry& e) {
    if (e.method == 8) return e.crc;  // the CRC of the inflated bytes, set by addDeflated
    return static_cast<std::uint32_t>(libdeflate_crc32(0, e.data.data(), e.data.size()));
  }

  static void writeLocal(Zip& zip, const ZipEntry& e) {
    Bytes& out = zip.bytes;
    const std::string& name = localNameOf(e);
    put32(out, e.localSignature);
    put16(out, 20);
    put16(out, e.dataDescriptor ? 0x0808 : 0x0800);
    put16(out, e.method);
    put32(out, 0x5A210000);
    put32(out, e.dataDescriptor ? 0 : crcOf(e));
    put32(out, e.dataDescriptor ? 0 : size32(e.data));
    put32(out, e.dataDescriptor ? 0 : size32(e.data));
    put16(out, static_cast<std::uint16_t>(name.size()));
    put16(out, static_cast<std::uint16_t>(e.localExtra.size()));
    append(out, name);
    append(out, e.localExtra);
    zip.dataOffsets.push_back(size32(out));
    append(out, e.data);
    if (e.dataDescriptor) {
      put32(out, 0x08074B50);
      put32(out, crcOf(e));
      put32(out, size32(e.data));
      put32(out, size32(e.data));
    }
  }

  void writeEnd(Zip& zip) const {
    Bytes& out = zip.bytes;
    const auto records = static_cast<std::uint16_t>(_entries.size());
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, totalRecords.value_or(records));
    put16(out, totalRecords.value_or(records));
    put32(out, centralDirSize.value_or(zip.centralSize));
    put32(out, centralDirOffset.value_or(zip.centralOffset));
    put16(out, commentLength.value_or(static_cast<std::uint16_t>(comment.size())));
    append(out, comment);
  }

  std::deque<ZipEntry> _entries;  // add() hands out references that must stay valid
};

}  // namespace paxu::ziptest
