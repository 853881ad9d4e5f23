/*
 * Holds ARGB pixels in one buffer and fills, copies, clones and thresholds them. A bitmap of a
 * single color may only remember that color until writeUniform puts it into the buffer, so code
 * touching _pixels directly must deal with the uniform state first. Buffers come from
 * allocatePixels and go back through dispose, which hands large ones to a shared recycler. Drawing
 * methods clip to the bitmap, do nothing once it is disposed, keep alpha at 0xFF on opaque bitmaps
 * and call bump() after a change.
 */
#include "formats/BitmapData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>

namespace paxu {

namespace {

// Page-sized buffers given back, newest last. A fresh buffer of that size costs a page fault
// and a cleared page for every 4 KiB written, and its release unmaps it again; one kept costs
// nothing but the memory it holds, which these limits keep to a few pages.
class Recycler {
 public:
  static constexpr std::size_t MIN_BYTES = 512u * 1024;
  static constexpr std::size_t MAX_BUFFERS = 4;
  static constexpr std::size_t MAX_BYTES = 32u * 1024 * 1024;

  static Recycler& instance() {
    // Never destroyed: bitmaps may be released while the process ends.
    static Recycler* r = new Recycler;
    return *r;
  }
  // Gives a kept buffer of exactly this size, newest first, or null when there is none. The old
  // pixels are still in it.
  void* take(std::size_t bytes) {
    if (bytes < MIN_BYTES) return nullptr;
    std::lock_guard lk(_m);
    for (auto it = _kept.rbegin(); it != _kept.rend(); ++it) {
      if (it->bytes != bytes) continue;
      void* p = it->p;
      _bytes -= bytes;
      // base() of a reverse iterator points one element further on, so next(it).base() is the
      // element just found. The erase ends the use of the iterators, hence the immediate return.
      _kept.erase(std::next(it).base());
      return p;
    }
    return nullptr;
  }
  // Takes over the buffer, which must come from malloc or calloc since it ends in free. Small
  // buffers, and ones over the whole limit, are freed at once.
  void give(void* p, std::size_t bytes) {
    if (bytes < MIN_BYTES || bytes > MAX_BYTES) {
      std::free(p);
      return;
    }
    // Evicted buffers are collected here and freed after the lock is released, so other threads do
    // not wait for the system to unmap them.
    std::deque<Kept> leaving;
    {
      std::lock_guard lk(_m);
      _kept.push_back({p, bytes});
      _bytes += bytes;
      // The oldest leave first. Four 1920 x 1080 pages take 33,177,600 bytes and just fit under
      // the 33,554,432 limit; a fifth pushes out the first.
      while (_kept.size() > MAX_BUFFERS || _bytes > MAX_BYTES) {
        _bytes -= _kept.front().bytes;
        leaving.push_back(_kept.front());
        _kept.pop_front();
      }
    }
    for (const Kept& k : leaving) std::free(k.p);
  }
  std::size_t bytes() {
    std::lock_guard lk(_m);
    return _bytes;
  }
  // Swaps the list out under the lock and frees it outside, as give does.
  void drop() {
    std::deque<Kept> all;
    {
      std::lock_guard lk(_m);
      all.swap(_kept);
      _bytes = 0;
    }
    for (const Kept& k : all) std::free(k.p);
  }

