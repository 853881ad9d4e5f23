/*
 * Detaches a returned sprite's children before the base pool takes the pointer by move.
 */
#include "managers/SpritePool.h"

namespace paxu {

void SpritePool::disposeSprite(Ptr sprite) {
  sprite->removeChildren();
  ObjectPool::disposeSprite(std::move(sprite));
}

}  // namespace paxu
