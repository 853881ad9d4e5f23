// How the refined detector reads a page.
//
// The page is cut recursively, like a knife following the gutters. A region (at first the whole
// page; later a quadrilateral bounded by earlier cuts, since cuts may be slanted) is searched for
// a gutter band: a run of parallel lines, slanted by up to 8 degrees either way, that cross the
// region and lie mostly (72 %, so a balloon or caption may sit across it) in one tone: paper,
// or the page's own black or flat mid tone (a screentone, smoothed over 3 x 3 pixels; the page's
// tone is that of its edge, or of a ring just inside a scan's paper strip). A band counts only
// if the lines just beyond both its sides are frame lines: mostly ink for a paper gutter, mostly
// not black for a black one, clearly darker than a toned one. It must also not cross a frame: a
// stroke through one of its ink points that is straight to the half pixel, runs on for a fair
// distance on both sides, is long in all and has no ink beside it on one side (the gutter's) is
// the side of a panel. That rejects lines through panel interiors (a caption box, a pole, a
// horizon, the light half of a tall panel beside stacked ones) while a balloon's arc or a tone
// across a real gutter does not block it.
// Horizontal cuts are tried before vertical ones, and each cut orders its two halves: top before
// bottom, right before left. That is the right-to-left reading order of manga: rows from the top,
// a tall panel beside stacked ones before them when it is on the right. Each leaf region is
// trimmed to what is not its gutter tone, so art reaching the page edge or a borderless splash
// keeps its full extent, read from the same counts, one run per row and column.
// Line sums come from per-row prefix sums of the pixel classes (packed three in one number, 32
// bits for the pages the reader makes), stored column by column, so a slanted line costs one step
// per pixel row it crosses; slanted lines are first tried at a dozen points, which drops most
// positions inside art at once. Where a region's sides across the lines are straight, all lines
// of one slope are summed together, row piece by row piece, in one pass along memory. The
// buffers stay with the thread for its next page. With a second core, a helper thread takes
// whatever piece is offered while it is free: half of the setup, every other slope of a search,
// the later half of a cut, every other panel's grey level; the result is the same either way.
#include "formats/KomaRefined.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/Koma.h"
#include "formats/Parallel.h"

namespace paxu {

namespace {

constexpr double MAX_TILT_DEGREES = 8;
constexpr int TILT_STEPS = 8;              // each way: lines are tried every degree
constexpr double GUTTER_SHARE = 0.72;      // of a line's pixels in the gutter's tone
constexpr double MID_GUTTER_SHARE = 0.8;   // a toned gutter is held to more
constexpr double FRAME_SHARE = 0.5;        // of a flank line that must differ from the gutter
constexpr int TONE_STEP = 30;              // a frame beside a toned gutter is this much darker
constexpr int DARK = 100;                  // below: black
constexpr int PAPER_MARGIN = 16;           // paper is within this of the page's light level
constexpr double MIN_ROW = 0.06;           // of the page height: the lowest panel row
constexpr double MIN_COLUMN = 0.05;        // of the page width: the narrowest panel
constexpr double CROSSING_REACH = 0.8;     // of the minimum size: a frame runs this far each way
constexpr double CROSSING_LENGTH = 3.5;    // and this many reaches in all
constexpr int FRAME_SIDE = 4;              // pixels beside a frame on its gutter side
constexpr double CLEAR_SIDE = 0.8;         // share of them without ink, on both sides of the line
constexpr int RING_FROM = 4, RING_TO = 8;  // pixels inside the non-paper box: the page's tone
constexpr double RING_SHARE = 0.75;
constexpr int MAX_DEPTH = 12;
constexpr int MAX_LEAVES = 64;

enum Kind : std::uint8_t { DARK_KIND = 0, MID_KIND = 1, LIGHT_KIND = 2, NO_KIND = 3 };

// v = c + s * u in one orientation's coordinates.
struct Line {
  double c = 0, s = 0;
  double at(double t) const { return c + s * t; }
};

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// A quadrilateral part of the page: top and bottom as y of x, left and right as x of y.
struct Region {
  Line top, bottom, left, right;
  Box bound;  // no pixel of the region lies outside
  Kind bgKind = LIGHT_KIND;
  int bgLevel = 255;
  bool inside(int x, int y) const {
    return y >= top.at(x) && y < bottom.at(x) && x >= left.at(y) && x < right.at(y);
  }
};

struct Stats {
  int n = 0, light = 0, dark = 0, toned = 0;
  long sum = 0;
  double mean() const { return n ? double(sum) / n : 0; }
};

inline Kind kindOf(std::uint8_t lum, int paper) {
  return lum >= paper ? LIGHT_KIND : lum < DARK ? DARK_KIND : MID_KIND;
}

// One orientation of the page: u runs along the rows of `lum`, v down them. The vertical
// orientation is the transposed page, so one search serves both cut directions. The pixel
// classes follow from the brightness and the paper level.
// The three counts of a row's pixels packed in one number, so that one subtraction gives all
// three for a run: 10 bits each in 32, for pages up to 1023 pixels either way, else 21 in 64.
template <class Count>
struct Packing {
  static constexpr int BITS = sizeof(Count) == 4 ? 10 : 21;
  static constexpr Count MASK = (Count(1) << BITS) - 1;
  static constexpr int LIGHT_AT = 0, DARK_AT = BITS, TONED_AT = 2 * BITS;
};

template <class Count>
struct Plane {
  using Packed = Packing<Count>;
  int U = 0, V = 0;
  int paper = 227;
  std::uint8_t* lum = nullptr;
  // lum smoothed over 3 x 3 pixels: a screentone as the flat tone it stands for.
  std::uint8_t* soft = nullptr;
  // Per row, prefix: light count | dark count << BITS | toned count << 2 BITS (toned: soft
  // between black and paper). Stored by column ((u + 1) * V + v holds the first u + 1 pixels of row
  // v), since a sweep of lines reads the same columns of row after row.
  Count* counts = nullptr;
  std::uint32_t* sums = nullptr;  // per row, prefix sum of brightness, stored the same way
  const std::uint8_t* lumByColumn = nullptr;  // lum at u * V + v: the other plane's

