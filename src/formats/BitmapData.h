#pragma once
// A 32-bit ARGB pixel buffer (0xAARRGGBB per pixel, not premultiplied, rows without padding).
// Pure C++: page decoding, resampling and panel detection work on it without any Qt header.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "formats/Geom.h"

namespace paxu {

class BitmapData {
 public:
  // Upper bound on the pixels of one bitmap. Large enough for a long webtoon strip
  // (800 x 52,518 is 42 M), small enough that a hostile header cannot exhaust memory.
  static constexpr std::int64_t MAX_PIXELS = 64LL * 1024 * 1024;

  // Filled with fillColor. Throws std::invalid_argument for a non-positive size or one
  // above MAX_PIXELS. A non-transparent bitmap forces alpha to 0xFF on every write.
  // A fill other than 0 is only remembered: the pixels are written when first asked for
  // (data(), row(), a write that is not a fill of the whole bitmap).
  BitmapData(int width, int height, bool transparent = true, std::uint32_t fillColor = 0xFFFFFFFF);
  // Contents left undefined: for decoders that overwrite every pixel.
  static std::shared_ptr<BitmapData> createUninitialized(int width, int height, bool transparent);
  // Takes over an existing pixel buffer (width * height words); release runs when the
  // bitmap is destroyed or disposed.
  static std::shared_ptr<BitmapData> adopt(int width, int height, bool transparent,
                                           std::uint32_t* pixels, std::function<void()> release);
  static bool validSize(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width * height <= MAX_PIXELS;
  }

  ~BitmapData();
  BitmapData(const BitmapData&) = delete;
  BitmapData& operator=(const BitmapData&) = delete;

  int width() const { return _width; }
  int height() const { return _height; }
  bool transparent() const { return _transparent; }
  bool disposed() const { return _pixels == nullptr && !uniform(); }
  Rectangle rect() const { return {0, 0, double(_width), double(_height)}; }
  std::size_t byteSize() const { return std::size_t(_width) * _height * 4; }

  std::uint32_t* data() {
    materialise();
    return _pixels;
  }
  const std::uint32_t* data() const {
    materialise();
    return _pixels;
  }
  std::uint32_t* row(int y) { return data() + std::size_t(y) * _width; }
  const std::uint32_t* row(int y) const { return data() + std::size_t(y) * _width; }

  // Every pixel holds one value that is not written out yet (a fresh bitmap, or one filled
  // whole since): uniformColor() is that value. Readers that can use it skip the pixels.
  bool uniform() const { return _uniform.load(std::memory_order_acquire); }
  std::uint32_t uniformColor() const { return _uniformColor; }

  // Outside the bitmap: 0.
  std::uint32_t getPixel32(int x, int y) const;
  std::uint32_t getPixel(int x, int y) const { return getPixel32(x, y) & 0xFFFFFF; }
  void setPixel32(int x, int y, std::uint32_t argb);
  void setPixel(int x, int y, std::uint32_t rgb);

  void fillRect(const Rectangle& r, std::uint32_t argb);
  // Copies without blending; the rectangle is clipped to both bitmaps.
  void copyPixels(const BitmapData& src, const Rectangle& srcRect, Point destPoint);
  std::shared_ptr<BitmapData> clone() const;

  // Tests each source pixel (masked) against threshold (masked) with op, one of
  // "<", "<=", ">", ">=", "==", "!="; a passing pixel becomes color, a failing one is the
  // source pixel when copySource, else left as is. Values compare as unsigned 32-bit.
  // Returns the number of pixels that passed.
  std::size_t threshold(const BitmapData& src, const Rectangle& srcRect, Point destPoint,
                        const std::string& op, std::uint32_t threshold, std::uint32_t color,
                        std::uint32_t mask = 0xFFFFFFFF, bool copySource = false);

  // Frees the pixels; later reads give 0 and writes do nothing.
  void dispose();

  // Bumped by every mutation made through this interface; writers through data() call touch().
  std::uint64_t version() const { return _version; }
  void touch() { bump(); }
  // Every pixel is known to be opaque: always without an alpha channel; with one, when
  // checkOpaque() found it so and nothing has been written since.
  bool knownOpaque() const { return !_transparent || (!disposed() && _opaqueAt == _version); }
  // Looks at every pixel's alpha; a yes is remembered until the next write.
  bool checkOpaque();
  // For a writer that made every pixel opaque itself (a decoder of an opaque format, a filter
  // over an opaque page): the same yes without looking, until the next write.
  void setKnownOpaque() { _opaqueAt = _version; }

  // Freed pixel buffers of page size are kept for a while and handed to the next bitmap of the
  // same size, whose pages are then already mapped: turning through a volume allocates the same
  // few sizes over and over. The bytes and the buffers kept now, for the tests.
  static std::size_t recycledBytes();
  static void dropRecycled();

  // Counts the mutations of every bitmap of the process (any thread): while it stands still,
  // no bitmap has changed.
  static std::uint64_t mutations() { return s_mutations.load(std::memory_order_relaxed); }
  // Calls fn once, on the next mutation of any bitmap, on the thread that makes it; null
  // withdraws a call not yet made. Lets a display that stopped drawing start again.
  static void callOnNextMutation(void (*fn)()) { s_onMutation.store(fn); }

  // The size of the image these pixels were decoded from: larger than the bitmap when the image
  // was decoded at a reduced scale, the bitmap's own size otherwise.
  int sourceWidth() const { return _sourceWidth ? _sourceWidth : _width; }
  int sourceHeight() const { return _sourceHeight ? _sourceHeight : _height; }
  void setSourceSize(int w, int h) {
    _sourceWidth = w;
    _sourceHeight = h;
  }
  bool isReduced() const { return sourceWidth() > _width || sourceHeight() > _height; }

 private:
  struct Adopt {};
  BitmapData(Adopt, int width, int height, bool transparent);
  void materialise() const {
    if (uniform()) writeUniform();
  }
  void writeUniform() const;
  int _width = 0;
  int _height = 0;
  bool _transparent = true;
  // Written out on first use, also through a const reader (any thread: under a lock).
  mutable std::uint32_t* _pixels = nullptr;
  mutable std::atomic<bool> _uniform{false};
  std::uint32_t _uniformColor = 0;
  std::function<void()> _release;
  void bump() {
    ++_version;
    s_mutations.fetch_add(1, std::memory_order_relaxed);
    if (s_onMutation.load(std::memory_order_relaxed))
      if (auto fn = s_onMutation.exchange(nullptr)) fn();
  }
  static inline std::atomic<std::uint64_t> s_mutations{0};
  static inline std::atomic<void (*)()> s_onMutation{nullptr};
  std::uint64_t _version = 0;
  std::uint64_t _opaqueAt = ~0ull;
  int _sourceWidth = 0, _sourceHeight = 0;
};

using BitmapDataPtr = std::shared_ptr<BitmapData>;

}  // namespace paxu
