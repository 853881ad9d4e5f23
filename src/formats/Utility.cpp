/*
 * Turns a profile into run starts, cuts a length into rectangles at given positions, and finds a
 * page's content box. Cutting goes from boundaries through a length filter to rectangles, with the
 * outermost survivors stretched to the ends. The box comes from four edge scans that sample lines
 * in the middle of the page and walk inward through a narrow band; a side whose scan finds nothing
 * dark keeps the bitmap's own edge.
 */
#include "formats/Utility.h"

#include <algorithm>

#include "formats/PixelSpan.h"

namespace paxu {

using pixelspan::red;
using pixelspan::truncate;

namespace {

// Fractions of the bitmap's size: the middle lines that are scanned, and each side's scan band
// from its near end (next to the edge) to its far end.
constexpr double MIDDLE_START = 0.12;
constexpr double MIDDLE_END = 0.88;
constexpr double BAND_NEAR = 0.01;
constexpr double BAND_FAR = 0.15;
constexpr double BAND_NEAR_END = 0.99;
constexpr double BAND_FAR_END = 0.85;
constexpr int STEP = 4;
// Compared with the red channel alone, and strictly: a red of 200 counts as blank.
constexpr std::uint32_t DARK = 200;
constexpr double PADDING = 0.008;

}  // namespace

// Values {0, 5, 6, 0, 7} with threshold 1 give {1, 4}.
std::vector<int> Utility::findIndex(const std::vector<double>& values, double threshold) {
  std::vector<int> starts;
  bool inRun = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    bool above = values[i] > threshold;
    if (above && !inRun) starts.push_back(int(i));
    inRun = above;
  }
  return starts;
}

std::vector<Rectangle> Utility::setKoma(const std::vector<int>& positions,
                                        std::string_view direction, int size, double th) {
  if (direction != VERT && direction != HORI) return {};
  std::vector<Interval> kept = keptIntervals(boundaries(positions, size), size, th);
  if (kept.empty()) {
    // Nothing was long enough, so the whole length becomes one interval.
    kept.push_back({0, size});
  } else {
    // With size 100, th 0.2 and positions {10, 50}, [0, 10) is dropped and [10, 50) grows to [0,
    // 50). Intervals dropped between kept ones stay as gaps. A single survivor receives both ends
    // and covers everything.
    kept.back().end = size;
    kept.front().start = 0;
  }
  std::vector<Rectangle> rects;
  rects.reserve(kept.size());
  for (const Interval& interval : kept) rects.push_back(toRectangle(interval, direction));
  return rects;
}

// 0 and size are added only where missing, which avoids empty end intervals: {0, 40} with size 100
// gives {0, 40, 100}.
std::vector<int> Utility::boundaries(const std::vector<int>& positions, int size) {
  std::vector<int> bounds;
  bounds.reserve(positions.size() + 2);
  if (positions.empty() || positions.front() != 0) bounds.push_back(0);
  bounds.insert(bounds.end(), positions.begin(), positions.end());
  if (positions.empty() || positions.back() != size) bounds.push_back(size);
  return bounds;
}

std::vector<Utility::Interval> Utility::keptIntervals(const std::vector<int>& bounds, int size,
                                                      double th) {
  std::vector<Interval> kept;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    int a = bounds[i], b = bounds[i + 1];
    // Without the cast, integer division would give 0 for every interval shorter than size.
    if (double(b - a) / size > th) kept.push_back({a, b});
  }
  return kept;
}

Rectangle Utility::toRectangle(const Interval& interval, std::string_view direction) {
  double start = interval.start, length = interval.end - interval.start;
  if (direction == VERT) return {0, start, 0, length};
  // Any direction other than VERT lands here; setKoma has already rejected unknown ones.
  return {start, 0, length, 0};
}

int Utility::innermostLeft(const BitmapData& bitmap) {
  int W = bitmap.width(), H = bitmap.height();
  int found = -1;
  for (int r = truncate(MIDDLE_START * H); r < truncate(MIDDLE_END * H); r += STEP) {
    const std::uint32_t* row = bitmap.row(r);
    // The band skips the outermost 1%, so marks right at the edge are ignored: a width of 1000
    // scans columns 10 to 149.
    for (int c = truncate(BAND_NEAR * W); c < truncate(BAND_FAR * W); ++c) {
      if (red(row[c]) < DARK) {
        found = found < 0 ? c : std::min(found, c);
        // Walking inward, the first hit is this row's nearest to the edge, so the rest of the row
        // cannot improve the minimum.
        break;
      }
    }
  }
  return found;
}

int Utility::innermostTop(const BitmapData& bitmap) {
  int W = bitmap.width(), H = bitmap.height();
  int found = -1;
  for (int c = truncate(MIDDLE_START * W); c < truncate(MIDDLE_END * W); c += STEP) {
    for (int r = truncate(BAND_NEAR * H); r < truncate(BAND_FAR * H); ++r) {
      if (red(bitmap.row(r)[c]) < DARK) {
        found = found < 0 ? r : std::min(found, r);
        break;
      }
    }
  }
  return found;
}

int Utility::outermostRight(const BitmapData& bitmap) {
  int W = bitmap.width(), H = bitmap.height();
  int found = -1;
  for (int r = truncate(MIDDLE_START * H); r < truncate(MIDDLE_END * H); r += STEP) {
    const std::uint32_t* row = bitmap.row(r);
    // Runs from the edge inward, so the first hit is the row's largest column. The -1 start needs
    // no special case under max.
    for (int c = truncate(BAND_NEAR_END * W); c > truncate(BAND_FAR_END * W); --c) {
      if (red(row[c]) < DARK) {
        found = std::max(found, c);
        break;
      }
    }
  }
  return found;
}

int Utility::outermostBottom(const BitmapData& bitmap) {
  int W = bitmap.width(), H = bitmap.height();
  int found = -1;
  for (int c = truncate(MIDDLE_START * W); c < truncate(MIDDLE_END * W); c += STEP) {
    for (int r = truncate(BAND_NEAR_END * H); r > truncate(BAND_FAR_END * H); --r) {
      if (red(bitmap.row(r)[c]) < DARK) {
        found = std::max(found, r);
        break;
      }
    }
  }
  return found;
}

Rectangle Utility::detectOuterBox(const BitmapData& bitmap) {
  int W = bitmap.width(), H = bitmap.height();
  // The margin comes from the height and serves both axes.
  int p = truncate(PADDING * H);
  int left = 0, top = 0;
  if (int c = innermostLeft(bitmap); c >= 0) left = std::max(0, c - p);
  if (int r = innermostTop(bitmap); r >= 0) top = std::max(0, r - p);
  int width = W - left;
  // Measured from the padded left: with W 700, p 8 and dark columns 50 and 650, left is 42 and
  // width 616, ending at 658. The min stops the padding at the bitmap's edge.
  if (int c = outermostRight(bitmap); c >= 0) width = std::min(W - left, c - left + p);
  int height = H - top;
  if (int r = outermostBottom(bitmap); r >= 0) height = std::min(H - top, r - top + p);
  return {double(left), double(top), double(width), double(height)};
}

}  // namespace paxu
