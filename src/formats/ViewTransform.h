#pragma once
// How a page is laid into the view beyond the whole-page fit: the fit mode, the zoom, the pan
// and the box of the page that is fitted (the whole page, or its content without margins).
// Pure geometry in page pixels (the image's own size) and view pixels; no Qt here.
#include <optional>
#include <string>

#include "formats/Geom.h"

namespace paxu {

enum class FitMode { Whole, Width, Height, Original };

class ViewTransform {
 public:
  // "whole", "width", "height", "original"; nothing for another text.
  static std::optional<FitMode> fitModeNamed(const std::string& name);
  static const char* name(FitMode mode);

  // Zoom limits, as factors of the fit's scale, and one step of the wheel or of +/-.
  static constexpr double MIN_ZOOM = 0.25;
  static constexpr double MAX_ZOOM = 16;
  static constexpr double ZOOM_STEP = 1.25;

  // View pixels per page pixel when `box` (page pixels) is fitted into a tW x tH view.
  // Whole is the page view's own fit: the box fills the view on one axis.
  static double fitScale(FitMode mode, double boxW, double boxH, double tW, double tH);

  // Where the box lies in the view: its top-left corner (x, y) at `scale`. On an axis where the
  // box is no larger than the view it is centred; where it is larger it covers the view, the
  // asked-for corner clamped so that no gap opens at either edge.
  struct Placement {
    double scale = 1;
    double x = 0, y = 0;
    double width = 0, height = 0;  // the box's size in view pixels
    bool operator==(const Placement&) const = default;
  };
  static Placement place(double boxW, double boxH, double tW, double tH, double scale, double x,
                         double y);
  // The first view of a box: its top, on its right side when reading right to left (its left
  // otherwise); atEnd gives the last view instead (the bottom, the other side), for a page
  // reached by scrolling back.
  static Placement start(double boxW, double boxH, double tW, double tH, double scale,
                         bool leftToRight, bool atEnd);
  // The same box at newScale with the box point under view point (px, py) kept there, as far
  // as the clamping allows.
  static Placement zoomAbout(const Placement& p, double boxW, double boxH, double tW, double tH,
                             double newScale, double px, double py);
  // Moved by (dx, dy) view pixels, clamped.
  static Placement panBy(const Placement& p, double boxW, double boxH, double tW, double tH,
                         double dx, double dy);
  // One step of reading a box larger than the view, `fraction` of the view at a time: down the
  // box, then (at its bottom) one column across in the reading direction from the top again.
  // Backwards runs the other way. Nothing (the page should turn) when the box's end in that
  // direction is already shown.
  static std::optional<Placement> scrollStep(const Placement& p, double boxW, double boxH,
                                             double tW, double tH, bool forward, bool leftToRight,
                                             double fraction);
  // Whether any part of the box lies outside the view.
  static bool overflows(const Placement& p, double tW, double tH);
};

}  // namespace paxu