  std::uint8_t L(int u, int v) const { return lum[std::size_t(v) * U + u]; }
  std::uint8_t S(int u, int v) const { return soft[std::size_t(v) * U + u]; }
  Kind kind(int u, int v) const { return kindOf(L(u, v), paper); }
  // From the transposed plane, whose rows are this one's columns: one pass in memory order.
  void prefix(const Plane& t) {
    // Locals: stores through the counts could otherwise alias the sizes.
    const int U = this->U, V = this->V;
    std::fill_n(counts, V, 0);
    std::fill_n(sums, V, 0);
    const std::uint8_t light = std::uint8_t(paper), tones = std::uint8_t(paper - DARK);
    for (int u = 0; u < U; ++u) {
      const std::uint8_t* __restrict l = t.lum + std::size_t(u) * V;
      const std::uint8_t* __restrict sl = t.soft + std::size_t(u) * V;
      const Count* __restrict pc = counts + std::size_t(u) * V;
      Count* __restrict nc = counts + std::size_t(u + 1) * V;
      const std::uint32_t* __restrict ps = sums + std::size_t(u) * V;
      std::uint32_t* __restrict ns = sums + std::size_t(u + 1) * V;
      for (int v = 0; v < V; ++v) {
        // Toned: DARK <= soft < paper, one unsigned comparison.
        const std::uint8_t toned = std::uint8_t(sl[v] - DARK) < tones;
        nc[v] = pc[v] + (Count(l[v] >= light) << Packed::LIGHT_AT |
                         Count(l[v] < DARK) << Packed::DARK_AT | Count(toned) << Packed::TONED_AT);
        ns[v] = ps[v] + l[v];
      }
    }
  }
};

#if defined(__SSE2__)
// A 16 x 16 block of bytes transposed. Interleaving rows i and i + 8 into rows 2i and 2i + 1
// rotates each byte's 8-bit (row, column) index by one bit; four times is the transpose.
inline void transpose16(const std::uint8_t* from, int fromStride, std::uint8_t* to, int toStride) {
  __m128i a[16], b[16];
  for (int i = 0; i < 16; ++i)
    a[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + std::size_t(i) * fromStride));
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 8; ++i) {
      b[2 * i] = _mm_unpacklo_epi8(a[i], a[i + 8]);
      b[2 * i + 1] = _mm_unpackhi_epi8(a[i], a[i + 8]);
    }
    for (int i = 0; i < 16; ++i) a[i] = b[i];
  }
  for (int i = 0; i < 16; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + std::size_t(i) * toStride), a[i]);
}
#endif

// The memory of one detection, kept by its thread for the next page: the planes of a page are a
// few megabytes, which cost more to fault in afresh than to fill.
struct Buffers {
  std::vector<std::uint8_t> lum[2], soft[2];
  std::vector<std::uint16_t> across;
  std::vector<std::uint32_t> narrowCounts[2];
  std::vector<std::uint64_t> wideCounts[2];
  std::vector<std::uint32_t> sums[2];
};

Buffers& threadBuffers() {
  thread_local Buffers buffers;
  return buffers;
}

// A region seen in one orientation: vLo/vHi bound v as functions of u, uLo/uHi bound u.
struct View {
  Line vLo, vHi, uLo, uHi;
  int u0, u1, v0, v1;  // the trimmed box
};

struct Candidate {
  bool horizontal;
  double c, s, uc;
  Kind kind;
  double level;  // the gutter's mean brightness
  double score;
};

// A second core for one detection. It takes one piece of work at a time when it is free and
// spins between pieces: a detection lasts a few milliseconds, and a sleeping thread takes longer
// to wake than many of its pieces take. A piece it has not begun by the time its offerer has done
// its own part goes back to the offerer, so a helper that is slow to get a core (a busy machine,
// or one just starting) never holds the detection up.
class Helper {
 public:
  Helper() : _thread([this] { serve(); }) {}
  ~Helper() {
    _state.store(STOP, std::memory_order_release);
    _thread.join();
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Offers work to the helper; done is set once it has run. The ticket for takeBack, or 0 when
  // the helper is busy.
  template <class Work>
  std::uint64_t offer(Work& work, std::atomic<bool>& done) {
    std::uint64_t state = _state.load(std::memory_order_relaxed);
    if ((state & PHASE) != IDLE ||
        !_state.compare_exchange_strong(state, (state & ~PHASE) | CLAIMED,
                                        std::memory_order_acquire))
      return 0;
    _work = &work;
    _call = [](void* w) { (*static_cast<Work*>(w))(); };
    _done = &done;
    const std::uint64_t ticket = (state >> 8) + 1;
    _state.store(ticket << 8 | READY, std::memory_order_release);
    return ticket;
  }
  // True when the offered work had not begun and is the offerer's to run again; else it has run.
  bool takeBack(std::uint64_t ticket, const std::atomic<bool>& done) {
    std::uint64_t waiting = ticket << 8 | READY;
    if (_state.compare_exchange_strong(waiting, ticket << 8 | IDLE, std::memory_order_acq_rel))
      return true;
    for (int spins = 0; !done.load(std::memory_order_acquire); ++spins) pause(spins);
    return false;
  }

 private:
  // The low byte of the state is the phase, the rest the ticket of the last piece offered.
  enum : std::uint64_t { STARTING, IDLE, CLAIMED, READY, RUNNING, STOP, PHASE = 0xFF };
  static void pause(int spins) {
#if defined(__SSE2__)
    _mm_pause();
#endif
    if (spins % 64 == 63) std::this_thread::yield();
  }
  void serve() {
    std::uint64_t starting = STARTING;
    _state.compare_exchange_strong(starting, IDLE, std::memory_order_acq_rel);
    for (int spins = 0;; ++spins) {
      std::uint64_t state = _state.load(std::memory_order_acquire);
      if ((state & PHASE) == STOP) return;
      if ((state & PHASE) != READY ||
          !_state.compare_exchange_strong(state, (state & ~PHASE) | RUNNING,
                                          std::memory_order_acquire)) {
        pause(spins);
        continue;
      }
      std::atomic<bool>* done = _done;
      _call(_work);
      done->store(true, std::memory_order_release);
      _state.store((state & ~PHASE) | IDLE, std::memory_order_release);
      spins = 0;
    }
  }

  std::atomic<std::uint64_t> _state{STARTING};
  void* _work = nullptr;
  void (*_call)(void*) = nullptr;
  std::atomic<bool>* _done = nullptr;
  std::thread _thread;
};

template <class Count>
class Detector {
 public:
  using Plane = paxu::Plane<Count>;
  using Packed = Packing<Count>;
  Detector(const BitmapData& page, const KomaOptions& options) : _options(options), _page(page) {
    _W = page.width();
    _H = page.height();
    if (usableCores() > 1) _helper = std::make_unique<Helper>();
    toPlanes(page);
  }

  KomaResult run();

 private:
  void toPlanes(const BitmapData& page);
  Box trim(const Region& r) const;
  View view(const Region& r, const Box& b, bool horizontal) const;
  void findCandidates(const Region& r, const Box& b, bool horizontal,
                      std::vector<Candidate>& out) const;
  bool crossesFrame(const Plane& p, const View& w, const Candidate& cand) const;
  // Appends the panels of the region, in reading order, to leaves.
  // b is the region trimmed.
  void split(const Region& r, const Box& b, int depth, std::vector<Box>& leaves) const;
  KomaResult measure();
  // Runs a and b, a on the helper when it is free.
  template <class A, class B>
  void both(A a, B b) const {
    std::atomic<bool> done{false};
    const std::uint64_t ticket = _helper ? _helper->offer(a, done) : 0;
    b();
    if (!ticket || _helper->takeBack(ticket, done)) a();
  }

