// Both detectors on the development set of real pages, held to the figures they reach: a
// change that loses panels on real pages fails here even when every drawn page still passes. The
// same pages turned by under a degree, as a scan that is not square shows them, hold the refined
// detector to what it reaches there.
#include <gtest/gtest.h>

#include <cstdio>

#include "formats/KomaRefined.h"
#include "support/DevPages.h"

namespace paxu {
namespace {

using devpages::Page;

TEST(DevPanels, EachDetectorKeepsItsPrecisionAndRecallOnRealPages) {
  const QString dir = devpages::folder(PAXU_FIXTURES "/../..");
  if (dir.isEmpty())
    GTEST_SKIP() << "no development set of real pages (set PAXU_PANELS_DEV to its folder, or "
                    "put it in shared/panels-dev beside the repository)";
  const std::vector<Page> pages = devpages::load(dir);
  ASSERT_EQ(pages.size(), 29u) << qPrintable(dir);
  struct Floor {
    const char* detector;
    bool heldOut;
    bool manga;
    double precision, recall;  // at least: what it reaches, less a small margin
    double turn = 0;           // degrees the pages are turned by, as a scan that is not square
  };
  const std::vector<Floor> floors{
      {KomaRefined::REFINED, false, true, 0.85, 0.87},
      {KomaRefined::REFINED, false, false, 0.97, 0.93},
      {KomaRefined::REFINED, true, true, 0.97, 0.90},
      {KomaRefined::REFINED, true, false, 0.86, 0.86},
      {KomaRefined::EXACT, false, true, 0.70, 0.75},
      {KomaRefined::EXACT, false, false, 0.93, 0.85},
      {KomaRefined::EXACT, true, true, 0.90, 0.84},
      {KomaRefined::EXACT, true, false, 0.86, 0.86},
      {KomaRefined::REFINED, false, true, 0.85, 0.60, 0.7},
      {KomaRefined::REFINED, false, false, 0.90, 0.76, 0.7},
      {KomaRefined::REFINED, true, true, 0.85, 0.47, 0.7},
      {KomaRefined::REFINED, true, false, 0.82, 0.60, 0.7},
  };
  const std::vector<Page> turned = devpages::load(dir, 0.7);
  ASSERT_EQ(turned.size(), pages.size());
  for (const Floor& f : floors) {
    const devpages::Score s = devpages::score(
        f.turn ? turned : pages, f.detector,
        [&](const Page& p) { return p.heldOut == f.heldOut && p.leftToRight != f.manga; });
    SCOPED_TRACE(std::string(f.detector) + (f.heldOut ? " held out" : " tuning") +
                 (f.manga ? " manga" : " western") + (f.turn ? " turned" : ""));
    std::printf("%s %s %s%s: precision %.3f recall %.3f pages right %d of %d\n", f.detector,
                f.heldOut ? "held-out" : "tuning", f.manga ? "manga" : "western",
                f.turn ? " turned" : "", s.precision(), s.recall(), s.right, s.pages);
    EXPECT_GE(s.precision(), f.precision);
    EXPECT_GE(s.recall(), f.recall);
  }
}

}  // namespace
}  // namespace paxu
