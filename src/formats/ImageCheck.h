#pragma once
// A look at an image file's own structure before a decoder sees it: lengths the file declares
// are held against the bytes present and against limits of our own, so that a decoder which
// trusts them never allocates for bytes that are not there. Cheap: one pass over the chunk or
// segment headers, nothing decoded.
#include <cstddef>
#include <cstdint>
#include <string>

namespace paxu {

class ImageCheck {
 public:
  ImageCheck() = delete;

  // A PNG chunk may declare up to 2^31 - 1 bytes; no page needs a metadata chunk (text,
  // colour profile, anything but image data) of more than this.
  static constexpr std::uint32_t MAX_PNG_METADATA_CHUNK_BYTES = 8u * 1024 * 1024;
  static constexpr std::uint32_t MAX_PNG_CHUNK_BYTES = 0x7FFFFFFFu;

  // "" when the bytes may go to the decoder, else why not. Bytes that are not PNG or JPEG
  // pass: the decoders check the rest.
  static std::string check(const std::uint8_t* data, std::size_t size);

  static std::string checkPng(const std::uint8_t* data, std::size_t size);
  static std::string checkJpeg(const std::uint8_t* data, std::size_t size);
  static bool isPng(const std::uint8_t* data, std::size_t size);
  static bool isJpeg(const std::uint8_t* data, std::size_t size);
};

}  // namespace paxu