  KomaOptions _options;
  const BitmapData& _page;
  int _W = 0, _H = 0;
  int _lightLevel = 255;
  int _paper = 227;             // from here up: paper
  Kind _pageKind = LIGHT_KIND;  // the tone of the page's edges
  double _pageLevel = 255;
  Plane _rows, _cols;
  std::vector<Box> _leaves;
  std::unique_ptr<Helper> _helper;
};

template <class Count>
void Detector<Count>::toPlanes(const BitmapData& page) {
  // Plain locals and pointers: stores through bytes could otherwise alias every member.
  const int W = _W, H = _H;
  const std::size_t N = std::size_t(W) * H, prefixed = std::size_t(W + 1) * (H + 1);
  Buffers& buffers = threadBuffers();
  for (int i = 0; i < 2; ++i) {
    buffers.lum[i].resize(N);
    buffers.soft[i].resize(N);
    if constexpr (sizeof(Count) == 4)
      buffers.narrowCounts[i].resize(prefixed);
    else
      buffers.wideCounts[i].resize(prefixed);
    buffers.sums[i].resize(prefixed);
  }
  buffers.across.resize(N);
  _rows.U = _cols.V = W;
  _rows.V = _cols.U = H;
  Plane* planes[] = {&_rows, &_cols};
  for (int i = 0; i < 2; ++i) {
    planes[i]->lum = buffers.lum[i].data();
    planes[i]->soft = buffers.soft[i].data();
    if constexpr (sizeof(Count) == 4)
      planes[i]->counts = buffers.narrowCounts[i].data();
    else
      planes[i]->counts = buffers.wideCounts[i].data();
    planes[i]->sums = buffers.sums[i].data();
  }
  // Brightness and its histogram, the halves of the page at once.
  int histograms[2][256] = {};
  std::uint8_t* const lumRows = _rows.lum;
  // Sizes as locals in each loop below: stores through bytes could alias a closure's copies.
  auto brightness = [&page, &histograms, lumRows, W, H](int half) {
    const int width = W;
    int* __restrict histogram = histograms[half];
    for (int y = half * H / 2; y < (half + 1) * H / 2; ++y) {
      const std::uint32_t* __restrict px = page.row(y);
      std::uint8_t* __restrict lum = lumRows + std::size_t(y) * width;
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = px[x];
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        lum[x] = std::uint8_t((r * 77 + g * 150 + b * 29) >> 8);
      }
      for (int x = 0; x < width; ++x) ++histogram[lum[x]];
    }
  };
  both([&] { brightness(1); }, [&] { brightness(0); });
  int histogram[256];
  for (int l = 0; l < 256; ++l) histogram[l] = histograms[0][l] + histograms[1][l];
  // The page's light level: the brightness that 10 % of the pixels reach.
  int seen = 0, target = std::max(1, W * H / 10);
  _lightLevel = 255;
  for (int l = 255; l >= 0; --l) {
    seen += histogram[l];
    if (seen >= target) {
      _lightLevel = l;
      break;
    }
  }
  const int paper = std::max(DARK + 40, _lightLevel - PAPER_MARGIN);
  _paper = _rows.paper = _cols.paper = paper;
  // 3 x 3 box smoothing, separable; the border repeats the edge pixels.
  std::uint16_t* across = buffers.across.data();
  auto acrossRows = [lumRows, across, W, H](int half) {
    const int width = W;
    for (int y = half * H / 2; y < (half + 1) * H / 2; ++y) {
      const std::uint8_t* __restrict l = lumRows + std::size_t(y) * width;
      std::uint16_t* __restrict a = across + std::size_t(y) * width;
      a[0] = l[0] + l[0] + l[std::min(width - 1, 1)];
      for (int x = 1; x < width - 1; ++x) a[x] = l[x - 1] + l[x] + l[x + 1];
      if (width > 1) a[width - 1] = l[width - 2] + l[width - 1] + l[width - 1];
    }
  };
  both([&] { acrossRows(1); }, [&] { acrossRows(0); });
  std::uint8_t* const softRows = _rows.soft;
  auto downRows = [softRows, across, W, H](int half) {
    const int width = W, height = H;
    for (int y = half * height / 2; y < (half + 1) * height / 2; ++y) {
      const std::uint16_t* __restrict up = across + std::size_t(std::max(0, y - 1)) * width;
      const std::uint16_t* __restrict at = across + std::size_t(y) * width;
      const std::uint16_t* __restrict down =
          across + std::size_t(std::min(height - 1, y + 1)) * width;
      std::uint8_t* __restrict soft = softRows + std::size_t(y) * width;
      // A ninth as the high half of a 16-bit product: exact for sums up to 9 * 255 + 4.
      for (int x = 0; x < width; ++x)
        soft[x] =
            std::uint8_t((std::uint32_t(std::uint16_t(up[x] + at[x] + down[x] + 4)) * 7282u) >> 16);
    }
  };
  both([&] { downRows(1); }, [&] { downRows(0); });
  // The columns plane: the rows plane transposed, a tile at a time; then the prefix sums of each
  // plane, which read the other.
  auto transpose = [W, H](const std::uint8_t* __restrict f, std::uint8_t* __restrict t) {
    const int width = W, height = H;
    auto tile = [&](int x0, int x1, int y0, int y1) {
      for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y)
          t[std::size_t(x) * height + y] = f[std::size_t(y) * width + x];
    };
    constexpr int TILE = 16;
    const int wholeX = width / TILE * TILE, wholeY = height / TILE * TILE;
    for (int y0 = 0; y0 < wholeY; y0 += TILE)
      for (int x0 = 0; x0 < wholeX; x0 += TILE) {
#if defined(__SSE2__)
        transpose16(f + std::size_t(y0) * width + x0, width, t + std::size_t(x0) * height + y0,
                    height);
#else
        tile(x0, x0 + TILE, y0, y0 + TILE);
#endif
      }
    tile(wholeX, width, 0, height);
    tile(0, wholeX, wholeY, height);
  };
  both([&] { transpose(_rows.soft, _cols.soft); }, [&] { transpose(_rows.lum, _cols.lum); });
  _rows.lumByColumn = _cols.lum;
  _cols.lumByColumn = _rows.lum;
  both([&] { _cols.prefix(_rows); }, [&] { _rows.prefix(_cols); });
}

