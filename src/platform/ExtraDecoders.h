#pragma once
// Page images beyond the common formats: AVIF through libavif and JPEG XL through libjxl. Both
// are told apart by their first bytes, not by the entry's name, and both refuse images above
// BitmapData::MAX_PIXELS before allocating.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/ImageDecoder.h"

namespace paxu::ExtraDecoders {

bool isAvif(const std::uint8_t* data, std::size_t size);
bool isJxl(const std::uint8_t* data, std::size_t size);

DecodeResult decodeAvif(const std::uint8_t* data, std::size_t size);
DecodeResult decodeJxl(const std::uint8_t* data, std::size_t size);

// The result when the bytes are one of these formats; nothing for any other format.
std::optional<DecodeResult> decode(const std::uint8_t* data, std::size_t size);

}  // namespace paxu::ExtraDecoders
