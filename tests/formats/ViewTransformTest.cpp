// The page laid into the view: fit modes, zoom about a point, panning and the smart scroll.
#include <gtest/gtest.h>

#include <vector>

#include "formats/ViewTransform.h"

namespace paxu {
namespace {

using VT = ViewTransform;

struct FitCase {
  const char* what;
  FitMode mode;
  double w, h;   // the page
  double scale;  // view pixels per page pixel
  double x, y;   // where the page's corner lies in the first view
};

// A 1080 x 1500 view (the page view manager's worked examples), read right to left.
TEST(ViewTransform, FitModesPlaceThePage) {
  const double tW = 1080, tH = 1500;
  const std::vector<FitCase> cases = {
      // The whole-page fit gives the page view's own values.
      {"whole, taller page", FitMode::Whole, 1200, 1700, 1500.0 / 1700,
       (1080 - 1200 * 1500.0 / 1700) / 2, 0},
      {"whole, wider page", FitMode::Whole, 1600, 1200, 0.675, 0, 345},
      {"whole, same aspect takes the width rule", FitMode::Whole, 720, 1000, 1.5, 0, 0},
      {"whole, small page enlarged", FitMode::Whole, 100, 100, 10.8, 0, 210},
      // Fit width: a tall page runs past the bottom and starts at its top.
      {"width, tall strip", FitMode::Width, 800, 4000, 1.35, 0, 0},
      {"width, wide page centred", FitMode::Width, 1600, 1200, 0.675, 0, 345},
      // Fit height: a wide page runs past the sides and starts at its right (right to left).
      {"height, wide spread", FitMode::Height, 3000, 1500, 1, 1080 - 3000, 0},
      {"height, tall page centred", FitMode::Height, 1200, 1700, 1500.0 / 1700,
       (1080 - 1200 * 1500.0 / 1700) / 2, 0},
      // Original size: one page pixel to a view pixel.
      {"original, small page centred", FitMode::Original, 500, 600, 1, 290, 450},
      {"original, large page at its top right", FitMode::Original, 2000, 3000, 1, 1080 - 2000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double s = VT::fitScale(c.mode, c.w, c.h, tW, tH);
    EXPECT_DOUBLE_EQ(s, c.scale);
    const VT::Placement p = VT::start(c.w, c.h, tW, tH, s, false, false);
    EXPECT_NEAR(p.x, c.x, 1e-9);
    EXPECT_NEAR(p.y, c.y, 1e-9);
    EXPECT_NEAR(p.width, c.w * c.scale, 1e-9);
  }
}

TEST(ViewTransform, FitModeNamesRoundTrip) {
  for (FitMode m : {FitMode::Whole, FitMode::Width, FitMode::Height, FitMode::Original})
    EXPECT_EQ(VT::fitModeNamed(VT::name(m)), m);
  EXPECT_FALSE(VT::fitModeNamed("fit"));
  EXPECT_FALSE(VT::fitModeNamed(""));
}

// The page pixel under the pointer before a zoom is under it after, unless an edge would
// otherwise show a gap.
TEST(ViewTransform, ZoomKeepsThePointUnderThePointer) {
  const double tW = 1920, tH = 1080, w = 1000, h = 1500;
  const double fit = VT::fitScale(FitMode::Whole, w, h, tW, tH);  // 0.72, centred
  const VT::Placement whole = VT::start(w, h, tW, tH, fit, false, false);
  struct Case {
    const char* what;
    double px, py, zoom;
  };
  for (const Case& c : {Case{"centre", 960, 540, 2}, Case{"off centre", 1100, 300, 4},
                        Case{"far in", 800, 700, 5}}) {
    SCOPED_TRACE(c.what);
    const double u = (c.px - whole.x) / whole.scale, v = (c.py - whole.y) / whole.scale;
    const VT::Placement z = VT::zoomAbout(whole, w, h, tW, tH, fit * c.zoom, c.px, c.py);
    EXPECT_NEAR(z.x + u * z.scale, c.px, 1e-6);
    EXPECT_NEAR(z.y + v * z.scale, c.py, 1e-6);
    // And back: the same pixel again, at the fit's own place.
    const VT::Placement back = VT::zoomAbout(z, w, h, tW, tH, fit, c.px, c.py);
    EXPECT_NEAR(back.x, whole.x, 1e-6);
    EXPECT_NEAR(back.y, whole.y, 1e-6);
  }
  // Zoomed about a point beside the page, the view is clamped: no black band opens at its side.
  const VT::Placement side = VT::zoomAbout(whole, w, h, tW, tH, fit * 4, 100, 540);
  EXPECT_EQ(side.x, 0);
  EXPECT_NEAR(side.y, 540 - 540 * 4, 1e-9);
  // Zoomed out below the fit, the page is centred wherever the pointer was.
  const VT::Placement small = VT::zoomAbout(whole, w, h, tW, tH, fit / 2, 100, 100);
  EXPECT_NEAR(small.x, (tW - w * fit / 2) / 2, 1e-9);
  EXPECT_NEAR(small.y, (tH - h * fit / 2) / 2, 1e-9);
}

TEST(ViewTransform, PanStopsAtThePageEdges) {
  const double tW = 1000, tH = 1000, w = 2000, h = 3000;
  const VT::Placement p = VT::place(w, h, tW, tH, 1, -500, -500);
  EXPECT_EQ(VT::panBy(p, w, h, tW, tH, 100, -50), (VT::Placement{1, -400, -550, 2000, 3000}));
  EXPECT_EQ(VT::panBy(p, w, h, tW, tH, 900, 900).x, 0);
  EXPECT_EQ(VT::panBy(p, w, h, tW, tH, -9000, -9000).y, -2000);
  EXPECT_EQ(VT::panBy(p, w, h, tW, tH, -9000, 0).x, -1000);
  // An axis that fits does not pan.
  const VT::Placement narrow = VT::place(500, h, tW, tH, 1, 0, 0);
  EXPECT_EQ(VT::panBy(narrow, 500, h, tW, tH, 300, 0).x, 250);
}

// Steps forward through a page until the turn, and the places they stop at.
std::vector<Point> readThrough(VT::Placement p, double w, double h, double tW, double tH,
                               bool forward, bool ltr) {
  std::vector<Point> stops{{p.x, p.y}};
  while (auto next = VT::scrollStep(p, w, h, tW, tH, forward, ltr, 0.9)) {
    p = *next;
    stops.push_back({p.x, p.y});
    if (stops.size() > 50) break;
  }
  return stops;
}

TEST(ViewTransform, SmartScrollReadsDownThenTurns) {
  // Fit width of an 800 x 2000 page in a 800 x 1000 view: two steps to the bottom, then turn.
  const double tW = 800, tH = 1000, w = 800, h = 2000;
  const VT::Placement first = VT::start(w, h, tW, tH, 1, false, false);
  auto stops = readThrough(first, w, h, tW, tH, true, false);
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[1].y, -900);
  EXPECT_EQ(stops[2].y, -1000);  // the last step stops at the page's end
  // Back from the end of the page, to its top, then turn.
  const VT::Placement last = VT::start(w, h, tW, tH, 1, false, true);
  EXPECT_EQ(last.y, -1000);
  stops = readThrough(last, w, h, tW, tH, false, false);
  ASSERT_EQ(stops.size(), 3u);
  EXPECT_EQ(stops[2].y, 0);
  // A page that fits turns at once, either way.
  const VT::Placement fits = VT::start(600, 900, tW, tH, 1, false, false);
  EXPECT_FALSE(VT::scrollStep(fits, 600, 900, tW, tH, true, false, 0.9));
  EXPECT_FALSE(VT::scrollStep(fits, 600, 900, tW, tH, false, false, 0.9));
}

TEST(ViewTransform, SmartScrollCrossesColumnsInTheReadingDirection) {
  // A page twice as wide and tall as the view: down the first column, then across.
  const double tW = 1000, tH = 1000, w = 1500, h = 1500;
  for (bool ltr : {false, true}) {
    SCOPED_TRACE(ltr ? "left to right" : "right to left");
    const VT::Placement first = VT::start(w, h, tW, tH, 1, ltr, false);
    EXPECT_EQ(first.x, ltr ? 0 : -500);
    auto stops = readThrough(first, w, h, tW, tH, true, ltr);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[1].y, -500);            // down
    EXPECT_EQ(stops[2].x, ltr ? -500 : 0);  // across, from the top
    EXPECT_EQ(stops[2].y, 0);
    EXPECT_EQ(stops[3].y, -500);  // down the second column, then the turn
    // Backwards from the last view retraces the same places.
    const VT::Placement last = VT::start(w, h, tW, tH, 1, ltr, true);
    EXPECT_EQ(last.x, stops[3].x);
    EXPECT_EQ(last.y, stops[3].y);
    auto back = readThrough(last, w, h, tW, tH, false, ltr);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[2].x, first.x);
    EXPECT_EQ(back[2].y, -500);
    EXPECT_EQ(back[3].x, first.x);
    EXPECT_EQ(back[3].y, 0);
  }
}

}  // namespace
}  // namespace paxu
