// The refined detector's records follow the exact detector's rules: flags, measures relative to
// the content box, the four-panel and partial-view adjustments, rectangles in page pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "formats/AnalysisImage.h"
#include "formats/BitmapData.h"
#include "formats/Koma.h"
#include "formats/KomaRefined.h"

namespace paxu {
namespace {

constexpr std::uint32_t INK = 0xFF000000;
constexpr int W = 282, H = 400;

void frame(BitmapData& bm, const Rectangle& r, int border = 2) {
  bm.fillRect({r.x, r.y, r.width, double(border)}, INK);
  bm.fillRect({r.x, r.bottom() - border, r.width, double(border)}, INK);
  bm.fillRect({r.x, r.y, double(border), r.height}, INK);
  bm.fillRect({r.right() - border, r.y, double(border), r.height}, INK);
}

// Some ink inside a panel, so that it is not blank.
void art(BitmapData& bm, const Rectangle& r) {
  for (double y = r.y + r.height * 0.3; y < r.y + r.height * 0.7; y += 6)
    bm.fillRect({r.x + r.width * 0.3, y, r.width * 0.4, 2}, INK);
}

BitmapDataPtr page(const std::vector<Rectangle>& panels) {
  auto bm = std::make_shared<BitmapData>(W, H, false, 0xFFFFFFFF);
  for (const Rectangle& r : panels) {
    frame(*bm, r);
    art(*bm, r);
  }
  return bm;
}

std::vector<KomaDataPtr> records(const KomaResult& r) {
  std::vector<KomaDataPtr> out;
  for (auto it = r.komaDataArr.iterator(); it->hasNext();) out.push_back(it->next());
  return out;
}

TEST(KomaRefined, ABlankPageIsOneUniformPanel) {
  BitmapData blank(W, H, false, 0xFFFFFFFF);
  KomaResult r = KomaRefined::analyze(blank, {});
  auto all = records(r);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]->flags, 4);
  EXPECT_EQ(all[0]->rect, (Rectangle{0, 0, W, H}));
  EXPECT_EQ(r.komaSeqLength, 1);
}

TEST(KomaRefined, RowsRightToLeftWithMeasuresOnTheContentBox) {
  // A wide panel of aspect 1.5 over two side by side.
  const Rectangle top{20, 20, 240, 160}, right{145, 196, 115, 180}, left{20, 196, 115, 180};
  KomaResult r = KomaRefined::analyze(*page({top, right, left}), {});
  auto all = records(r);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(r.contentBox, (Rectangle{20, 20, 240, 356}));
  EXPECT_EQ(all[0]->rect, top);
  EXPECT_EQ(all[1]->rect, right);
  EXPECT_EQ(all[2]->rect, left);
  EXPECT_EQ(all[0]->flags, 2);  // as wide as the content box; aspect 1.5 stays whole
  EXPECT_EQ(all[1]->flags, 0);
  EXPECT_DOUBLE_EQ(all[1]->centroid->x, (125 + 57.5) / 240);
  EXPECT_DOUBLE_EQ(all[1]->areaRatio, 115.0 * 180 / (240 * 356));
  EXPECT_DOUBLE_EQ(all[1]->aspectRatio, 115.0 / 180);
  EXPECT_GT(all[1]->greyLevel, 0.5);
  EXPECT_LT(all[1]->greyLevel, 1);
  EXPECT_TRUE(all[1]->relativePos.empty());
}

TEST(KomaRefined, TheFourPanelAndPartialViewRulesApplyAfterIt) {
  // Two columns of four: the synthetic grid, right column first.
  std::vector<Rectangle> strips;
  for (double x : {146.0, 16.0})
    for (int i = 0; i < 4; ++i) strips.push_back({x, 16 + i * 92.0, 120, 84});
  auto grid = records(KomaRefined::analyze(*page(strips), {}));
  ASSERT_EQ(grid.size(), 8u);
  for (const auto& cell : grid) EXPECT_EQ(cell->flags, 8);
  EXPECT_GT(grid[0]->rect.x, grid[4]->rect.x);

  // A full-width panel of aspect 2 on a large portrait screen: its right then left 3/5.
  const Rectangle wide{16, 16, 250, 125}, below{16, 160, 250, 224};
  auto views = records(KomaRefined::analyze(*page({wide, below}), {}));
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0]->flags, 21);
  EXPECT_EQ(views[1]->flags, 22);
  EXPECT_DOUBLE_EQ(views[0]->rect.x, 16 + 250.0 / 5 * 2);

  // The only panel on a small portrait screen: overview, then four views.
  KomaOptions small;
  small.screenSize = 4;
  auto single = records(KomaRefined::analyze(*page({{30, 30, 200, 340}}), small));
  ASSERT_EQ(single.size(), 5u);
  EXPECT_EQ(single[0]->flags, 10);
  EXPECT_EQ(single[0]->rect, (Rectangle{30, 30, 200, 340}));
}

