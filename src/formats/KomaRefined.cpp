// How the refined detector reads a page.
//
// It starts from the exact detector's panels, joins those it cut apart through a picture, and
// cuts each one again where it still holds several. The exact detector finds rows and columns
// from projection profiles and reads clean grids well, but it leaves side-by-side panels merged
// whenever a profile is blurred by art or a balloon, and a strong straight edge in the art can
// give it a cut. Two of its neighbouring panels whose boundary has, within a few pixels, no line
// of open paper (below) and no line mostly of open paper and black together (a frame, two frames
// meeting, a frame running on into a gutter) are one panel, unless that panel would cover a
// third: a dark stroke across part of a picture no longer keeps the exact detector's cut there.
// Such a joined panel held two of the exact detector's, so the second look cuts it along a
// gutter that is only half open paper too (a balloon over it), where it would otherwise
// want four fifths.
// A second look inside each panel then finds the gutters the profiles missed.
// That look works on open paper: the light pixels (no darker than the page's paper level, a high
// percentile of its brightness, less a margin for yellowed scans) reached from the page's edge
// without crossing a mark. A gutter is open paper; the
// white inside a frame is not, however white, so a line through a panel's sky or a caption box
// does not read as a gutter. Inside a box, every line across it (straight, or tilted by up to
// one pixel in twenty and fourteen in all, about three degrees, for a scan that is not square
// or a gutter drawn slanted) is scored by the share of it that
// is open paper; a run of lines above 78 % is a gutter (a balloon or a strand of art may cross
// the rest), cut through its cleanest line when both sides keep a panel of fair size. A cut
// across the rows is taken before one across the columns unless the latter is clearly
// cleaner, so a tall panel beside stacked ones is cut off first and read first. A band whose
// two sides show the same textured picture (a highlight or horizon across a bleeding panel) is
// a strip inside one panel, not a gutter. The halves
// are cut again in reading order (top before bottom, right before left), each trimmed to its
// marks; pieces smaller than a panel can be (a page number, a sliver of a bleed) are dropped,
// and a panel of the exact detector that no cut divides stays as that detector found it.
// Line sums are differences of per-row and per-column prefix counts of open paper, so a line
// costs one step per row or column it crosses. Pages read left to right are detected mirrored.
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

#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "formats/KomaDirection.h"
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

namespace {

KomaResult detectBuild(const BitmapData& page, const KomaOptions& options, bool baseline) {
#if defined(PAXU_REFINED_WIDE)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide && !baseline) return refined_wide::detect(page, options);
#else
  (void)baseline;
#endif
  return refined_base::detect(page, options);
}

// The detector orders panels right to left; a page read the other way is detected mirrored.
KomaResult detectInOrder(const BitmapData& page, const KomaOptions& options, bool baseline) {
  if (!options.leftToRight) return detectBuild(page, options, baseline);
  const BitmapDataPtr mirrored = mirroredPage(page);
  KomaResult result = detectBuild(*mirrored, options, baseline);
  mirrorResult(result, page.width());
  return result;
}

}  // namespace

KomaResult KomaRefined::analyze(const BitmapData& page, const KomaOptions& options) {
  return detectInOrder(page, options, false);
}

KomaResult KomaRefined::analyzeBaseline(const BitmapData& page, const KomaOptions& options) {
  return detectInOrder(page, options, true);
}

}  // namespace paxu
