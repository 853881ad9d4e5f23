#pragma once
// The reader's own artwork (SVG files compiled in under :/assets), drawn into bitmaps.
#include <string>

#include "formats/BitmapData.h"

namespace paxu {

class Artwork {
 public:
  Artwork() = delete;
  // The picture assets/<fileName> drawn at width x height on a transparent ground; null when
  // there is no such picture or it cannot be read.
  static BitmapDataPtr render(const std::string& fileName, int width, int height);
};

}  // namespace paxu