// The pixel counts are packed narrower for pages under 1024 pixels either way: a page at either
// side of that width, full of paper rows as long as the page, comes out the same.
TEST(KomaRefined, WidePagesAsNarrowOnes) {
  for (int width : {282, 1023, 1024, 1400}) {
    SCOPED_TRACE(width);
    auto x = [width](double at) { return std::round(at * width / 282); };
    auto bm = std::make_shared<BitmapData>(width, H, false, 0xFFFFFFFF);
    const Rectangle panels[] = {{x(20), 20, x(260) - x(20), 160},
                                {x(145), 196, x(260) - x(145), 180},
                                {x(20), 196, x(135) - x(20), 180}};
    for (const Rectangle& r : panels) {
      frame(*bm, r);
      art(*bm, r);
    }
    KomaResult r = KomaRefined::analyze(*bm, {});
    // The wide panel first (whole, or in views when it is wide enough), then the two below.
    ASSERT_GE(r.komaSeqArr.size(), 3u);
    const std::size_t n = r.komaSeqArr.size();
    EXPECT_EQ(r.komaSeqArr[n - 2], panels[1]);
    EXPECT_EQ(r.komaSeqArr[n - 1], panels[2]);
    EXPECT_EQ(r.contentBox, (Rectangle{x(20), 20, x(260) - x(20), 356}));
  }
}

// A black page inside a strip of paper, as a scan shows it: the gutters are the black.
TEST(KomaRefined, BlackGuttersInsideAPaperBorder) {
  BitmapData bm(W, H, false, 0xFFFFFFFF);
  bm.fillRect({6, 6, W - 12.0, H - 12.0}, INK);
  const Rectangle panels[] = {{146, 20, 118, 175},
                              {20, 20, 118, 175},  // top right, top left
                              {146, 205, 118, 175},
                              {20, 205, 118, 175}};
  for (const Rectangle& r : panels) {
    bm.fillRect(r, 0xFFFFFFFF);
    art(bm, r);
  }
  auto all = records(KomaRefined::analyze(bm, {}));
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(all[i]->rect, panels[i]) << i;
}

// The detector is built twice, for the baseline instruction set and for wider vectors; both
// builds find the same panels, records and grey levels, on pages that take every path: paper,
// black and toned gutters, slanted cuts, regions bounded by them, a page wider than 1023 pixels.
TEST(KomaRefined, BothBuildsAgree) {
  std::vector<BitmapDataPtr> pages;
  pages.push_back(page({{20, 20, 240, 160}, {145, 196, 115, 180}, {20, 196, 115, 180}}));
  // Gutters slanted a few degrees: ink everywhere but the bands, with art in the panels.
  for (double tilt : {0.035, -0.07, 0.12}) {
    auto bm = std::make_shared<BitmapData>(W, H, false, 0xFFFFFFFF);
    for (int y = 10; y < H - 10; ++y)
      for (int x = 10; x < W - 10; ++x) {
        const double across = y - 190 - tilt * (x - W / 2.0);
        const double down = x - 140 - tilt * (y - H / 2.0) * (y > 190 ? 1 : -1);
        const bool gutter = std::abs(across) < 5 || std::abs(down) < 4;
        const bool border = std::abs(across) < 7 || std::abs(down) < 6 || x < 12 || y < 12 ||
                            x >= W - 12 || y >= H - 12;
        const bool hatch = (x * 7 + y * 3) % 23 < 4;
        if (!gutter && (border || hatch)) bm->setPixel32(x, y, INK);
      }
    pages.push_back(bm);
  }
  // Toned gutters: a mid grey page with white panels.
  {
    auto bm = std::make_shared<BitmapData>(W, H, false, 0xFF808080);
    for (const Rectangle& r : {Rectangle{146, 20, 118, 175}, Rectangle{20, 20, 118, 175},
                               Rectangle{20, 205, 244, 175}}) {
      bm->fillRect(r, 0xFFFFFFFF);
      frame(*bm, r);
      art(*bm, r);
    }
    pages.push_back(bm);
  }
  {
    auto bm = std::make_shared<BitmapData>(1200, H, false, 0xFFFFFFFF);
    for (const Rectangle& r : {Rectangle{20, 20, 1160, 160}, Rectangle{610, 196, 570, 180},
                               Rectangle{20, 196, 570, 180}}) {
      frame(*bm, r);
      art(*bm, r);
    }
    pages.push_back(bm);
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    const KomaResult wide = KomaRefined::analyze(*pages[i], {});
    const KomaResult base = KomaRefined::analyzeBaseline(*pages[i], {});
    EXPECT_EQ(wide.komaSeqArr, base.komaSeqArr);
    EXPECT_EQ(wide.contentBox, base.contentBox);
    auto a = records(wide), b = records(base);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(a[k]->flags, b[k]->flags);
      EXPECT_EQ(a[k]->greyLevel, b[k]->greyLevel);
    }
  }
  // The slanted pages are cut at all, so the slanted paths ran.
  EXPECT_GT(KomaRefined::analyze(*pages[1], {}).komaSeqArr.size(), 1u);
}

