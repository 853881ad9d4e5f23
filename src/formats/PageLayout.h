#pragma once
// Which pages are on the stage and where: one page fitted whole (the page view's fit), or two
// side by side at one height (a spread). Every view of the pages reads the layout shown, so
// what is drawn and what is hit by the pointer agree. No Qt here.
#include <string>
#include <vector>

namespace paxu {

// How the pages of a comic are shown in page mode.
enum class ViewMode { Single, Spread, Continuous };
const char* viewModeName(ViewMode mode);
// "single" or "spread"; false (mode untouched) for any other text.
bool viewModeNamed(const std::string& name, ViewMode& mode);

struct PageRect {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
  bool operator==(const PageRect&) const = default;
};

// One page on the stage: its index, the rectangle its fitted picture covers in view pixels
// (before truncation), its quarter turns clockwise, and its scale from page pixels to view
// pixels.
struct ShownPage {
  int page = -1;
  PageRect rect;
  int quarterTurns = 0;
  double scale = 0;
  bool operator==(const ShownPage&) const = default;
};

struct PageLayout {
  // In reading order: pages.front() is the page the caption and the history name.
  std::vector<ShownPage> pages;

  bool empty() const { return pages.empty(); }
  bool isSpread() const { return pages.size() == 2; }
  int first() const { return pages.empty() ? -1 : pages.front().page; }
  int last() const { return pages.empty() ? -1 : pages.back().page; }
  bool shows(int page) const;
  // The rectangle covering every page; empty for no page.
  PageRect bounds() const;

  // A page of w x h pixels as decoded, turned by quarterTurns, fitted whole into tW x tH: it
  // keeps its aspect, fills the view on one axis and is centred on the other (a page
  // relatively taller than the view takes its height, any other its width).
  static PageLayout single(int page, int w, int h, double tW, double tH, int quarterTurns = 0);
  // Two pages at one height, side by side, the pair fitted whole into tW x tH and centred.
  // The first (in reading order) is on the right when rightToLeft.
  // Each page is turned by its own quarter turns.
  static PageLayout spread(int first, int w1, int h1, int turns1, int second, int w2, int h2,
                           int turns2, bool rightToLeft, double tW, double tH);
  bool operator==(const PageLayout&) const = default;
};

// The size of a w x h page turned by quarterTurns (any integer; negative turns anticlockwise).
int normalTurns(int quarterTurns);
void turnedSize(int w, int h, int quarterTurns, int& tw, int& th);

}  // namespace paxu
