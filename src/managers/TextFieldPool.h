/*
 * Binds ObjectPool to TextField and, unlike SpritePool, keeps the base class's way of taking
 * objects back.
 */
#pragma once
#include "managers/ObjectPool.h"
#include "platform/TextField.h"

namespace paxu {

// Pooled text labels.
class TextFieldPool : public ObjectPool<TextField> {
 public:
  TextFieldPool(unsigned maxValue, unsigned growthValue) : ObjectPool(maxValue, growthValue) {}
};

}  // namespace paxu
