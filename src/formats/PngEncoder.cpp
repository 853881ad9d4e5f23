/*
 * Turns a frame of 32-bit pixels into a complete PNG held in memory, and writes byte buffers to
 * disk. A frame passes through three member buffers: filterRows fills _raw, libdeflate packs that
 * into _zlib, and chunk assembles _out. The buffers are reused between frames, so one encoder
 * serves one frame at a time.
 */
#include "formats/PngEncoder.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace paxu {

namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t FILTER_SUB = 1;

}  // namespace

PngEncoder::PngEncoder(int compressionLevel)
    : _compressor(libdeflate_alloc_compressor(compressionLevel)) {
  if (!_compressor) throw std::bad_alloc();
}

PngEncoder::~PngEncoder() { libdeflate_free_compressor(_compressor); }

void PngEncoder::filterRows(const std::uint32_t* pixels, int width, int height, int stride) {
  // Three bytes a pixel plus the filter byte in front: a row 2 pixels wide takes 7 bytes.
  const std::size_t rowBytes = std::size_t(width) * 3 + 1;
  _raw.resize(rowBytes * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in = pixels + std::size_t(y) * std::size_t(stride);
    std::uint8_t* o = _raw.data() + rowBytes * std::size_t(y);
    *o++ = FILTER_SUB;
    // The pixel left of the first one counts as zero. Differences wrap modulo 256, so red 10 after
    // red 250 is stored as 16.
    std::uint8_t pr = 0, pg = 0, pb = 0;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = in[x];
      const std::uint8_t r = std::uint8_t(p >> 16), g = std::uint8_t(p >> 8), b = std::uint8_t(p);
      o[0] = std::uint8_t(r - pr);
      o[1] = std::uint8_t(g - pg);
      o[2] = std::uint8_t(b - pb);
      o += 3;
      pr = r;
      pg = g;
      pb = b;
    }
  }
}

void PngEncoder::chunk(const char type[4], const std::uint8_t* data, std::size_t size) {
  putU32(_out, std::uint32_t(size));
  const std::size_t typeAt = _out.size();
  _out.insert(_out.end(), type, type + 4);
  if (size) _out.insert(_out.end(), data, data + size);
  // The CRC covers the type and the data but not the length, hence the start at typeAt and the 4
  // extra bytes.
  putU32(_out, libdeflate_crc32(0, _out.data() + typeAt, size + 4));
}

const std::vector<std::uint8_t>& PngEncoder::encode(const std::uint32_t* pixels, int width,
                                                    int height, int stride) {
  if (width <= 0 || height <= 0 || stride < width)
    throw std::invalid_argument("PNG frame of no size");
  filterRows(pixels, width, height, stride);
  _zlib.resize(libdeflate_zlib_compress_bound(_compressor, _raw.size()));
  const std::size_t packed =
      libdeflate_zlib_compress(_compressor, _raw.data(), _raw.size(), _zlib.data(), _zlib.size());
  if (packed == 0) throw std::runtime_error("PNG frame did not compress");

  _out.clear();
  // The signature (8), IHDR (25) and the framing of IDAT and IEND (12 each) add 57 bytes, so 64
  // spare ones avoid a reallocation.
  _out.reserve(packed + 64);
  _out.insert(_out.end(), SIGNATURE, SIGNATURE + 8);
  std::vector<std::uint8_t> ihdr;
  putU32(ihdr, std::uint32_t(width));
  putU32(ihdr, std::uint32_t(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  chunk("IHDR", ihdr.data(), ihdr.size());
  chunk("IDAT", _zlib.data(), packed);
  chunk("IEND", nullptr, 0);
  return _out;
}

bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose may change errno, so the value left by a failed write is kept for the message.
  const int saved = errno;
  // Closing flushes what is still buffered, so a write can fail here even though fwrite reported
  // success.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    if (error) *error = path + ": " + std::strerror(ok ? errno : saved);
    return false;
  }
  return true;
}

}  // namespace paxu
