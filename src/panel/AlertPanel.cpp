/*
 * Covers the stage with a dark overlay that can hold a picture and a message, and takes itself off
 * at the first click. Nothing is built before the panel is on the stage, because the layout is
 * measured from it. After that resize() throws the children away and builds them again from the
 * current size and settings.
 */
#include "panel/AlertPanel.h"

#include "config/Settings.h"
#include "managers/PanelManager.h"
#include "myUI/Icons.h"
#include "platform/Graphics.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {

AlertPanel::AlertPanel(std::string message, bool artwork)
    : _message(std::move(message)), _withArtwork(artwork) {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

void AlertPanel::init() {
  if (_initialised) return;
  _initialised = true;
  _scale = Settings::scale;
  _adHeight = Settings::AdHeight();
  PanelManager::getInstance().setAlertPanel(self());
  _tapListener = addEventListener(MouseEvent::CLICK, [this](Event&) { onTap(); });
  Stage* st = stage();
  _width = st->stageWidth();
  _height = st->stageHeight();
  build();
}

void AlertPanel::resize() {
  // A panel that is off the display has no stage of its own and measures Settings::stage instead.
  // With neither, the old layout stays.
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const bool shown = visible();
  _scale = Settings::scale;
  _adHeight = Settings::AdHeight();
  _width = st->stageWidth();
  _height = st->stageHeight() - _adHeight;
  build();
  setVisible(shown);
}

void AlertPanel::build() {
  removeChildren();
  graphics().clear();
  graphics().beginFill(0x000000, 0.85);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
  // The artwork keeps its proportions at 0.35 of the overlay's height.
  const double artScale = _height * 0.35 / Icons::ALERT.height;
  // Made and placed even when it is not shown, so artwork() has a picture to return. On an overlay
  // 1000 high the 300 high drawing is scaled to 350.
  _artwork = Icons::make(Icons::ALERT, artScale);
  _artwork->smoothing = true;
  _artwork->setPosition((_width - _artwork->artWidth()) / 2, (_height - _artwork->artHeight()) / 2);
  if (_withArtwork) addChild(_artwork);
  _messageField.reset();
  if (_message.empty()) return;
  _messageField = make<TextField>();
  TextFormat format;
  format.size = 18 * _scale;
  format.color = 0xCCCCCC;
  format.align = "center";
  _messageField->setDefaultTextFormat(format);
  _messageField->selectable = false;
  _messageField->setText(_message);
  _messageField->setWidth(_width);
  _messageField->setHeight(_messageField->textHeight() + 4);
  _messageField->setPosition(0, _withArtwork ? _artwork->y() + _artwork->artHeight() + 12 * _scale
                                             : (_height - _messageField->height()) / 2);
  addChild(_messageField);
}

void AlertPanel::onTap() {
  // Removal from the parent comes last, since it may release the panel.
  removeEventListener(MouseEvent::CLICK, _tapListener);
  if (parent()) parent()->removeChild(this);
}

}  // namespace paxu