 private:
  struct Kept {
    void* p;
    std::size_t bytes;
  };
  std::mutex _m;
  std::deque<Kept> _kept;
  std::size_t _bytes = 0;
};

// Zeroed pixels come from calloc: a large block is then fresh pages from the system, which
// cost nothing until written (a layer that stays clear never takes memory at all). Others
// may reuse a buffer given back.
std::uint32_t* allocatePixels(int width, int height, bool zeroed = false) {
  // The size is checked before the multiplication, which is done in size_t so that it does not
  // overflow int.
  if (!BitmapData::validSize(width, height))
    throw std::invalid_argument("bitmap size out of range: " + std::to_string(width) + " x " +
                                std::to_string(height));
  const std::size_t n = std::size_t(width) * std::size_t(height);
  void* p = nullptr;
  if (zeroed) {
    p = std::calloc(n, sizeof(std::uint32_t));
  } else {
    // Unless zeroed is asked for, the contents are undefined, possibly another bitmap's old
    // pixels, so the caller must write every pixel.
    p = Recycler::instance().take(n * sizeof(std::uint32_t));
    if (!p) p = std::malloc(n * sizeof(std::uint32_t));
  }
  if (!p) throw std::bad_alloc();
  return static_cast<std::uint32_t*>(p);
}

struct IntRect {
  int x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Floors both edges, then limits them to the bitmap: x 1.5 with width 2 covers columns 1 and 2.
// Clamping comes before the cast because an out-of-range double to int is undefined. A negative
// width ends up empty.
IntRect clipTo(const Rectangle& r, int w, int h) {
  auto lo = [](double v, int lim) { return int(std::clamp(std::floor(v), 0.0, double(lim))); };
  return {lo(r.x, w), lo(r.y, h), lo(r.x + r.width, w), lo(r.y + r.height, h)};
}

enum class Op { Lt, Le, Gt, Ge, Eq, Ne };

Op parseOp(const std::string& op) {
  if (op == "<") return Op::Lt;
  if (op == "<=") return Op::Le;
  if (op == ">") return Op::Gt;
  if (op == ">=") return Op::Ge;
  if (op == "==") return Op::Eq;
  if (op == "!=") return Op::Ne;
  throw std::invalid_argument("unknown threshold operation: " + op);
}

}  // namespace

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillColor)
    : _width(width), _height(height), _transparent(transparent) {
  // An opaque bitmap gets full alpha here, so only a transparent one can reach the zero case
  // below.
  if (!transparent) fillColor |= 0xFF000000u;
  if (fillColor == 0) {
    _pixels = allocatePixels(width, height, true);
    return;
  }
  // Allocated here, by the thread that asks for the bitmap, as any other; only the fill waits.
  _pixels = allocatePixels(width, height);
  // The color is stored before the flag, and the release order keeps it so for a thread that
  // acquires the flag.
  _uniformColor = fillColor;
  _uniform.store(true, std::memory_order_release);
}

// Turns the remembered color into real pixels. It is const because the visible content does not
// change. The one lock serves all bitmaps.
void BitmapData::writeUniform() const {
  // Two threads reading one fresh bitmap at once write it out once.
  static std::mutex lock;
  std::lock_guard guard(lock);
  // A thread that waited for the lock finds the work done and leaves.
  if (!_uniform.load(std::memory_order_relaxed)) return;
  const std::size_t n = std::size_t(_width) * _height;
  const bool fresh = !_pixels;
  if (fresh) _pixels = allocatePixels(_width, _height, _uniformColor == 0);
  // A fresh buffer for color 0 is already zeroed; an existing buffer must be filled even with 0,
  // as it holds older pixels.
  if (!fresh || _uniformColor != 0) std::fill_n(_pixels, n, _uniformColor);
  // Cleared last, so that a thread which sees the flag down through an acquire also sees the
  // pixels.
  _uniform.store(false, std::memory_order_release);
}

BitmapData::BitmapData(Adopt, int width, int height, bool transparent)
    : _width(width), _height(height), _transparent(transparent) {}

std::shared_ptr<BitmapData> BitmapData::createUninitialized(int width, int height,
                                                            bool transparent) {
  auto bd = std::shared_ptr<BitmapData>(new BitmapData(Adopt{}, width, height, transparent));
  bd->_pixels = allocatePixels(width, height);
  return bd;
}

// Wraps memory owned elsewhere; release runs once, when the bitmap is disposed. On the exception
// nothing is taken over and release is not called. With an empty release the buffer goes to the
// recycler, so it must then come from malloc.
std::shared_ptr<BitmapData> BitmapData::adopt(int width, int height, bool transparent,
                                              std::uint32_t* pixels,
                                              std::function<void()> release) {
  if (!validSize(width, height) || !pixels) throw std::invalid_argument("bitmap size out of range");
  auto bd = std::shared_ptr<BitmapData>(new BitmapData(Adopt{}, width, height, transparent));
  bd->_pixels = pixels;
  bd->_release = std::move(release);
  return bd;
}

BitmapData::~BitmapData() { dispose(); }

void BitmapData::dispose() {
  // A remembered color without a buffer leaves nothing to free. The exchange also clears the flag
  // for the path below, where a buffer exists.
  if (_uniform.exchange(false) && !_pixels) {
    bump();
    return;
  }
  if (!_pixels) return;
  if (_release) {
    // Moved into a local, so whatever the function captured is let go when this block ends, not
    // when the object dies.
    auto release = std::move(_release);
    _release = nullptr;
    release();
  } else {
    // The byte count must match the allocation, because take looks buffers up by exact size.
    Recycler::instance().give(_pixels, byteSize());
  }
  _pixels = nullptr;
  bump();
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
  // Outside the bitmap, or after dispose, the answer is 0, the same as a clear pixel.
  if (disposed() || x < 0 || y < 0 || x >= _width || y >= _height) return 0;
  if (uniform()) return _uniformColor;
  return _pixels[std::size_t(y) * _width + x];
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
  if (disposed() || x < 0 || y < 0 || x >= _width || y >= _height) return;
  if (!_transparent) argb |= 0xFF000000u;
  data()[std::size_t(y) * _width + x] = argb;
  bump();
}

// Keeps the alpha already there: 0x80FFFFFF set to 0x112233 becomes 0x80112233.
void BitmapData::setPixel(int x, int y, std::uint32_t rgb) {
  std::uint32_t old = getPixel32(x, y);
  setPixel32(x, y, (old & 0xFF000000u) | (rgb & 0xFFFFFF));
}

void BitmapData::fillRect(const Rectangle& r, std::uint32_t argb) {
  if (disposed()) return;
  if (!_transparent) argb |= 0xFF000000u;
  IntRect c = clipTo(r, _width, _height);
  if (c.empty()) return;
  if (c.x0 == 0 && c.y0 == 0 && c.x1 == _width && c.y1 == _height) {
    // The whole bitmap: remembered, written out when next read (into the buffer it has).
    _uniformColor = argb;
    _uniform.store(true, std::memory_order_release);
    bump();
    return;
  }
  for (int y = c.y0; y < c.y1; ++y) std::fill(row(y) + c.x0, row(y) + c.x1, argb);
  bump();
}

void BitmapData::copyPixels(const BitmapData& src, const Rectangle& srcRect, Point destPoint) {
  if (disposed() || src.disposed()) return;
  IntRect s = clipTo(srcRect, src._width, src._height);
  // Pixels clipped away at the source's top-left shift the destination with them.
  int dx = int(std::floor(destPoint.x)) + (s.x0 - int(std::floor(srcRect.x)));
  int dy = int(std::floor(destPoint.y)) + (s.y0 - int(std::floor(srcRect.y)));
  int w = s.x1 - s.x0, h = s.y1 - s.y0;
  // A negative destination cuts off the leading columns: at -3 a 10-wide copy starts 3 columns
  // later in the source, is 7 wide and lands at 0. Rows work the same way.
  if (dx < 0) {
    s.x0 -= dx;
    w += dx;
    dx = 0;
  }
  if (dy < 0) {
    s.y0 -= dy;
    h += dy;
    dy = 0;
  }
  w = std::min(w, _width - dx);
  h = std::min(h, _height - dy);
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y) {
    std::uint32_t* d = row(dy + y) + dx;
    const std::uint32_t* p = src.row(s.y0 + y) + s.x0;
    if (&src == this)
      std::memmove(d, p, std::size_t(w) * 4);
    else
      std::memcpy(d, p, std::size_t(w) * 4);
    // Pixels are copied with their alpha, not blended, so an opaque target must have its alpha set
    // again.
    if (!_transparent)
      for (int x = 0; x < w; ++x) d[x] |= 0xFF000000u;
  }
  bump();
}