// The x in [a, e) where pred holds, for a pred that holds on a prefix or on a suffix of [a, e).
template <class Pred>
std::pair<int, int> monotoneRange(int a, int e, Pred pred) {
  if (a >= e) return {a, a};
  if (pred(a)) {  // a prefix, or all: the first x where it fails
    int lo = a, hi = e;
    while (hi - lo > 1) {
      const int m = lo + (hi - lo) / 2;
      (pred(m) ? lo : hi) = m;
    }
    return {a, hi};
  }
  if (!pred(e - 1)) return {a, a};
  int lo = a, hi = e - 1;  // a suffix: the first x where it holds
  while (hi - lo > 1) {
    const int m = lo + (hi - lo) / 2;
    (pred(m) ? hi : lo) = m;
  }
  return {hi, e};
}

// The box of what in the region is not its background; a row or column needs two such pixels.
template <class Count>
Box Detector<Count>::trim(const Region& r) const {
  const Box& b = r.bound;
  if (b.empty()) return {};
  const int w = b.x1 - b.x0, h = b.y1 - b.y0;
  std::vector<int> rowCount(h, 0), colCount(w, 0);
  // For a whole y, y < t is y < ceil(t): the region's top and bottom per column in whole rows,
  // and its left and right per row in whole columns. Each bound is a line, so it rises or falls
  // steadily, and the pixels of the region in a row or column are one run.
  auto whole = [](double t) { return int(std::clamp(std::ceil(t), -1e9, 1e9)); };
  std::vector<int> top(w), bottom(w), left(h), right(h);
  for (int x = b.x0; x < b.x1; ++x) {
    top[x - b.x0] = whole(r.top.at(x));
    bottom[x - b.x0] = whole(r.bottom.at(x));
  }
  for (int y = b.y0; y < b.y1; ++y) {
    left[y - b.y0] = std::max(b.x0, int(std::ceil(r.left.at(y))));
    right[y - b.y0] = std::min(b.x1, int(std::ceil(r.right.at(y))));
  }
  if (r.bgKind == MID_KIND) {
    // A toned background is told from the art by the smoothed brightness, pixel by pixel.
    const std::uint8_t* soft = _rows.soft;
    const int level = r.bgLevel;
    for (int y = b.y0; y < b.y1; ++y) {
      const int xa = left[y - b.y0] - b.x0, xb = right[y - b.y0] - b.x0;
      const std::uint8_t* __restrict row = &soft[std::size_t(y) * _W + b.x0];
      const int* __restrict from = top.data();
      const int* __restrict to = bottom.data();
      int* __restrict column = colCount.data();
      int count = 0;
      for (int x = xa; x < xb; ++x) {
        const int m =
            int(y >= from[x]) & int(y < to[x]) & int(std::abs(int(row[x]) - level) > TONE_STEP);
        count += m;
        column[x] += m;
      }
      rowCount[y - b.y0] = count;
    }
  } else {
    // Paper or black: what is not background in a run is its length less the run's paper or
    // black pixels, from the prefix counts.
    const int shift = r.bgKind == LIGHT_KIND ? Packed::LIGHT_AT : Packed::DARK_AT;
    auto background = [&](const Plane& p, int v, int ua, int ub) {
      const std::size_t V = std::size_t(p.V);
      return int(((p.counts[ub * V + v] - p.counts[ua * V + v]) >> shift) & Packed::MASK);
    };
    for (int y = b.y0; y < b.y1; ++y) {
      auto [a1, e1] = monotoneRange(b.x0, b.x1, [&](int x) { return y >= top[x - b.x0]; });
      auto [a2, e2] = monotoneRange(b.x0, b.x1, [&](int x) { return y < bottom[x - b.x0]; });
      const int xa = std::max({a1, a2, left[y - b.y0]}), xb = std::min({e1, e2, right[y - b.y0]});
      if (xb > xa) rowCount[y - b.y0] = xb - xa - background(_rows, y, xa, xb);
    }
    for (int x = b.x0; x < b.x1; ++x) {
      auto [a1, e1] = monotoneRange(b.y0, b.y1, [&](int y) { return x >= left[y - b.y0]; });
      auto [a2, e2] = monotoneRange(b.y0, b.y1, [&](int y) { return x < right[y - b.y0]; });
      const int ya = std::max({a1, a2, top[x - b.x0]}), yb = std::min({e1, e2, bottom[x - b.x0]});
      if (yb > ya) colCount[x - b.x0] = yb - ya - background(_cols, x, ya, yb);
    }
  }
  Box out{b.x1, b.y1, b.x0, b.y0};
  for (int y = b.y0; y < b.y1; ++y)
    if (rowCount[y - b.y0] >= 2) {
      out.y0 = std::min(out.y0, y);
      out.y1 = y + 1;
    }
  for (int x = b.x0; x < b.x1; ++x)
    if (colCount[x - b.x0] >= 2) {
      out.x0 = std::min(out.x0, x);
      out.x1 = x + 1;
    }
  return out.empty() ? Box{} : out;
}

template <class Count>
View Detector<Count>::view(const Region& r, const Box& b, bool horizontal) const {
  if (horizontal) return {r.top, r.bottom, r.left, r.right, b.x0, b.x1, b.y0, b.y1};
  return {r.left, r.right, r.top, r.bottom, b.y0, b.y1, b.x0, b.x1};
}

// The region's bounds per row and per column of one orientation, in whole pixels.
struct Bounds {
  std::vector<int> rowLo, rowHi;  // per v: the u range
  std::vector<int> colLo, colHi;  // per u: the v range
  template <class P>
  Bounds(const P& p, const View& w) : rowLo(p.V), rowHi(p.V), colLo(p.U), colHi(p.U) {
    for (int v = 0; v < p.V; ++v) {
      rowLo[v] = std::max(w.u0, int(std::ceil(w.uLo.at(v))));
      rowHi[v] = std::min(w.u1, int(std::ceil(w.uHi.at(v))));
    }
    for (int u = 0; u < p.U; ++u) {
      colLo[u] = std::max(w.v0, int(std::ceil(w.vLo.at(u))));
      colHi[u] = std::min(w.v1, int(std::ceil(w.vHi.at(u))));
    }
  }
  bool inside(int u, int v) const {
    return v >= colLo[u] && v < colHi[u] && u >= rowLo[v] && u < rowHi[v];
  }
};

// std::lround for |x| < 2^31, without the call: x less its whole part is exact.
inline int roundHalfAway(double x) {
  const int whole = int(x);
  const double part = x - whole;
  return whole + int(part >= 0.5) - int(part <= -0.5);
}

