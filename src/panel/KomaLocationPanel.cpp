/*
 * Marks a sequence of rectangles with translucent frames and centred numbers that count from 0.
 * Each show first returns the earlier frames and labels to their two pools through hide, then
 * borrows one of each per rectangle. Mouse input is switched off on the panel, frames and labels
 * alike.
 */
#include "panel/KomaLocationPanel.h"

#include "config/Settings.h"
#include "managers/PanelManager.h"
#include "platform/Graphics.h"

namespace paxu {

KomaLocationPanel::KomaLocationPanel() { mouseEnabled = false; }

void KomaLocationPanel::show(const std::vector<Rectangle>& komaSeqArr_) {
  if (parent()) PanelManager::getInstance().bringToTop(this);
  hide();
  // Turns analysis coordinates into panel coordinates: at an analysis scale of 0.25, k is 4 and an
  // x of 50 becomes 200.
  const double k = 1 / Settings::analysisScale;
  for (std::size_t i = 0; i < komaSeqArr_.size(); ++i) {
    const Rectangle& r = komaSeqArr_[i];
    drawFrame(r, k);
    drawNumber({r.x * k, r.y * k, r.width * k, r.height * k}, int(i));
  }
}

void KomaLocationPanel::hide() {
  for (auto& f : _frames) {
    if (f->parent()) removeChild(f.get());
    _spritePool.disposeSprite(f);
  }
  for (auto& t : _numbers) {
    if (t->parent()) removeChild(t.get());
    _textFieldPool.disposeSprite(t);
  }
  _frames.clear();
  _numbers.clear();
}

void KomaLocationPanel::drawFrame(const Rectangle& rect, double k) {
  auto frame = _spritePool.getSprite();
  Graphics& g = frame->graphics();
  g.clear();
  g.lineStyle(0, 0xFF0000);
  g.beginFill(0x000099);
  g.drawRoundRect(0, 0, 100, 100, 5);
  g.endFill();
  // A reused sprite still carries the stretch of its last frame; the scale is reset before the 100
  // x 100 drawing is stretched to the rectangle.
  frame->setScale(1);
  frame->setPosition(rect.x * k, rect.y * k);
  frame->setWidth(rect.width * k);
  frame->setHeight(rect.height * k);
  frame->setAlpha(0.3);
  frame->mouseEnabled = false;
  addChild(frame);
  _frames.push_back(frame);
}

void KomaLocationPanel::drawNumber(const Rectangle& frame, int index) {
  auto label = _textFieldPool.getSprite();
  TextFormat format;
  format.font = "Arial";
  format.bold = true;
  format.size = 64;
  format.color = 0xFF0000;
  format.align = "center";
  label->setDefaultTextFormat(format);
  label->selectable = false;
  label->mouseEnabled = false;
  label->setAutoSize("left");
  label->setText(std::to_string(index));
  // Centring needs the label's measured size, so it comes after the format, autosize and text are
  // set.
  label->setPosition(frame.x + (frame.width - label->width()) / 2,
                     frame.y + (frame.height - label->height()) / 2);
  addChild(label);
  _numbers.push_back(label);
}

}  // namespace paxu
