/*
 * Supplies compile-time 0xRRGGBB constants whose top byte is zero, so an opaque ARGB fill needs
 * 0xFF000000 ORed in: ORANGE becomes 0xFFFF9933.
 */
#pragma once
// The named 24-bit colours of the reader.
#include <cstdint>

namespace paxu {

class Color {
 public:
  static constexpr std::uint32_t WHITE = 0xFFFFFF;
  static constexpr std::uint32_t OFFWHITE = 0xFFFFFA;
  static constexpr std::uint32_t YELLOW = 0xFFFFAA;
  static constexpr std::uint32_t ORANGE = 0xFF9933;
  static constexpr std::uint32_t RED = 0xFF0000;
  static constexpr std::uint32_t GREEN = 0x00FF00;
  static constexpr std::uint32_t BLUE = 0x0000FF;
  static constexpr std::uint32_t CYAN = 0x00FFFF;
  static constexpr std::uint32_t LIGHTGREY = 0xCCCCCC;
  static constexpr std::uint32_t GREY = 0x888888;
  static constexpr std::uint32_t DARKGREY = 0x333333;
  static constexpr std::uint32_t BLACK = 0x000000;
  // Same number as WHITE, so comparing values cannot tell the two apart; the transparency itself
  // has to be carried separately.
  static constexpr std::uint32_t TRANSPARENT = 0xFFFFFF;
};

}  // namespace paxu