// One slope across the trimmed box: the line through offset c at uc is c + dv on [ua, ub). With
// whole offsets, the rounding is the same for every c.
struct Sweep {
  struct Segment {
    int ua, ub, dv, mid;
    int vLo = 0, vHi = 0;  // the rows of the plane inside the region at mid
  };
  std::vector<Segment> segments;
  std::array<std::pair<int, int>, 12> probes;  // (u, dv)
  Sweep(const View& w, double s, double uc, const Bounds& bounds, int V) {
    // The rounded offset rises or falls steadily along u, so each piece ends where the line
    // crosses the next half pixel: found from the line, then made exact by the rounding itself.
    auto offset = [s, uc](int u) { return roundHalfAway(s * (u - uc)); };
    int u = w.u0;
    while (u < w.u1) {
      const int dv = offset(u);
      int end = w.u1;
      if (s != 0) {
        const double cross = uc + (dv + (s > 0 ? 0.5 : -0.5)) / s;
        end = int(std::clamp(std::ceil(cross), double(u + 1), double(w.u1)));
        while (end > u + 1 && offset(end - 1) != dv) --end;
        while (end < w.u1 && offset(end) == dv) ++end;
      }
      const int mid = (u + end) / 2;
      segments.push_back(
          {u, end, dv, mid, std::max(0, bounds.colLo[mid]), std::min(V, bounds.colHi[mid])});
      u = end;
    }
    for (int i = 0; i < 12; ++i) {
      const int pu = w.u0 + int((w.u1 - w.u0) * (i + 0.5) / 12);
      probes[i] = {pu, roundHalfAway(s * (pu - uc))};
    }
  }
};

// The pixels of the line through offset c inside the region: one prefix step per row it crosses.
// The packed counts of every row add up without carrying from one count into the next, so they
// are unpacked once per line; the brightness is summed only when asked for.
// Three counts packed as Plane::Packed has them, and the line's length.
template <class Count>
Stats unpack(Count counts, int n) {
  using Packed = Packing<Count>;
  Stats st;
  st.n = n;
  st.light = int(counts >> Packed::LIGHT_AT & Packed::MASK);
  st.dark = int(counts >> Packed::DARK_AT & Packed::MASK);
  st.toned = int(counts >> Packed::TONED_AT & Packed::MASK);
  return st;
}

template <bool withSum = true, class Count>
Stats lineStats(const Plane<Count>& p, const Bounds& b, const Sweep& sw, int c) {
  Count counts = 0;
  long sum = 0;
  int n = 0;
  const std::size_t V = std::size_t(p.V);
  const Count* pc = p.counts;
  const std::uint32_t* ps = p.sums;
  for (const Sweep::Segment& g : sw.segments) {
    const int v = c + g.dv;
    if (v < g.vLo || v >= g.vHi) continue;
    const int ua = std::max(g.ua, b.rowLo[v]), ub = std::min(g.ub, b.rowHi[v]);
    if (ub <= ua) continue;
    counts += pc[ub * V + v] - pc[ua * V + v];
    n += ub - ua;
    if constexpr (withSum) sum += long(ps[ub * V + v] - ps[ua * V + v]);
  }
  Stats st = unpack(counts, n);
  st.sum = sum;
  return st;
}

Kind gutterKind(const Stats& st) {
  if (st.n < 8) return NO_KIND;
  if (st.light >= GUTTER_SHARE * st.n) return LIGHT_KIND;
  if (st.dark >= GUTTER_SHARE * st.n) return DARK_KIND;
  if (st.toned >= MID_GUTTER_SHARE * st.n) return MID_KIND;
  return NO_KIND;
}

// How clearly a line beside a gutter band is a frame: 0.5 or more is enough.
double frameEvidence(const Stats& st, Kind kind, double level) {
  if (st.n < 8) return 0;
  switch (kind) {
    case LIGHT_KIND:
      return double(st.n - st.light) / st.n;
    case DARK_KIND:
      return double(st.n - st.dark) / st.n;
    default:
      return (level - st.mean()) / (2.0 * TONE_STEP);
  }
}