// A single-color bitmap is cloned by its color, with no pixels read. Otherwise the copy has a
// buffer of its own, even when this one wraps adopted memory.
std::shared_ptr<BitmapData> BitmapData::clone() const {
  if (disposed()) throw std::logic_error("clone of a disposed bitmap");
  if (uniform()) return std::make_shared<BitmapData>(_width, _height, _transparent, _uniformColor);
  auto bd = createUninitialized(_width, _height, _transparent);
  std::memcpy(bd->_pixels, _pixels, byteSize());
  return bd;
}

namespace {

// One comparison kind per instantiation, so the pixel loop carries no switch.
template <class Cmp>
std::size_t thresholdRows(const BitmapData& src, BitmapData& dst, int sx0, int sy0, int dx0,
                          int dy0, int w, int h, std::uint32_t t, std::uint32_t color,
                          std::uint32_t mask, bool copySource, bool opaque, Cmp cmp) {
  // Or-ing 0 changes nothing, so the same loop serves transparent and opaque targets.
  const std::uint32_t alphaOr = opaque ? 0xFF000000u : 0;
  color |= alphaOr;
  std::size_t passed = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* p = src.row(sy0 + y) + sx0;
    std::uint32_t* d = dst.row(dy0 + y) + dx0;
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = p[x];
      if (cmp(v & mask, t)) {
        d[x] = color;
        ++passed;
      } else if (copySource) {
        // Without copySource, pixels that fail the test leave the target as it was.
        d[x] = v | alphaOr;
      }
    }
  }
  return passed;
}

}  // namespace

