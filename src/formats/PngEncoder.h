#pragma once
// A fast PNG encoder for screen frames: 8-bit RGB, the Sub filter on every row, DEFLATE at a low
// level. Frames of a recording are written many per second; a few percent of file size matter
// less than keeping up with the frame rate.
#include <cstdint>
#include <string>
#include <vector>

struct libdeflate_compressor;

namespace paxu {

class PngEncoder {
 public:
  explicit PngEncoder(int compressionLevel = 1);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // Encodes width x height pixels of 0xAARRGGBB words (alpha ignored), `stride` words a row.
  // The result stays valid until the next call.
  const std::vector<std::uint8_t>& encode(const std::uint32_t* pixels, int width, int height,
                                          int stride);

 private:
  void filterRows(const std::uint32_t* pixels, int width, int height, int stride);
  void chunk(const char type[4], const std::uint8_t* data, std::size_t size);

  libdeflate_compressor* _compressor;
  std::vector<std::uint8_t> _raw, _zlib, _out;
};

// Writes bytes to path whole, replacing the file; false with a reason on failure.
bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string* error);

}  // namespace paxu
