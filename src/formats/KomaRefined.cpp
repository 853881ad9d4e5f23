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

// The same code twice: the counts, sums and classes of whole lines are loops over 32-bit and byte
// lanes, which run twice as wide with AVX2. Integer work and the same rounding of doubles (no
// fused multiply-add is enabled) give the same panels either way.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define PAXU_REFINED_WIDE 1
namespace refined_wide {
#pragma GCC push_options
#pragma GCC target("avx2")
#include "formats/KomaRefinedDetector.inc"
#pragma GCC pop_options
}  // namespace refined_wide
#endif

namespace refined_base {
#include "formats/KomaRefinedDetector.inc"
}  // namespace refined_base

KomaResult KomaRefined::analyze(const BitmapData& page, const KomaOptions& options) {
#if defined(PAXU_REFINED_WIDE)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return refined_wide::detect(page, options);
#endif
  return refined_base::detect(page, options);
}

KomaResult KomaRefined::analyzeBaseline(const BitmapData& page, const KomaOptions& options) {
  return refined_base::detect(page, options);
}

}  // namespace paxu