std::size_t BitmapData::threshold(const BitmapData& src, const Rectangle& srcRect, Point destPoint,
                                  const std::string& op, std::uint32_t thresholdValue,
                                  std::uint32_t color, std::uint32_t mask, bool copySource) {
  if (disposed() || src.disposed()) return 0;
  // An unknown operation throws here, before any pixel changes.
  const Op o = parseOp(op);
  IntRect s = clipTo(srcRect, src._width, src._height);
  int dx = int(std::floor(destPoint.x)), dy = int(std::floor(destPoint.y));
  // Clip the source rectangle so that every pixel it sends lands inside this bitmap.
  if (dx < 0) {
    s.x0 -= dx;
    dx = 0;
  }
  if (dy < 0) {
    s.y0 -= dy;
    dy = 0;
  }
  int w = std::min(s.x1 - s.x0, _width - dx);
  int h = std::min(s.y1 - s.y0, _height - dy);
  if (w <= 0 || h <= 0) return 0;
  // Both sides are masked: with mask 0xFF a threshold of 0xFFAAAAAA becomes 0xAA and only blue is
  // compared.
  const std::uint32_t t = thresholdValue & mask;
  const bool opaque = !_transparent;
  auto run = [&](auto cmp) {
    return thresholdRows(src, *this, s.x0, s.y0, dx, dy, w, h, t, color, mask, copySource, opaque,
                         cmp);
  };
  std::size_t passed = 0;
  switch (o) {
    case Op::Lt:
      passed = run([](std::uint32_t a, std::uint32_t b) { return a < b; });
      break;
    case Op::Le:
      passed = run([](std::uint32_t a, std::uint32_t b) { return a <= b; });
      break;
    case Op::Gt:
      passed = run([](std::uint32_t a, std::uint32_t b) { return a > b; });
      break;
    case Op::Ge:
      passed = run([](std::uint32_t a, std::uint32_t b) { return a >= b; });
      break;
    case Op::Eq:
      passed = run([](std::uint32_t a, std::uint32_t b) { return a == b; });
      break;
    case Op::Ne:
      passed = run([](std::uint32_t a, std::uint32_t b) { return a != b; });
      break;
  }
  bump();
  return passed;
}

std::size_t BitmapData::recycledBytes() { return Recycler::instance().bytes(); }
void BitmapData::dropRecycled() { Recycler::instance().drop(); }

// A positive answer is stored with the current _version, so it holds for that version only; a
// negative one is not stored, and the next call scans again.
bool BitmapData::checkOpaque() {
  if (knownOpaque()) return true;
  if (disposed()) return false;
  if (uniform()) {
    if (_uniformColor >> 24 != 0xFF) return false;
    _opaqueAt = _version;
    return true;
  }
  const std::size_t n = std::size_t(_width) * _height;
  // And-ing keeps only alpha bits set in all pixels so far. One pixel with alpha 0x80 leaves
  // 0x80000000, and the scan stops after its block of 4096; testing per block keeps the inner loop
  // simple.
  std::uint32_t all = 0xFF000000u;
  for (std::size_t i = 0; i < n && all == 0xFF000000u; i += 4096)
    for (std::size_t j = i, e = std::min(n, i + 4096); j < e; ++j) all &= _pixels[j];
  if ((all & 0xFF000000u) != 0xFF000000u) return false;
  _opaqueAt = _version;
  return true;
}

}  // namespace paxu
