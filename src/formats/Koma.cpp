/*
 * Splits a page into panels in right-to-left reading order by finding steps in the mean red of its
 * rows and columns. The content box is cut into levels, each level into panels, and panels that
 * run on across a level boundary are joined. Levels hold indices into _panels, so a joined
 * rectangle is changed in one place. The panels are then flattened, measured, and partly replaced
 * by views suited to the screen. Each step reads members that earlier ones filled, so the order in
 * analyzeSobel matters; coordinates are relative to the content box until adjustOffset.
 */
#include "formats/Koma.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "formats/Histogram.h"
#include "formats/MyMath.h"
#include "formats/Utility.h"

namespace paxu {

namespace {

// A row whose mean red exceeds this is blank (a gutter).
constexpr double BLANK_ROW = 254;
// Rows this close to a band's top or bottom, as a share of the band, are never cut.
constexpr double BAND_MARGIN = 0.05;
// Stacked panels whose left edges, or whose boundary and an edge, lie closer than this share
// of the content box count as one.
constexpr double STACK_TOLERANCE = 0.03;

// Where the panel centres of a four-panel-strip page lie, as shares of the content box.
constexpr std::array<Point, 14> REFERENCE_POINTS = {{{0.5, 0.27},
                                                     {0.75, 0.15},
                                                     {0.75, 0.4},
                                                     {0.75, 0.65},
                                                     {0.75, 0.89},
                                                     {0.25, 0.15},
                                                     {0.25, 0.4},
                                                     {0.25, 0.65},
                                                     {0.25, 0.89},
                                                     {0.5, 0.73},
                                                     {0.76, 0.1},
                                                     {0.26, 0.1},
                                                     {0.76, 0.34},
                                                     {0.26, 0.34}}};
// Centred wide panels: one in the upper half, one in the lower half.
constexpr std::size_t UPPER_WIDE_POINT = 0;
// Both wide-point constants are indices into REFERENCE_POINTS and must follow any reordering of
// that table.
constexpr std::size_t LOWER_WIDE_POINT = 9;
// Measured in shares of the box, so on a box of 1000 x 1500 it allows 30 pixels across but 45
// down.
constexpr double REFERENCE_DISTANCE = 0.03;
// Counts pairs of panel and reference point, not distinct panels.
constexpr int MIN_FOUR_KOMA_MATCHES = 5;

// The flags are exclusive codes compared with ==, not bits: 3 means nearly uniform, not 1 and 2
// together.
constexpr int FLAG_SINGLE = 1;
constexpr int FLAG_FULL_WIDTH = 2;
constexpr int FLAG_NEARLY_UNIFORM = 3;
constexpr int FLAG_UNIFORM = 4;
constexpr int FLAG_FOUR_KOMA_CELL = 8;
constexpr int FLAG_OVERVIEW = 10;
constexpr int FLAG_RIGHT_VIEW = 11;
constexpr int FLAG_LEFT_VIEW = 12;
constexpr int FLAG_RIGHT_WIDE_VIEW = 21;
constexpr int FLAG_LEFT_WIDE_VIEW = 22;

bool isNearlyUniform(double greyLevel) { return greyLevel > 0.95 || greyLevel < 0.05; }
// Whatever passes this test passes isNearlyUniform too, so code that uses both must let this one
// win.
bool isUniform(double greyLevel) { return greyLevel > 0.99 || greyLevel < 0.01; }

// Shares of a length are taken as length / parts * n, in this order, everywhere.
double fifths(double length, int n) { return length / 5 * n; }
double sevenths(double length, int n) { return length / 7 * n; }

std::vector<KomaDataPtr> records(const KomaLinkedList& list) {
  std::vector<KomaDataPtr> all;
  for (auto it = list.iterator(); it->hasNext();) all.push_back(it->next());
  return all;
}

}  // namespace

KomaResult Koma::analyzeSobel(const BitmapData& bitmapH, const BitmapData& bitmapV) {
  return analyzeSobel(bitmapH, bitmapV, KomaOptions{});
}

KomaResult Koma::analyzeSobel(const BitmapData& bitmapH, const BitmapData& /*bitmapV*/,
                              const KomaOptions& options) {
  Koma koma(options);
  koma.cropContent(bitmapH);
  koma.setHistogram();
  koma.determineLevel2Step();
  // Levels go in ascending order because each call appends its panels and profiles; entry i of
  // those lists then belongs to level i.
  for (int i = 0; i < int(koma._levels.size()); ++i) koma.setLevel(i);
  koma.evaluateKomaSeq();
  koma.reconstructKomas();
  koma.adjustSequenceFlow();
  koma.measureKomaData();
  koma.adjustLayout();
  koma.adjustSeqArr();
  // Comes last: measuring and view building work in content-box coordinates, where the cropped
  // bitmap starts at 0, 0.
  koma.adjustOffset();
  return koma.outputResults();
}

void Koma::cropContent(const BitmapData& page) {
  _contentBox = Utility::detectOuterBox(page);
  _width = int(_contentBox.width);
  _height = int(_contentBox.height);
  // Needs no clearing, since the loop below overwrites every row in full. The box has to lie
  // within the page, as the copy does not check.
  _cropped = BitmapData::createUninitialized(_width, _height, page.transparent());
  int x0 = int(_contentBox.x), y0 = int(_contentBox.y);
  for (int r = 0; r < _height; ++r)
    std::memcpy(_cropped->row(r), page.row(y0 + r) + x0, std::size_t(_width) * 4);
}

void Koma::setHistogram() {
  auto start = std::chrono::steady_clock::now();
  // One value per row of the cropped bitmap, so an index in this array is also a y in the content
  // box.
  _colorArray1 =
      Histogram::countGray(*_cropped, Histogram::VERT, {0, 0, double(_width), double(_height)});
  _countColorArray1Ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Rows of panels: first the bands between blank rows, then cuts at profile steps inside each.
void Koma::determineLevel2Step() {
  std::vector<Rectangle> bands = bandsBetweenBlankRows();
  // The profile passes through diffWave1 twice, exactly as in isFused, so that threshold_V means
  // the same in both places.
  _diffV = MyMath::diffWave1(MyMath::diffWave1(_colorArray1));
  std::vector<int> edgeRows = Utility::findIndex(_diffV, threshold_V);
  for (const Rectangle& band : bands) cutBand(band, edgeRows);
}

std::vector<Rectangle> Koma::bandsBetweenBlankRows() const {
  return Utility::setKoma(Utility::findIndex(_colorArray1, BLANK_ROW), Utility::VERT, _height,
                          haba_V);
}

void Koma::cutBand(const Rectangle& band, const std::vector<int>& edgeRows) {
  int top = int(band.y), height = int(band.height);
  int margin = int(BAND_MARGIN * height);
  std::vector<int> offsets;
  // Keeps the edges away from the band's ends and makes them relative to its top. A band at 100
  // with height 400 has a margin of 20: rows 120 to 479 are kept, as offsets 20 to 379.
  for (int e : edgeRows)
    if (e >= top + margin && e < top + height - margin) offsets.push_back(e - top);
  // The minimum row height is measured on the whole box, not on the band.
  for (const Rectangle& cut :
       Utility::setKoma(offsets, Utility::VERT, height, haba_V * _height / height))
    _levels.push_back({0, cut.y + top, 0, cut.height});
}

void Koma::setLevel(int level) {
  // The levels carry only y and height, their x and width being 0, so the full-width strip is
  // built here.
  Rectangle strip{0, _levels[level].y, double(_width), _levels[level].height};
  std::vector<double> histogram = Histogram::countGray(*_cropped, Histogram::HORI, strip);
  std::vector<double> diff = MyMath::diffWave2(MyMath::diffWave1(histogram));
  std::vector<Rectangle> intervals =
      Utility::setKoma(Utility::findIndex(diff, threshold_H), Utility::HORI, _width, haba_H);
  _subregionHistArr.push_back(std::move(histogram));
  _subregionDiffArr.push_back(std::move(diff));
  determinKoma(level, intervals);
}

// The panels of a level cover its full width, and reach down to the next level's top.
void Koma::determinKoma(int level, const std::vector<Rectangle>& intervals) {
  bool lastLevel = level + 1 == int(_levels.size());
  double top = _levels[level].y;
  // Closes the gap below a level: with tops at 0 and 300, the panels of the first are 300 high
  // even if its cut was 280. isFused and growFusedPanels rely on neighbouring levels touching.
  double height = lastLevel ? _levels[level].height : _levels[level + 1].y - top;
  std::vector<PanelId> row;
  for (std::size_t k = 0; k < intervals.size(); ++k) {
    double x = intervals[k].x;
    // Each panel runs to the start of the next, so gutters belong to the panel on their left:
    // starts at 0 and 400 in a width of 1000 give 0 to 400 and 400 to 1000.
    double end = k + 1 < intervals.size() ? intervals[k + 1].x : double(_width);
    // Taken before the push, the size is the index the new panel will have.
    row.push_back(PanelId(_panels.size()));
    _panels.push_back({x, top, end - x, height});
  }
  // Pushed even when empty, to keep _komasH in step with _levels.
  _komasH.push_back(std::move(row));
}

// Finds the panels that span two neighbouring levels: aligned left edges and no horizontal
// edge near the level boundary inside their common rectangle.
void Koma::evaluateKomaSeq() {
  // One list for each pair of neighbouring levels; the test keeps the unsigned size from wrapping
  // when there are no levels.
  _fusedPairs.assign(_levels.size() > 1 ? _levels.size() - 1 : 0, {});
  for (std::size_t i = 0; i + 1 < _komasH.size(); ++i) {
    // A level with a single panel has no neighbour beside which a taller panel could stand.
    if (_komasH[i].size() < 2 || _komasH[i + 1].size() < 2) continue;
    for (PanelId u : _komasH[i]) {
      for (PanelId g : _komasH[i + 1]) {
        const Rectangle& upper = _panels[u];
        const Rectangle& lower = _panels[g];
        // In a box 1000 wide, left edges 29 pixels apart pass and 30 do not. The cheap comparison
        // comes first, since isFused has to build a profile.
        if (std::abs(upper.x - lower.x) / _width < STACK_TOLERANCE && isFused(upper, lower))
          _fusedPairs[i].push_back({u, g});
      }
    }
  }
}

// Profiles the two panels as one rectangle whose rows count from the top of the upper one, so the
// boundary lies at row upper.height. In a box 2000 high with an upper panel of 500, an edge at
// rows 441 to 559 keeps them apart; with no edge at all they are fused.
bool Koma::isFused(const Rectangle& upper, const Rectangle& lower) const {
  Rectangle span{upper.x, upper.y, lower.width, upper.height + lower.height};
  std::vector<double> profile = Histogram::countGray(*_cropped, Histogram::VERT, span);
  std::vector<int> edges =
      Utility::findIndex(MyMath::diffWave1(MyMath::diffWave1(profile)), threshold_V);
  return std::none_of(edges.begin(), edges.end(), [&](int e) {
    return std::abs(e - upper.height) / _height < STACK_TOLERANCE;
  });
}

void Koma::reconstructKomas() {
  growFusedPanels();
  resequenceFusedPanels();
}

// Top down, so a panel spanning three or more levels grows over all of them.
void Koma::growFusedPanels() {
  // Heights 300, 200 and 100 show why the order matters: the second panel grows to 500 first, then
  // the third takes that over and reaches 600. From the bottom up the third would stop at 300.
  for (const auto& pairs : _fusedPairs) {
    for (auto [u, g] : pairs) {
      const Rectangle upper = _panels[u];
      Rectangle& lower = _panels[g];
      lower.x = upper.x;
      lower.y = upper.y;
      lower.width = upper.width;
      // The levels touch, so adding the heights leaves the lower panel's bottom where it was.
      lower.height += upper.height;
    }
  }
}

// The panels left of a multi-level panel in an upper level are read after it, so they move
// down to its lowest level, in front of it; its upper part leaves the upper level.
void Koma::resequenceFusedPanels() {
  // Levels list panels from left to right but are read from the right. With upper level 0, 1 and
  // lower level 2, 3, where 1 and 3 are fused, the upper becomes empty and the lower 2, 0, 3. It
  // is read as 3, 0, 2: the tall right panel, the upper left one, the lower left one.
  for (std::size_t i = 0; i < _fusedPairs.size(); ++i) {
    std::vector<PanelId>& upperLevel = _komasH[i];
    std::vector<PanelId>& lowerLevel = _komasH[i + 1];
    for (auto [u, g] : _fusedPairs[i]) {
      auto upperPos = std::find(upperLevel.begin(), upperLevel.end(), u);
      // A panel fused with two lower ones has already left the level with its first pair.
      if (upperPos == upperLevel.end()) continue;
      std::vector<PanelId> inFront(upperLevel.begin(), upperPos);
      // The erased range includes u itself, whose area the grown panel g now covers.
      upperLevel.erase(upperLevel.begin(), upperPos + 1);
      auto lowerPos = std::find(lowerLevel.begin(), lowerLevel.end(), g);
      lowerLevel.insert(lowerPos, inFront.begin(), inFront.end());
    }
  }
}

// Right-to-left reading: levels from the top, each from its rightmost panel.
void Koma::adjustSequenceFlow() {
  _komaSeqArr.clear();
  for (const auto& level : _komasH)
    for (auto it = level.rbegin(); it != level.rend(); ++it) _komaSeqArr.push_back(_panels[*it]);
  // Counts the panels as found. It is not updated when adjustLayout puts views in, so it can
  // differ from the final size of _komaSeqArr.
  _komaSeqLength = int(_komaSeqArr.size());
}

void Koma::measureKomaData() {
  _komaDataArr = KomaLinkedList();
  for (const Rectangle& rect : _komaSeqArr) _komaDataArr.push(measure(rect));
  markSinglePanel();
}

KomaDataPtr Koma::measure(const Rectangle& rect) const {
  double boxWidth = _width, boxHeight = _height;
  KomaDataPtr koma = KomaData::create(rect);
  koma->areaRatio = rect.width * rect.height / (boxWidth * boxHeight);
  // Width over height: below 1 is a tall panel, above 1 a wide one. The view rules depend on this.
  koma->aspectRatio = rect.width / rect.height;
  koma->centroid =
      Point{(rect.x + rect.width / 2) / boxWidth, (rect.y + rect.height / 2) / boxHeight};
  koma->greyLevel = Histogram::countGrayRatio(*_cropped, rect);
  // The exact comparison works because the last panel of a level ends at _width, so a lone panel
  // starting at 0 has just that width.
  koma->flags = rect.width == boxWidth ? FLAG_FULL_WIDTH : 0;
  return koma;
}

void Koma::markSinglePanel() {
  // The first test covers an empty list; equal ends then mean exactly one record.
  if (!_komaDataArr.first || _komaDataArr.first != _komaDataArr.last) return;
  KomaData& only = *_komaDataArr.last;
  // Replaces the full-width flag, and the tests below may replace this one in turn. A grey level
  // of 0.995 passes both and ends as FLAG_UNIFORM, which keeps adjustSingleKoma from splitting a
  // blank page.
  only.flags = FLAG_SINGLE;
  if (isNearlyUniform(only.greyLevel)) only.flags = FLAG_NEARLY_UNIFORM;
  if (isUniform(only.greyLevel)) only.flags = FLAG_UNIFORM;
}

void Koma::adjustLayout() {
  // The strip check runs first, on the panels as measured. Cells it creates carry a flag of their
  // own, so adjustSingleKoma passes them through whole.
  _komaDataArr = adjustSingleKoma(evaluate4Koma(_komaDataArr, _width, _height), _options);
}

void Koma::adjustSeqArr() {
  // Rebuilt from the records, because the list may by now hold views or another order.
  _komaSeqArr.clear();
  for (auto it = _komaDataArr.iterator(); it->hasNext();) _komaSeqArr.push_back(it->next()->rect);
}

void Koma::adjustOffset() {
  // The records and _komaSeqArr hold separate copies of each rectangle, so both are shifted. A
  // record must be in the list only once, or it would move twice.
  for (auto it = _komaDataArr.iterator(); it->hasNext();) {
    KomaDataPtr koma = it->next();
    koma->rect.x += _contentBox.x;
    koma->rect.y += _contentBox.y;
  }
  for (Rectangle& rect : _komaSeqArr) {
    rect.x += _contentBox.x;
    rect.y += _contentBox.y;
  }
}

KomaResult Koma::outputResults() {
  KomaResult result;
  // Moves the results out of the members, so nothing may read these afterwards.
  result.komaDataArr = std::move(_komaDataArr);
  result.komaSeqArr = std::move(_komaSeqArr);
  // These are the fused panels before strip cells or views took their place, still relative to the
  // content box.
  for (const auto& level : _komasH) {
    std::vector<Rectangle> rects;
    for (PanelId id : level) rects.push_back(_panels[id]);
    result.komasH.push_back(std::move(rects));
  }
  result.komaSeqLength = _komaSeqLength;
  result.performance.countColorArray1 = _countColorArray1Ms;
  result.colorArray1 = std::move(_colorArray1);
  result.diffV = std::move(_diffV);
  result.subregionHistArr = std::move(_subregionHistArr);
  result.subregionDiffArr = std::move(_subregionDiffArr);
  result.threshold_H = threshold_H;
  result.threshold_V = threshold_V;
  result.haba_H = haba_H;
  result.haba_V = haba_V;
  result.contentBox = _contentBox;
  return result;
}

// ---- four-panel strips -----------------------------------------------------------------

int Koma::countReferenceMatches(const KomaLinkedList& list, bool& upperWide, bool& lowerWide) {
  int count = 0;
  for (auto it = list.iterator(); it->hasNext();) {
    KomaDataPtr koma = it->next();
    if (!koma->centroid) continue;
    for (std::size_t k = 0; k < REFERENCE_POINTS.size(); ++k) {
      double dx = koma->centroid->x - REFERENCE_POINTS[k].x;
      double dy = koma->centroid->y - REFERENCE_POINTS[k].y;
      if (std::sqrt(dx * dx + dy * dy) >= REFERENCE_DISTANCE) continue;
      // The search goes on after a match, so a panel can count twice: a centre at 0.755, 0.125
      // lies about 0.026 from both 0.75, 0.15 and 0.76, 0.1.
      ++count;
      if (k == UPPER_WIDE_POINT) upperWide = true;
      if (k == LOWER_WIDE_POINT) lowerWide = true;
    }
  }
  return count;
}

KomaLinkedList Koma::evaluate4Koma(const KomaLinkedList& list, double width, double height) {
  bool upperWide = false, lowerWide = false;
  // The two flags are only ever set to true by the count, so they have to start as false.
  if (countReferenceMatches(list, upperWide, lowerWide) < MIN_FOUR_KOMA_MATCHES) return list;
  // Without a wide panel the detected rectangles are dropped for a fixed grid of two columns.
  if (!upperWide && !lowerWide) return create4KomaList(width, height);
  std::vector<KomaDataPtr> all = records(list);
  // The swaps concern the first five panels; a shorter list is left as it is.
  if (all.size() < 5) return list;
  // Turns row order into column order. With a wide panel on top, the list is wide, right 1, left
  // 1, right 2, left 2; swapping 2 and 3 puts both right panels before the left ones. With the
  // wide one at the end, the same exchange falls on 1 and 2.
  if (upperWide)
    std::swap(all[2], all[3]);
  else
    std::swap(all[1], all[2]);
  KomaLinkedList reordered;
  for (const KomaDataPtr& koma : all) reordered.push(koma);
  return reordered;
}

KomaLinkedList Koma::create4KomaList(double width, double height) {
  // The top cell takes 30% of the height and the other three share the rest: for 1000 the tops are
  // 0, 300, about 533 and about 767.
  const double ys[4] = {0, height * 0.3, height * 0.3 + height * 0.7 / 3,
                        height * 0.3 + 2 * height * 0.7 / 3};
  const double heights[4] = {height * 0.3, height * 0.7 / 3, height * 0.7 / 3, height * 0.7 / 3};
  KomaLinkedList grid;
  // The right half comes first, each column from top to bottom.
  for (double x : {width / 2, 0.0})
    for (int cell = 0; cell < 4; ++cell)
      appendView(grid, x, ys[cell], width / 2, heights[cell], FLAG_FOUR_KOMA_CELL);
  return grid;
}

// ---- partial views ---------------------------------------------------------------------

KomaLinkedList Koma::adjustSingleKoma(const KomaLinkedList& list, const KomaOptions& options) {
  KomaLinkedList adjusted;
  for (auto it = list.iterator(); it->hasNext();) {
    KomaDataPtr koma = it->next();
    if (koma->flags == FLAG_SINGLE)
      appendSingleKomaViews(koma, options, adjusted);
    else if (koma->flags == FLAG_FULL_WIDTH)
      appendFullWidthKomaViews(koma, options, adjusted);
    else
      adjusted.push(koma);
  }
  return adjusted;
}

void Koma::appendSingleKomaViews(const KomaDataPtr& koma, const KomaOptions& options,
                                 KomaLinkedList& out) {
  const double x = koma->rect.x, y = koma->rect.y, w = koma->rect.width, h = koma->rect.height;
  const bool tall = koma->aspectRatio < 1;
  if (options.isLargeScreen()) {
    if (!options.isLandscape) {
      out.push(koma);
      return;
    }
    // Two views of three fifths share the middle fifth, so that a detail on the centre line is
    // whole in one of them: a height of 1000 gives 0 to 600 and 400 to 1000.
    if (tall) {
      appendView(out, x, y, w, fifths(h, 3), FLAG_RIGHT_VIEW);
      appendView(out, x, y + fifths(h, 2), w, fifths(h, 3), FLAG_LEFT_VIEW);
    } else {
      appendView(out, x + fifths(w, 2), y, fifths(w, 3), h, FLAG_RIGHT_VIEW);
      appendView(out, x, y, fifths(w, 3), h, FLAG_LEFT_VIEW);
    }
    // On a large screen the whole panel follows its views; on a small one it leads them.
    appendOverview(koma, out);
    return;
  }
  appendOverview(koma, out);
  if (options.isLandscape && tall) {
    // Three views of three sevenths, each overlapping the next by one seventh: a height of 700
    // gives 0 to 300, 200 to 500 and 400 to 700.
    appendView(out, x, y, w, sevenths(h, 3), FLAG_RIGHT_VIEW);
    appendView(out, x, y + sevenths(h, 2), w, sevenths(h, 3), FLAG_RIGHT_VIEW);
    appendView(out, x, y + sevenths(h, 4), w, sevenths(h, 3), FLAG_LEFT_VIEW);
  } else if (options.isLandscape) {
    // Both halves use the same steps, the right one being read to its bottom before the left one
    // starts.
    const double steps[3] = {0, sevenths(h, 2), sevenths(h, 4)};
    for (double t : steps)
      appendView(out, x + w / 2, y + t, w / 2, sevenths(h, 3), FLAG_RIGHT_VIEW);
    for (double t : steps) appendView(out, x, y + t, w / 2, sevenths(h, 3), FLAG_LEFT_VIEW);
  } else if (tall) {
    // Four views of three fifths each way, overlapping in the middle and read row by row, right
    // before left.
    appendView(out, x + fifths(w, 2), y, fifths(w, 3), fifths(h, 3), FLAG_RIGHT_VIEW);
    appendView(out, x, y, fifths(w, 3), fifths(h, 3), FLAG_LEFT_VIEW);
    appendView(out, x + fifths(w, 2), y + fifths(h, 2), fifths(w, 3), fifths(h, 3),
               FLAG_RIGHT_VIEW);
    appendView(out, x, y + fifths(h, 2), fifths(w, 3), fifths(h, 3), FLAG_LEFT_VIEW);
  } else {
    appendView(out, x + w / 2, y, w / 2, h, FLAG_RIGHT_VIEW);
    appendView(out, x, y, w / 2, h, FLAG_LEFT_VIEW);
  }
}

void Koma::appendFullWidthKomaViews(const KomaDataPtr& koma, const KomaOptions& options,
                                    KomaLinkedList& out) {
  if (options.isLandscape) {
    out.push(koma);
    return;
  }
  const double a = koma->aspectRatio;
  if (options.isLargeScreen()) {
    // markUniform stands first because it also sets the flag, which must happen whatever the
    // aspect ratio. Ratios from 1.8 to 2.5 are split, both ends included.
    if (markUniform(koma) || a < 1.8 || a > 2.5)
      out.push(koma);
    else
      appendSplitFullWidth(koma, out);
    return;
  }
  if (a > 1) {
    if (markUniform(koma))
      out.push(koma);
    else
      appendSplitFullWidth(koma, out);
    return;
  }
  const double x = koma->rect.x, y = koma->rect.y, w = koma->rect.width, h = koma->rect.height;
  const double lowerY = y + fifths(h, 2), viewH = fifths(h, 3);
  // Both branches make the same four views and differ in order: below 0.85 they go row by row,
  // from 0.85 to 1 down the right half and then down the left.
  if (a < 0.85) {
    appendView(out, x + w / 2, y, w / 2, viewH, FLAG_RIGHT_VIEW);
    appendView(out, x, y, w / 2, viewH, FLAG_LEFT_VIEW);
    appendView(out, x + w / 2, lowerY, w / 2, viewH, FLAG_RIGHT_VIEW);
    appendView(out, x, lowerY, w / 2, viewH, FLAG_LEFT_VIEW);
  } else {
    appendView(out, x + w / 2, y, w / 2, viewH, FLAG_RIGHT_VIEW);
    appendView(out, x + w / 2, lowerY, w / 2, viewH, FLAG_RIGHT_VIEW);
    appendView(out, x, y, w / 2, viewH, FLAG_LEFT_VIEW);
    appendView(out, x, lowerY, w / 2, viewH, FLAG_LEFT_VIEW);
  }
  appendOverview(koma, out);
}

// The wide panel itself is not shown; its right and left three-fifths take its place.
void Koma::appendSplitFullWidth(const KomaDataPtr& koma, KomaLinkedList& out) {
  // For a width of 1000 the views cover 400 to 1000 and 0 to 600, sharing the middle 200.
  const double x = koma->rect.x, y = koma->rect.y, w = koma->rect.width, h = koma->rect.height;
  appendView(out, x + fifths(w, 2), y, fifths(w, 3), h, FLAG_RIGHT_WIDE_VIEW);
  appendView(out, x, y, fifths(w, 3), h, FLAG_LEFT_WIDE_VIEW);
}

// A (nearly) blank full-width panel is shown whole; returns whether it was marked so.
bool Koma::markUniform(const KomaDataPtr& koma) {
  // The stricter test goes first, or FLAG_UNIFORM could never be set.
  if (isUniform(koma->greyLevel))
    koma->flags = FLAG_UNIFORM;
  else if (isNearlyUniform(koma->greyLevel))
    koma->flags = FLAG_NEARLY_UNIFORM;
  else
    return false;
  return true;
}

void Koma::appendOverview(const KomaDataPtr& koma, KomaLinkedList& out) {
  // Pushes the measured record itself under a new flag, not a copy, so the caller must not push it
  // again.
  koma->flags = FLAG_OVERVIEW;
  out.push(koma);
}

void Koma::appendView(KomaLinkedList& out, double x, double y, double w, double h, int flags) {
  out.push(KomaData::create({x, y, w, h}, flags));
}

}  // namespace paxu
