#pragma once
// One detected panel ("koma") of a page, or a partial view of one. Rectangles are in pixels
// of the analysis image (the fitted page scaled to 400 rows).
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Geom.h"

namespace paxu {

class KomaData;
using KomaDataPtr = std::shared_ptr<KomaData>;

class KomaData {
 public:
  static constexpr const char* TOP_LEFT = "TopLeft";
  static constexpr const char* TOP_MIDDLE = "TopMiddle";
  static constexpr const char* TOP_RIGHT = "TopRight";
  static constexpr const char* CENTER_LEFT = "CenterLeft";
  static constexpr const char* CENTER_MIDDLE = "CenterMiddle";
  static constexpr const char* CENTER_RIGHT = "CenterRight";
  static constexpr const char* BOTTOM_LEFT = "BottomLeft";
  static constexpr const char* BOTTOM_MIDDLE = "BottomMiddle";
  static constexpr const char* BOTTOM_RIGHT = "BottomRight";

  explicit KomaData(const Rectangle& rect) : rect(rect) {}
  static KomaDataPtr create(const Rectangle& rect, std::int32_t flags = 0);

  Rectangle rect;
  std::int32_t flags = 0;
  // The measures exist only for panels found by detection; synthetic views leave them unset.
  double areaRatio = std::numeric_limits<double>::quiet_NaN();
  double aspectRatio = std::numeric_limits<double>::quiet_NaN();
  std::optional<Point> centroid;
  double greyLevel = std::numeric_limits<double>::quiet_NaN();
  std::string relativePos;
  std::vector<KomaDataPtr> children;

  // The list owns its records through next; prev does not own, so a chain holds no cycle.
  KomaDataPtr next;
  std::weak_ptr<KomaData> prev;
};

}  // namespace paxu
