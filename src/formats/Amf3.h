#pragma once
// The part of AMF3 a folder list needs: one array of strings (dense part only), strings by
// value or by reference, and the U29 integer encoding. Anything else is refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace paxu {

class Amf3 {
 public:
  Amf3() = delete;

  static constexpr std::uint8_t UNDEFINED_MARKER = 0x00;
  static constexpr std::uint8_t STRING_MARKER = 0x06;
  static constexpr std::uint8_t ARRAY_MARKER = 0x09;

  // A folder of more entries than this is no folder a reader pages through.
  static constexpr std::size_t MAX_COUNT = 100000;
  // One name (a path) longer than this is damage.
  static constexpr std::size_t MAX_STRING_BYTES = 64 * 1024;
  // A list is one level deep: the array's elements are strings, and nothing nests in them.
  static constexpr int MAX_DEPTH = 1;
  // The bytes of all the strings of one list together. A reference costs two bytes on the wire
  // but holds a whole copy of the string it names once read, so references count like that
  // string: a few hundred bytes that repeat a long name cannot become gigabytes.
  static constexpr std::size_t MAX_TOTAL_BYTES = 16 * 1024 * 1024;
  // Nor may a list hold more string bytes than this many times its own encoding. A list
  // without references never comes near it (its strings are inside its bytes).
  static constexpr std::size_t MAX_EXPANSION = 8;
  // The writer repeats a string by reference only up to this length (a two-byte reference then
  // reads as at most MAX_EXPANSION times its bytes); a longer one is written again in full, so
  // that whatever it writes, the reader takes.
  static constexpr std::size_t MAX_REFERENCED_BYTES = 2 * MAX_EXPANSION;
  // U29 is at most four bytes and 29 bits.
  static constexpr std::uint32_t MAX_U29 = (1u << 29) - 1;

  // Reads one AMF3 value that is an array of strings. Trailing bytes after the value are
  // refused too, and so is a list whose strings would take more than maxTotalBytes (or
  // MAX_EXPANSION times size). False with a reason in error otherwise.
  static bool readStringArray(const std::uint8_t* data, std::size_t size,
                              std::vector<std::string>& out, std::string* error,
                              std::size_t maxTotalBytes = MAX_TOTAL_BYTES);

  // Writes an array of strings the way readStringArray reads it; repeated strings of up to
  // MAX_REFERENCED_BYTES become references. The inputs must respect MAX_COUNT and MAX_STRING_BYTES.
  static std::vector<std::uint8_t> writeStringArray(const std::vector<std::string>& items);

  static void writeU29(std::vector<std::uint8_t>& out, std::uint32_t value);
};

}  // namespace paxu
