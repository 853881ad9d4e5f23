#pragma once
// The content box of a page: what is left once its plain margins are taken away. Only lines
// (rows from the top and bottom, columns from the sides) that are near-uniform white, or
// near-uniform black as scanner borders and black margins are, count as margin; the first line
// that holds anything else is content, so art that reaches an edge keeps that edge.
#include <optional>

#include "formats/BitmapData.h"
#include "formats/Geom.h"

namespace paxu {

class MarginCrop {
 public:
  MarginCrop() = delete;

  // Luminance at or above LIGHT is margin white; at or below DARK, margin black.
  static constexpr int LIGHT = 200;
  static constexpr int DARK = 40;
  // A margin line may hold one stray pixel (dust, a speck of noise) in each hundred.
  static constexpr int STRAY_PER_LINE = 100;
  // An axis whose content would be less than this share of the page keeps its margins: such a
  // page is mostly blank or mostly black by design, not framed by margins.
  static constexpr double MIN_CONTENT_SHARE = 0.4;

  // The content box in the image's pixels (measured on a reduced copy such as the panel
  // detector's analysis image), one pixel of margin kept around it; nothing when no side has a
  // margin to take away.
  static std::optional<Rectangle> contentBox(const BitmapData& image);
};

}  // namespace paxu