template <class Count>
void Detector<Count>::findCandidates(const Region& r, const Box& b, bool horizontal,
                                     std::vector<Candidate>& out) const {
  const Plane& p = horizontal ? _rows : _cols;
  const View w = view(r, b, horizontal);
  const double minSize = horizontal ? MIN_ROW * _H : MIN_COLUMN * _W;
  if (w.v1 - w.v0 < 2 * minSize || w.u1 - w.u0 < minSize) return;
  const double uc = (w.u0 + w.u1) * 0.5;
  const int lo = int(w.v0 + minSize * 0.5), hi = int(w.v1 - minSize * 0.5);
  const Bounds bounds(p, w);
  std::vector<Candidate> perStep[2 * TILT_STEPS + 1];
  // The slopes first, every, first + 2 * every, ...; each slope's bands go to its own list.
  auto sweepSlopes = [&](int first, int every) {
    std::vector<Stats> stats(std::size_t(hi - lo));
    std::vector<Kind> kinds(std::size_t(hi - lo));
    // Lines at offsets [from, to) of one slope, every other one first: a band is at least two
    // lines thick, so its other lines are only looked at beside a line that is a gutter.
    // When the region's sides across the lines are straight (no slanted cut bounds them), every
    // line of the slope is summed at once, a row piece at a time for all offsets together.
    std::vector<Count> packed(std::size_t(hi - lo));
    std::vector<int> lengths(std::size_t(hi - lo));
    // Only the lines at offsets [from, to) are summed; the others are left as they were.
    auto sumAll = [&](const Sweep& sweep, int from, int to) {
      std::fill(packed.begin() + (from - lo), packed.begin() + (to - lo), 0);
      std::fill(lengths.begin() + (from - lo), lengths.begin() + (to - lo), 0);
      const std::size_t V = std::size_t(p.V);
      for (const Sweep::Segment& g : sweep.segments) {
        const int cA = std::max(from, g.vLo - g.dv), cB = std::min(to, g.vHi - g.dv);
        if (cB <= cA) continue;
        const Count* __restrict after = p.counts + g.ub * V + g.dv;
        const Count* __restrict before = p.counts + g.ua * V + g.dv;
        Count* __restrict sum = packed.data() - lo;
        for (int c = cA; c < cB; ++c) sum[c] += after[c] - before[c];
        // The lengths change only where a piece starts or stops adding to the lines.
        lengths[cA - lo] += g.ub - g.ua;
        if (cB < to) lengths[cB - lo] -= g.ub - g.ua;
      }
      for (int c = from + 1; c < to; ++c) lengths[c - lo] += lengths[c - 1 - lo];
    };
    // Every line's counts, as lineStats has them (without the brightness).
    auto summed = [&](int c) { return unpack(packed[c - lo], lengths[c - lo]); };
    // The twelve-point test of every line of the slope at once, probe by probe: how many probes
    // fall on the page, and how many of them on paper and on black.
    const std::size_t lines = std::size_t(hi - lo);
    std::vector<std::uint8_t> rejected(lines), onPage(lines), onLight(lines), onDark(lines);
    auto probeAll = [&](const Sweep& sweep) {
      std::fill(onPage.begin(), onPage.end(), 0);
      std::fill(onLight.begin(), onLight.end(), 0);
      std::fill(onDark.begin(), onDark.end(), 0);
      const std::uint8_t paper = std::uint8_t(p.paper);
      for (auto [u, dv] : sweep.probes) {
        const int cA = std::max(lo, -dv), cB = std::min(hi, p.V - dv);
        if (cB <= cA) continue;
        const std::uint8_t* __restrict column = p.lumByColumn + std::size_t(u) * p.V + dv;
        std::uint8_t* __restrict n = onPage.data() - lo;
        std::uint8_t* __restrict light = onLight.data() - lo;
        std::uint8_t* __restrict dark = onDark.data() - lo;
        for (int c = cA; c < cB; ++c) {
          const std::uint8_t l = column[c];
          n[c] += 1;
          light[c] += l >= paper;
          dark[c] += l < DARK;
        }
      }
      // In bytes, sixteen lines an instruction: at most twelve probes, so 12 * best fits.
      const std::uint8_t* __restrict pn = onPage.data();
      const std::uint8_t* __restrict pl = onLight.data();
      const std::uint8_t* __restrict pd = onDark.data();
      std::uint8_t* __restrict drop = rejected.data();
      for (std::size_t i = 0; i < lines; ++i) {
        const std::uint8_t n = pn[i], light = pl[i], dark = pd[i];
        const std::uint8_t other = std::uint8_t(n - light - dark);
        std::uint8_t best = light > dark ? light : dark;
        best = best > other ? best : other;
        drop[i] = std::uint8_t(n < 6) | std::uint8_t(std::uint8_t(best * 12) < std::uint8_t(n * 7));
      }
    };
    bool straightSides = true;
    for (int v = w.v0; v < w.v1 && straightSides; ++v)
      straightSides = bounds.rowLo[v] == w.u0 && bounds.rowHi[v] == w.u1;
    // Between straight sides every line is summed anyway: each line's kind as gutterKind has
    // it (its shares as whole-number comparisons), then the every-other-line rule on those.
    std::vector<Kind> summedKinds(lines);
    // Lines outside [sumFrom, sumTo) are known to be rejected and were not summed.
    auto classifySummed = [&](bool straight, int from, int to, int sumFrom, int sumTo) {
      const Count* __restrict counts = packed.data() - lo;
      const int* __restrict length = lengths.data() - lo;
      const std::uint8_t* __restrict drop = rejected.data() - lo;
      Kind* __restrict full = summedKinds.data() - lo;
      Kind* __restrict kind = kinds.data() - lo;
      std::fill(full + from, full + sumFrom, NO_KIND);
      std::fill(full + sumTo, full + to, NO_KIND);
      for (int c = sumFrom; c < sumTo; ++c) {
        const Stats st = unpack(counts[c], length[c]);
        const int n = st.n;
        Kind k = n < 8                     ? NO_KIND
                 : 25 * st.light >= 18 * n ? LIGHT_KIND
                 : 25 * st.dark >= 18 * n  ? DARK_KIND
                 : 5 * st.toned >= 4 * n   ? MID_KIND
                                           : NO_KIND;
        full[c] = !straight && drop[c] ? NO_KIND : k;
      }
      for (int c = from; c < to; c += 2) kind[c] = full[c];
      for (int c = from + 1; c < to; c += 2)
        kind[c] =
            kind[c - 1] != NO_KIND || (c + 1 < to && kind[c + 1] != NO_KIND) ? full[c] : NO_KIND;
    };
    static_assert(GUTTER_SHARE == 0.72 && MID_GUTTER_SHARE == 0.8, "the shares in whole numbers");
    auto classify = [&](const Sweep& sweep, bool straight, int from, int to) {
      if (!straight) probeAll(sweep);
      if (straightSides) {
        // Only the lines the probes let through can be gutters, and only those and the flanks
        // of their bands, three lines out, are read from the sums.
        int sumFrom = from, sumTo = to;
        if (!straight) {
          const std::uint8_t* drop = rejected.data() - lo;
          int first = from, last = to - 1;
          while (first < to && drop[first]) ++first;
          while (last >= first && drop[last]) --last;
          if (first > last) {
            std::fill(kinds.begin() + (from - lo), kinds.begin() + (to - lo), NO_KIND);
            return;
          }
          sumFrom = std::max(from, first - 4);
          sumTo = std::min(to, last + 5);
        }
        sumAll(sweep, sumFrom, sumTo);
        classifySummed(straight, from, to, sumFrom, sumTo);
        return;
      }
      for (int c = from; c < to; ++c) kinds[c - lo] = NO_KIND;
      auto one = [&](int c) {
        if (!straight && rejected[c - lo]) return;
        stats[c - lo] = lineStats<false>(p, bounds, sweep, c);
        kinds[c - lo] = gutterKind(stats[c - lo]);
      };
      for (int c = from; c < to; c += 2) one(c);
      for (int c = from + 1; c < to; c += 2)
        if (kinds[c - 1 - lo] != NO_KIND || (c + 1 < to && kinds[c + 1 - lo] != NO_KIND)) one(c);
    };
    // The runs of gutter lines in [from, to) that have frames on both sides.
    auto bands = [&](const Sweep& sweep, double s, int from, int to,
                     std::vector<Candidate>& found) {
      for (int a = from; a < to;) {
        Kind kind = kinds[a - lo];
        if (kind == NO_KIND) {
          ++a;
          continue;
        }
        int e = a;
        double share = 0;
        while (e < to && kinds[e - lo] == kind) {
          const Stats st = straightSides ? summed(e) : stats[e - lo];
          share += double(kind == LIGHT_KIND  ? st.light
                          : kind == DARK_KIND ? st.dark
                                              : st.toned) /
                   st.n;
          ++e;
        }
        const int thickness = e - a;
        share /= thickness;
        const double centre = (a + e - 1) * 0.5;
        // The band's mean brightness, only for a band that may count.
        auto bandLevel = [&] {
          double level = 0;
          for (int k = a; k < e; ++k) level += lineStats(p, bounds, sweep, k).mean();
          return level / thickness;
        };
        const bool placed = thickness >= 2 && centre - w.v0 >= minSize && w.v1 - centre >= minSize;
        double level = placed && kind != LIGHT_KIND ? bandLevel() : 0;
        // Gutters are paper or the page's own background: a black or toned band on a page with
        // paper margins is art.
        const bool pageTone =
            kind == LIGHT_KIND || (kind == _pageKind && std::abs(level - _pageLevel) <= TONE_STEP);
        if (pageTone && placed) {
          double before = 0, after = 0;
          // A toned band's frames are told by their brightness, which only lineStats sums.
          auto flank = [&](int c) {
            return straightSides && kind != MID_KIND && c >= lo && c < hi
                       ? summed(c)
                       : lineStats(p, bounds, sweep, c);
          };
          for (int k = 1; k <= 3; ++k) {
            before = std::max(before, frameEvidence(flank(a - k), kind, level));
            after = std::max(after, frameEvidence(flank(e - 1 + k), kind, level));
          }
          const double frames = std::min(before, after);
          if (frames >= FRAME_SHARE) {
            if (kind == LIGHT_KIND) level = bandLevel();
            found.push_back(
                {horizontal, centre, s, uc, kind, level, share + std::min(frames, 1.0)});
          }
        }
        a = e;
      }
    };
    auto slope = [](double degrees) { return std::tan(degrees * M_PI / 180); };
    for (int i = first; i <= 2 * TILT_STEPS; i += every) {
      const int step = i - TILT_STEPS;
      const double s = slope(step * MAX_TILT_DEGREES / TILT_STEPS);
      const Sweep sweep(w, s, uc, bounds, p.V);
      classify(sweep, step == 0, lo, hi);
      bands(sweep, s, lo, hi, perStep[i]);
    }
  };
  // With the helper free, the slopes are shared out between two cores.
  both([&] { sweepSlopes(1, 2); }, [&] { sweepSlopes(0, 2); });
  for (const auto& found : perStep) out.insert(out.end(), found.begin(), found.end());
}

