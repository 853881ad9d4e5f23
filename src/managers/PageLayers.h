#pragma once
// What the managers draw into: the page view's stack of bitmap layers (0 the fitted page, 1 the
// sharp panel, 2 the animation layer, 3 spare) and its mascot. The page view panel implements it.
#include <memory>
#include <vector>

#include "platform/Bitmap.h"

namespace paxu {

class PageLayers {
 public:
  virtual ~PageLayers() = default;
  virtual const std::vector<std::shared_ptr<Bitmap>>& layers() const = 0;
  virtual void hideZubbo() = 0;
  // Shows the mascot again (nothing is open).
  virtual void drawZubbo() {}
};

}  // namespace paxu
