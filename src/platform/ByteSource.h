#pragma once
// The bytes of a file or download held whole: in memory, or as a read-only map of a file.
// A mapped file may be truncated by someone else while we hold it; touching mapped bytes past
// its new end would fault, so callers read pieces through read(), which checks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace paxu {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  std::size_t size() const { return _size; }
  // All bytes in one view. For a mapped file only safe while intact() holds.
  const std::uint8_t* data() const { return _data; }

  // Copies n bytes from pos into out. False when they are not there any more (a file
  // truncated under us) or the range is outside the bytes.
  virtual bool read(std::uint64_t pos, std::size_t n, std::uint8_t* out) const;
  bool read(std::uint64_t pos, std::size_t n, std::vector<std::uint8_t>& out) const;
  // Whether every byte of data() can still be touched.
  virtual bool intact() const { return true; }

  static std::shared_ptr<ByteSource> fromVector(std::vector<std::uint8_t> bytes);
  // Maps the file read-only. Null with a reason in error when it cannot be opened or mapped;
  // an empty file gives a source of size 0.
  static std::shared_ptr<ByteSource> mapFile(const std::string& path, std::string* error);

 protected:
  const std::uint8_t* _data = nullptr;
  std::size_t _size = 0;
};

using ByteSourcePtr = std::shared_ptr<const ByteSource>;

}  // namespace paxu