// Whether a straight stroke through an ink point of the band's middle line runs on for the
// reach on both sides: the side of a panel, which a gutter never crosses.
template <class Count>
bool Detector<Count>::crossesFrame(const Plane& p, const View& w, const Candidate& cand) const {
  if (cand.kind == DARK_KIND) return false;
  const double minSize = cand.horizontal ? MIN_ROW * _H : MIN_COLUMN * _W;
  const int reach = std::max(4, int(CROSSING_REACH * minSize));
  const int inkBelow = cand.kind == LIGHT_KIND ? _paper : int(cand.level) - TONE_STEP;
  const bool toned = cand.kind == MID_KIND;
  auto dark = [&](int u, int v) { return (toned ? p.S(u, v) : p.L(u, v)) < inkBelow; };
  // On the straight line, give or take the half pixel of its rasterising.
  auto ink = [&](double u, int v) {
    if (v < 0 || v >= p.V) return false;
    const int lo = int(std::floor(u)), hi = int(std::ceil(u));
    for (int uu = std::max(0, lo); uu <= std::min(p.U - 1, hi); ++uu)
      if (dark(uu, v)) return true;
    return false;
  };
  static const double drifts[] = {-0.16, -0.12, -0.08, -0.04, 0, 0.04, 0.08, 0.12, 0.16};
  for (int u = w.u0; u < w.u1; ++u) {
    const int v = int(std::lround(cand.c + cand.s * (u - cand.uc)));
    if (v < 0 || v >= p.V || v < w.vLo.at(u) || v >= w.vHi.at(u)) continue;
    if (u < w.uLo.at(v) || u >= w.uHi.at(v)) continue;
    if (!dark(u, v)) continue;
    // A frame runs on past the reach on both sides and is long in all; the arc of a balloon
    // across the gutter is straight only for a short way.
    // It is also a line, not a patch of tone or hatching: beside it, on one side at least (the
    // gutter's), there is no ink.
    const int longest = 2 * reach;
    auto clear = [&](double uu, int vv) {
      const int iu = int(std::lround(uu));
      return iu < 0 || iu >= p.U || !dark(iu, vv);
    };
    for (double q : drifts) {
      int up = 0, down = 0;
      int clearUp[2] = {}, clearDown[2] = {};  // beside the stroke: before it, after it
      while (up < longest && ink(u - q * (up + 1), v - (up + 1))) {
        ++up;
        clearUp[0] += clear(u - q * up - FRAME_SIDE, v - up);
        clearUp[1] += clear(u - q * up + FRAME_SIDE, v - up);
      }
      if (up < reach) continue;
      while (down < longest && ink(u + q * (down + 1), v + (down + 1))) {
        ++down;
        clearDown[0] += clear(u + q * down - FRAME_SIDE, v + down);
        clearDown[1] += clear(u + q * down + FRAME_SIDE, v + down);
      }
      auto clearSide = [&](int side) {
        return clearUp[side] >= CLEAR_SIDE * up && clearDown[side] >= CLEAR_SIDE * down;
      };
      if (down >= reach && up + down >= CROSSING_LENGTH * reach && (clearSide(0) || clearSide(1)))
        return true;
    }
  }
  return false;
}

template <class Count>
void Detector<Count>::split(const Region& r, const Box& b, int depth,
                            std::vector<Box>& leaves) const {
  if (b.empty()) return;
  if (depth < MAX_DEPTH && int(leaves.size()) < MAX_LEAVES) {
    for (bool horizontal : {true, false}) {
      std::vector<Candidate> cands;
      findCandidates(r, b, horizontal, cands);
      std::stable_sort(cands.begin(), cands.end(),
                       [](const Candidate& x, const Candidate& y) { return x.score > y.score; });
      const Plane& p = horizontal ? _rows : _cols;
      const View w = view(r, b, horizontal);
      for (const Candidate& cand : cands) {
        if (crossesFrame(p, w, cand)) continue;
        const Line cut{cand.c - cand.s * cand.uc, cand.s};
        Region first = r, second = r;  // top and bottom, or left and right
        first.bgKind = second.bgKind = cand.kind;
        first.bgLevel = second.bgLevel = int(cand.level);
        first.bound = second.bound = b;
        const double lo = cut.at(horizontal ? b.x0 : b.y0), hi = cut.at(horizontal ? b.x1 : b.y1);
        if (horizontal) {
          first.bottom = cut;
          second.top = cut;
          first.bound.y1 = std::min(b.y1, int(std::ceil(std::max(lo, hi))) + 1);
          second.bound.y0 = std::max(b.y0, int(std::floor(std::min(lo, hi))));
        } else {
          first.right = cut;
          second.left = cut;
          first.bound.x1 = std::min(b.x1, int(std::ceil(std::max(lo, hi))) + 1);
          second.bound.x0 = std::max(b.x0, int(std::floor(std::min(lo, hi))));
        }
        const Box fb = trim(first), sb = trim(second);
        const double minSize = horizontal ? MIN_ROW * _H : MIN_COLUMN * _W;
        auto thick = [&](const Box& x) {
          return !x.empty() && (horizontal ? x.y1 - x.y0 : x.x1 - x.x0) >= minSize * 0.6;
        };
        if (!thick(fb) || !thick(sb)) continue;
        // Top before bottom; right before left. The two halves are searched at once when the
        // helper is free.
        const Region& earlier = horizontal ? first : second;
        const Region& later = horizontal ? second : first;
        const Box& earlierBox = horizontal ? fb : sb;
        const Box& laterBox = horizontal ? sb : fb;
        std::vector<Box> laterLeaves;
        both([&] { split(later, laterBox, depth + 1, laterLeaves); },
             [&] { split(earlier, earlierBox, depth + 1, leaves); });
        leaves.insert(leaves.end(), laterLeaves.begin(), laterLeaves.end());
        return;
      }
    }
  }
  // A speck (a page number, a stray mark) is no panel.
  if ((b.x1 - b.x0) * (b.y1 - b.y0) < 0.004 * _W * _H) return;
  leaves.push_back(b);
}

