/*
 * Computes where a scaled page box sits in a view, keeping no state of its own. The caller picks a
 * scale, gets a first Placement from start, then feeds each result back into zoomAbout, panBy or
 * scrollStep with the same box and view sizes. They all end in place, which applies one centring
 * and clamping rule to each axis.
 */
#include "formats/ViewTransform.h"

#include <algorithm>

namespace paxu {

namespace {
// Half a pixel of a view is no scroll and no overflow: sums of steps need not hit an edge exactly.
constexpr double EPS = 0.5;

// For a view of 600, a size of 400 is centred at 100, while a size of 1000 may sit from -400 to 0.
// The early return also keeps the clamp's lower bound below its upper one, as std::clamp requires.
double placeAxis(double size, double view, double pos) {
  if (size <= view + EPS) return (view - size) * 0.5;
  return std::clamp(pos, view - size, 0.0);
}
}  // namespace

// Matching goes through name(), so both directions agree; a new mode must be added to this list as
// well.
std::optional<FitMode> ViewTransform::fitModeNamed(const std::string& name) {
  for (FitMode m : {FitMode::Whole, FitMode::Width, FitMode::Height, FitMode::Original})
    if (name == ViewTransform::name(m)) return m;
  return std::nullopt;
}

const char* ViewTransform::name(FitMode mode) {
  switch (mode) {
    case FitMode::Width:
      return "width";
    case FitMode::Height:
      return "height";
    case FitMode::Original:
      return "original";
    case FitMode::Whole:
      break;
  }
  return "whole";
}

double ViewTransform::fitScale(FitMode mode, double boxW, double boxH, double tW, double tH) {
  // An empty box would divide by zero below.
  if (boxW <= 0 || boxH <= 0) return 1;
  switch (mode) {
    case FitMode::Width:
      return tW / boxW;
    case FitMode::Height:
      return tH / boxH;
    case FitMode::Original:
      return 1;
    case FitMode::Whole:
      break;
  }
  // The same comparison as the page view's fit, so equal aspects take the width rule.
  return boxW / boxH < tW / tH ? tH / boxH : tW / boxW;
}

ViewTransform::Placement ViewTransform::place(double boxW, double boxH, double tW, double tH,
                                              double scale, double x, double y) {
  Placement p;
  p.scale = scale;
  p.width = boxW * scale;
  p.height = boxH * scale;
  p.x = placeAxis(p.width, tW, x);
  p.y = placeAxis(p.height, tH, y);
  return p;
}

ViewTransform::Placement ViewTransform::start(double boxW, double boxH, double tW, double tH,
                                              double scale, bool leftToRight, bool atEnd) {
  const double w = boxW * scale, h = boxH * scale;
  // Right to left starts at the right edge and ends at the left one; atEnd swaps the sides.
  const bool fromLeft = leftToRight != atEnd;
  return place(boxW, boxH, tW, tH, scale, fromLeft ? 0 : tW - w, atEnd ? tH - h : 0);
}

ViewTransform::Placement ViewTransform::zoomAbout(const Placement& p, double boxW, double boxH,
                                                  double tW, double tH, double newScale, double px,
                                                  double py) {
  // The box point under the pointer, in box pixels, lands under the pointer again.
  const double u = (px - p.x) / p.scale, v = (py - p.y) / p.scale;
  // With x -100, scale 1 and the pointer at 300, u is 400; at scale 2 the corner moves to -500.
  return place(boxW, boxH, tW, tH, newScale, px - u * newScale, py - v * newScale);
}

ViewTransform::Placement ViewTransform::panBy(const Placement& p, double boxW, double boxH,
                                              double tW, double tH, double dx, double dy) {
  return place(boxW, boxH, tW, tH, p.scale, p.x + dx, p.y + dy);
}

std::optional<ViewTransform::Placement> ViewTransform::scrollStep(const Placement& p, double boxW,
                                                                  double boxH, double tW, double tH,
                                                                  bool forward, bool leftToRight,
                                                                  double fraction) {
  const double stepY = fraction * tH, stepX = fraction * tW;
  // A centred axis counts as being at both its edges, so scrolling skips it.
  const bool atTop = p.y >= -EPS;
  const bool atBottom = p.y <= tH - p.height + EPS;
  const bool atLeft = p.x >= -EPS;
  const bool atRight = p.x <= tW - p.width + EPS;
  // Reading runs down each column, and across the columns in the reading direction.
  const bool acrossDone = leftToRight ? atRight : atLeft;
  const bool acrossAtStart = leftToRight ? atLeft : atRight;
  // Moving towards the box's right side makes x smaller, hence the minus sign.
  const double across = leftToRight ? -stepX : stepX;
  if (forward) {
    // The clamp in place shortens the last step, so the bottom is never overshot.
    if (!atBottom) return place(boxW, boxH, tW, tH, p.scale, p.x, p.y - stepY);
    if (!acrossDone) return place(boxW, boxH, tW, tH, p.scale, p.x + across, 0);
    return std::nullopt;
  }
  if (!atTop) return place(boxW, boxH, tW, tH, p.scale, p.x, p.y + stepY);
  // The previous column is entered at its bottom, mirroring the forward order.
  if (!acrossAtStart) return place(boxW, boxH, tW, tH, p.scale, p.x - across, tH - p.height);
  return std::nullopt;
}

bool ViewTransform::overflows(const Placement& p, double tW, double tH) {
  // Same tolerance as placeAxis, so an axis it centres does not count as overflowing.
  return p.width > tW + EPS || p.height > tH + EPS;
}

}  // namespace paxu
