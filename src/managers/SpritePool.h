#pragma once
#include "managers/ObjectPool.h"
#include "platform/DisplayObject.h"

namespace paxu {

// Pooled sprites; a sprite given back loses its children.
class SpritePool : public ObjectPool<Sprite> {
 public:
  SpritePool(unsigned maxValue, unsigned growthValue) : ObjectPool(maxValue, growthValue) {}
  void disposeSprite(Ptr sprite) override;
};

}  // namespace paxu