// A speech balloon: white inside an ink outline, drawn over whatever is there.
void balloon(BitmapData& bm, double cx, double cy, double rx, double ry) {
  for (int y = 0; y < bm.height(); ++y)
    for (int x = 0; x < bm.width(); ++x) {
      const double d = std::pow((x - cx) / rx, 2) + std::pow((y - cy) / ry, 2);
      if (d <= 1) bm.setPixel32(x, y, d > 0.8 ? INK : 0xFFFFFFFF);
    }
}

double iou(const Rectangle& a, const Rectangle& b) {
  const Rectangle i = a.intersection(b);
  return i.width * i.height / (a.width * a.height + b.width * b.height - i.width * i.height);
}

// The ways the exact detector fails on real pages, one small page each: the refined detector
// finds every panel, no other box, in reading order; where the exact one fails on the page, the
// test says so, so the page keeps showing the fault it was drawn for.
TEST(KomaRefined, PagesTheExactDetectorMisreads) {
  struct Case {
    const char* what;
    std::function<void(BitmapData&)> draw;
    std::vector<Rectangle> panels;  // in reading order
    bool exactFails;
  };
  const auto framed = [](const std::vector<Rectangle>& panels) {
    return [panels](BitmapData& bm) {
      for (const Rectangle& r : panels) {
        frame(bm, r);
        art(bm, r);
      }
    };
  };
  const std::vector<Rectangle> underBalloon{
      {145, 16, 121, 180}, {16, 16, 121, 180}, {16, 206, 250, 178}};
  const std::vector<Rectangle> rowBalloon{
      {16, 16, 250, 180}, {145, 206, 121, 178}, {16, 206, 121, 178}};
  const std::vector<Rectangle> beside{{16, 16, 250, 180}, {145, 206, 121, 178}};
  const std::vector<Rectangle> bleedRow{{145, 166, 121, 218}, {16, 166, 121, 218}};
  const std::vector<Case> cases{
      {"two panels side by side under a balloon across their gutter",
       [&](BitmapData& bm) {
         framed(underBalloon)(bm);
         balloon(bm, 141, 60, 30, 20);
       },
       underBalloon, true},
      {"a balloon across the gutter between rows",
       [&](BitmapData& bm) {
         framed(rowBalloon)(bm);
         balloon(bm, 200, 201, 30, 20);
       },
       rowBalloon, false},
      {"a frameless figure beside a framed panel",
       [&](BitmapData& bm) {
         framed(beside)(bm);
         bm.fillRect({40, 230, 70, 140}, INK);
       },
       {beside[0], beside[1], {40, 230, 70, 140}},
       true},
      {"hatching at the edge of a panel bleeding off the top: no slivers",
       [&](BitmapData& bm) {
         bm.fillRect({0, 0, double(W), 150}, INK);
         for (int y = 4; y < 20; y += 4) bm.fillRect({0, double(y), double(W), 2}, 0xFFFFFFFF);
         framed(bleedRow)(bm);
       },
       {{0, 0, double(W), 150}, bleedRow[0], bleedRow[1]},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BitmapData bm(W, H, false, 0xFFFFFFFF);
    c.draw(bm);
    const auto score = [&](const KomaResult& r) {
      // Partial views of a wide panel count as that panel.
      std::vector<Rectangle> found;
      for (const KomaDataPtr& k : records(r)) {
        if (k->flags == 22 && !found.empty()) {
          found.back() = found.back().united(k->rect);
          continue;
        }
        if (k->flags != 11 && k->flags != 12) found.push_back(k->rect);
      }
      bool right = found.size() == c.panels.size();
      for (std::size_t i = 0; right && i < found.size(); ++i)
        right = iou(found[i], c.panels[i]) >= 0.5;
      return right;
    };
    EXPECT_TRUE(score(KomaRefined::analyze(bm, {})));
    const BitmapDataPtr bw = bm.clone();
    AnalysisImage::toBlackAndWhite(*bw);
    EXPECT_EQ(score(Koma::analyzeSobel(*bw, *bw, {})), !c.exactFails);
  }
}

TEST(KomaRefined, DetectorNames) {
  EXPECT_TRUE(KomaRefined::isDetectorName("exact"));
  EXPECT_TRUE(KomaRefined::isDetectorName("refined"));
  EXPECT_FALSE(KomaRefined::isDetectorName("Refined"));
  EXPECT_FALSE(KomaRefined::isDetectorName(""));
}

}  // namespace
}  // namespace paxu
