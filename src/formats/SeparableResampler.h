#pragma once
// The engine behind every filtered scale: a separable filter given as per-axis tap tables,
// run in fixed point over premultiplied pixels, first down the columns, then along the rows.
// The tables decide the filter (bilinear, box, bicubic...); the engine only applies them.
#include <cstdint>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

// For each destination index of one axis, a run of contiguous source indices and their
// weights. Weights are fixed point with ONE meaning 1.0 and add up to exactly ONE per index,
// so a constant image stays constant and a weight-ONE tap copies exactly.
class AxisTaps {
 public:
  static constexpr int ONE = 1 << 14;

  // Entries are appended for dstBegin, dstBegin + 1, ... in turn.
  explicit AxisTaps(int dstBegin = 0) : _dstBegin(dstBegin) {}

  // Adds one source index with a real weight to the entry being built. Indices must not
  // decrease; a repeated index (an edge clamp) adds to the previous weight, a gap is
  // filled with zero weights.
  void addTap(int sourceIndex, double weight);
  // Closes the entry: weights are normalised to ONE and zero weights at the ends dropped.
  void endPixel();

  int dstBegin() const { return _dstBegin; }
  int dstEnd() const { return _dstBegin + int(_start.size()); }
  bool empty() const { return _start.empty(); }
  // The source indices any entry reads: [srcBegin, srcEnd).
  int srcBegin() const { return _srcBegin; }
  int srcEnd() const { return _srcEnd; }
  int maxCount() const { return _maxCount; }
  double meanCount() const;
  // True when every entry is one tap of weight ONE: a plain pixel copy.
  bool allUnit() const { return _allUnit; }

  // e is the entry number, destination index - dstBegin().
  int start(int e) const { return _start[e]; }
  int count(int e) const { return _count[e]; }
  // count(e) weights, followed by a zero so that pairs can be read.
  const std::int16_t* weights(int e) const { return _weights.data() + _offset[e]; }

 private:
  int _dstBegin;
  std::vector<int> _start, _count, _offset;
  std::vector<std::int16_t> _weights;
  std::vector<std::pair<int, double>> _pending;
  int _srcBegin = 0, _srcEnd = 0, _maxCount = 0;
  bool _allUnit = true;
};

enum class Compose {
  SourceOver,  // blend onto what dst holds
  Replace,     // overwrite dst
};

// Writes every destination pixel of columns [columns.dstBegin, dstEnd) x rows
// [rows.dstBegin, dstEnd), which must lie inside dst and read only inside src. Uses
// several threads when the work is large.
void resampleSeparable(BitmapData& dst, const BitmapData& src, const AxisTaps& columns,
                       const AxisTaps& rows, Compose compose);

// The same filter applied to bd itself (the tables cover all of it, destination and source
// alike), without a second full-size buffer.
void filterInPlace(BitmapData& bd, const AxisTaps& columns, const AxisTaps& rows);

// Pixel compositing of straight (non-premultiplied) ARGB, shared by the other draw paths.
std::uint32_t premultiply(std::uint32_t argb);
// p premultiplied; colours above alpha (ringing filters) are clamped first.
std::uint32_t unpremultiply(std::uint32_t p);
// s premultiplied over d straight; the result is straight.
std::uint32_t sourceOverPremultiplied(std::uint32_t s, std::uint32_t d);
inline std::uint32_t sourceOver(std::uint32_t s, std::uint32_t d) {
  const std::uint32_t a = s >> 24;
  if (a == 255) return s;
  if (a == 0) return d;
  return sourceOverPremultiplied(premultiply(s), d);
}

}  // namespace paxu
