#pragma once
// A diagnostic overlay: the detected panel frames of the page, numbered in reading order.
#include <memory>
#include <string>
#include <vector>

#include "formats/Geom.h"
#include "managers/PanelInterface.h"
#include "managers/SpritePool.h"
#include "managers/TextFieldPool.h"
#include "platform/DisplayObject.h"

namespace paxu {

class KomaLocationPanel : public Sprite, public PanelInterface {
 public:
  static constexpr unsigned FRAME_POOL_SIZE = 20;
  static constexpr unsigned LABEL_POOL_SIZE = 20;
  static constexpr unsigned POOL_GROWTH = 10;

  KomaLocationPanel();
  std::string className() const override { return "KomaLocationPanel"; }
  std::string ToString() const { return "My name is KomaLocationPanel !"; }

  // Draws one frame and one number per rectangle (analysis pixels), replacing what was drawn.
  void show(const std::vector<Rectangle>& komaSeqArr_);
  void hide();
  void resize() override {}
  void setDebugMode() { setScale(0.5); }
  void setNormalMode() { setScale(1); }

  const std::vector<SpritePool::Ptr>& frames() const { return _frames; }
  const std::vector<TextFieldPool::Ptr>& numbers() const { return _numbers; }

 private:
  void drawFrame(const Rectangle& rect, double k);
  void drawNumber(const Rectangle& frame, int index);

  SpritePool _spritePool{FRAME_POOL_SIZE, POOL_GROWTH};
  TextFieldPool _textFieldPool{LABEL_POOL_SIZE, POOL_GROWTH};
  std::vector<SpritePool::Ptr> _frames;
  std::vector<TextFieldPool::Ptr> _numbers;
};

}  // namespace paxu
