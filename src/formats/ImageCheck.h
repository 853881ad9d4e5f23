#pragma once
// A look at an image file's own structure before a decoder sees it: lengths the file declares
// are held against the bytes present and against limits of our own, so that a decoder which
// trusts them never allocates for bytes that are not there. Cheap: one pass over the chunk or
// segment headers, nothing decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/BitmapData.h"

namespace paxu {

class ImageCheck {
 public:
  ImageCheck() = delete;

  // A PNG chunk may declare up to 2^31 - 1 bytes; no page needs a metadata chunk (text,
  // colour profile, anything but image data) of more than this.
  static constexpr std::uint32_t MAX_PNG_METADATA_CHUNK_BYTES = 8u * 1024 * 1024;
  static constexpr std::uint32_t MAX_PNG_CHUNK_BYTES = 0x7FFFFFFFu;
  // The most pixels a GIF screen or frame, or a WEBP canvas or frame, may declare: the decoders
  // allocate for the declared size before reading any pixel (the bitmap limit).
  static constexpr std::int64_t MAX_DECLARED_PIXELS = BitmapData::MAX_PIXELS;
  // LZW codes are at most 12 bits; a minimum code size above 11 cannot start a valid stream.
  static constexpr int MAX_GIF_LZW_CODE_SIZE = 11;

  // "" when the bytes may go to the decoder, else why not. Bytes that are not PNG, JPEG, GIF or
  // WEBP pass: the decoders check the rest.
  static std::string check(const std::uint8_t* data, std::size_t size);

  static std::string checkPng(const std::uint8_t* data, std::size_t size);
  static std::string checkJpeg(const std::uint8_t* data, std::size_t size);
  // The logical screen and every frame descriptor within the pixel limit, the colour tables and
  // the first frame's image data present in full.
  static std::string checkGif(const std::uint8_t* data, std::size_t size);
  // The RIFF size against the bytes present, every chunk's size within it, and the VP8, VP8L
  // or VP8X dimensions within the pixel limit.
  static std::string checkWebp(const std::uint8_t* data, std::size_t size);
  static bool isPng(const std::uint8_t* data, std::size_t size);
  static bool isJpeg(const std::uint8_t* data, std::size_t size);
  static bool isGif(const std::uint8_t* data, std::size_t size);
  static bool isWebp(const std::uint8_t* data, std::size_t size);
};

}  // namespace paxu
