/*
 * Fits one page or a pair into a view and gives the resulting rectangles, scales and turns. single
 * and spread both swap a page's sides through turnedSize before fitting it, so they measure the
 * page as it will stand. shows and bounds answer from the finished pages alone.
 */
#include "formats/PageLayout.h"

#include <algorithm>

namespace paxu {

const char* viewModeName(ViewMode mode) {
  if (mode == ViewMode::Continuous) return "continuous";
  return mode == ViewMode::Spread ? "spread" : "single";
}

bool viewModeNamed(const std::string& name, ViewMode& mode) {
  if (name == "single") {
    mode = ViewMode::Single;
    return true;
  }
  if (name == "spread") {
    mode = ViewMode::Spread;
    return true;
  }
  if (name == "continuous") {
    mode = ViewMode::Continuous;
    return true;
  }
  return false;
}

// C++ remainders keep the sign, so 4 is added before the second one: -1 stays -1, then becomes 3,
// and 5 gives 1.
int normalTurns(int quarterTurns) { return ((quarterTurns % 4) + 4) % 4; }

void turnedSize(int w, int h, int quarterTurns, int& tw, int& th) {
  const bool across = normalTurns(quarterTurns) % 2 == 1;
  tw = across ? h : w;
  th = across ? w : h;
}

bool PageLayout::shows(int page) const {
  return std::any_of(pages.begin(), pages.end(),
                     [&](const ShownPage& p) { return p.page == page; });
}

PageRect PageLayout::bounds() const {
  if (pages.empty()) return {};
  // Starts from the first page, not from zero, which would stretch the result to the view's
  // origin.
  double l = pages.front().rect.x, t = pages.front().rect.y;
  double r = pages.front().rect.right(), b = pages.front().rect.bottom();
  for (const ShownPage& p : pages) {
    l = std::min(l, p.rect.x);
    t = std::min(t, p.rect.y);
    r = std::max(r, p.rect.right());
    b = std::max(b, p.rect.bottom());
  }
  return {l, t, r - l, b - t};
}

PageLayout PageLayout::single(int page, int w, int h, double tW, double tH, int quarterTurns) {
  int pw = 0, ph = 0;
  turnedSize(w, h, quarterTurns, pw, ph);
  ShownPage shown;
  shown.page = page;
  shown.quarterTurns = normalTurns(quarterTurns);
  double fw, fh;
  // A 1000 x 2000 page in an 800 x 600 view has aspect 0.5 against 1.33: scale 0.3, size 300 x
  // 600, left edge at 250.
  if (double(pw) / ph < tW / tH) {
    shown.scale = tH / ph;
    fw = shown.scale * pw;
    fh = tH;
  } else {
    shown.scale = tW / pw;
    fw = tW;
    fh = shown.scale * ph;
  }
  shown.rect = {(tW - fw) * 0.5, (tH - fh) * 0.5, fw, fh};
  return PageLayout{{shown}};
}

PageLayout PageLayout::spread(int first, int w1, int h1, int turns1, int second, int w2, int h2,
                              int turns2, bool rightToLeft, double tW, double tH) {
  int a = 0, b = 0, c = 0, d = 0;
  turnedSize(w1, h1, turns1, a, b);
  turnedSize(w2, h2, turns2, c, d);
  // Both at height H: together they are H times the sum of their aspects wide.
  const double aspects = double(a) / b + double(c) / d;
  // Two 1000 x 2000 pages in 800 x 600 have aspects summing to 1, below 1.33, so the height is 600
  // and each is 300 wide. Two 2000 x 1000 pages sum to 4, so the width decides and the height is
  // 200.
  const double height = aspects < tW / tH ? tH : tW / aspects;
  const double width1 = height * a / b, width2 = height * c / d;
  const double x = (tW - width1 - width2) * 0.5, y = (tH - height) * 0.5;
  ShownPage one{
      first, {rightToLeft ? x + width2 : x, y, width1, height}, normalTurns(turns1), height / b};
  ShownPage two{
      second, {rightToLeft ? x : x + width1, y, width2, height}, normalTurns(turns2), height / d};
  return PageLayout{{one, two}};
}

}  // namespace paxu