template <class Count>
KomaResult Detector<Count>::run() {
  Region page;
  page.top = {0, 0};
  page.bottom = {double(_H), 0};
  page.left = {0, 0};
  page.right = {double(_W), 0};
  page.bound = {0, 0, _W, _H};
  // The page's own background: the tone of its outermost pixels.
  int counts[3] = {};
  long sum = 0;
  int n = 0;
  auto edge = [&](int x, int y) {
    ++counts[_rows.kind(x, y)];
    sum += _rows.L(x, y);
    ++n;
  };
  for (int x = 0; x < _W; ++x) {
    edge(x, 0);
    edge(x, _H - 1);
  }
  for (int y = 0; y < _H; ++y) {
    edge(0, y);
    edge(_W - 1, y);
  }
  page.bgKind = counts[DARK_KIND] > n * 0.6  ? DARK_KIND
                : counts[MID_KIND] > n * 0.6 ? MID_KIND
                                             : LIGHT_KIND;
  page.bgLevel = int(sum / std::max(1, n));
  // A scan often has a strip of paper around a black or toned page: then the page's tone is
  // the one a few pixels inside what is not paper.
  if (page.bgKind == LIGHT_KIND) {
    const Box b = trim(page);
    int dark = 0, toned = 0, ring = 0;
    long level = 0;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) {
        const int depth = std::min({x - b.x0, b.x1 - 1 - x, y - b.y0, b.y1 - 1 - y});
        if (depth < RING_FROM || depth >= RING_TO) {
          if (depth >= RING_TO && x < b.x1 - RING_TO) x = b.x1 - RING_TO - 1;
          continue;
        }
        dark += _rows.kind(x, y) == DARK_KIND;
        toned += _rows.S(x, y) >= DARK && _rows.S(x, y) < _paper;
        level += _rows.L(x, y);
        ++ring;
      }
    const bool black = ring > 0 && dark > RING_SHARE * ring;
    if (black || (ring > 0 && toned > RING_SHARE * ring)) {
      page.bgKind = black ? DARK_KIND : MID_KIND;
      page.bgLevel = int(level / ring);
      // The paper strip is no part of any panel.
      page.bound = {b.x0 + 2, b.y0 + 2, b.x1 - 2, b.y1 - 2};
      page.top = {double(page.bound.y0), 0};
      page.bottom = {double(page.bound.y1), 0};
      page.left = {double(page.bound.x0), 0};
      page.right = {double(page.bound.x1), 0};
    }
  }
  _pageKind = page.bgKind;
  _pageLevel = page.bgLevel;
  split(page, trim(page), 0, _leaves);
  return measure();
}

template <class Count>
KomaResult Detector<Count>::measure() {
  KomaResult result;
  Box content{_W, _H, 0, 0};
  for (const Box& b : _leaves) {
    content.x0 = std::min(content.x0, b.x0);
    content.y0 = std::min(content.y0, b.y0);
    content.x1 = std::max(content.x1, b.x1);
    content.y1 = std::max(content.y1, b.y1);
  }
  if (_leaves.empty()) {
    content = {0, 0, _W, _H};
    _leaves.push_back(content);
  }
  // The exact detector's black-and-white value summed over each panel: 0, 0xAA or 255 a pixel.
  // Every other panel on the helper.
  std::vector<long> whites(_leaves.size());
  auto sumWhite = [this, &whites](std::size_t first) {
    for (std::size_t i = first; i < _leaves.size(); i += 2) {
      const Box& b = _leaves[i];
      long white = 0;
      for (int y = b.y0; y < b.y1; ++y) {
        const std::uint32_t* __restrict px = _page.row(y);
        const int x0 = b.x0, x1 = b.x1;
        int above = 0, at = 0;
        for (int x = x0; x < x1; ++x) {
          const std::uint32_t p = px[x] | 0xFF000000u;
          above += int(p > 0xFFAAAAAAu);
          at += int(p == 0xFFAAAAAAu);
        }
        white += 255L * above + 0xAAL * at;
      }
      whites[i] = white;
    }
  };
  both([&] { sumWhite(1); }, [&] { sumWhite(0); });
  const double W = content.x1 - content.x0, H = content.y1 - content.y0;
  KomaLinkedList list;
  for (std::size_t i = 0; i < _leaves.size(); ++i) {
    const Box& b = _leaves[i];
    Rectangle rect{double(b.x0 - content.x0), double(b.y0 - content.y0), double(b.x1 - b.x0),
                   double(b.y1 - b.y0)};
    KomaDataPtr koma = KomaData::create(rect);
    koma->areaRatio = rect.width * rect.height / (W * H);
    koma->aspectRatio = rect.width / rect.height;
    koma->centroid = Point{(rect.x + rect.width / 2) / W, (rect.y + rect.height / 2) / H};
    koma->greyLevel = double(whites[i]) / (rect.width * rect.height) / 255;
    koma->flags = rect.width == W ? 2 : 0;
    list.push(koma);
  }
  result.komaSeqLength = int(_leaves.size());
  if (list.first == list.last) {
    KomaData& only = *list.first;
    only.flags = 1;
    if (only.greyLevel > 0.95 || only.greyLevel < 0.05) only.flags = 3;
    if (only.greyLevel > 0.99 || only.greyLevel < 0.01) only.flags = 4;
  }
  list = Koma::adjustSingleKoma(Koma::evaluate4Koma(list, W, H), _options);
  for (auto it = list.iterator(); it->hasNext();) {
    KomaDataPtr koma = it->next();
    koma->rect.x += content.x0;
    koma->rect.y += content.y0;
    result.komaSeqArr.push_back(koma->rect);
  }
  result.komaDataArr = std::move(list);
  result.contentBox = {double(content.x0), double(content.y0), W, H};
  return result;
}

}  // namespace

KomaResult KomaRefined::analyze(const BitmapData& page, const KomaOptions& options) {
  if (std::max(page.width(), page.height()) < 1 << Packing<std::uint32_t>::BITS)
    return Detector<std::uint32_t>(page, options).run();
  return Detector<std::uint64_t>(page, options).run();
}

}  // namespace paxu
