#include "panel/SpeedControlPanel.h"

#include <exception>

#include "config/Settings.h"
#include "managers/DataManager.h"
#include "managers/KomaAnimation.h"
#include "managers/TransportController.h"
#include "myUI/MyGraphics.h"

namespace paxu {

SpeedControlPanel::SpeedControlPanel(double width, double height, bool isHorizontal)
    : _width(width), _height(height), _isHorizontal(isHorizontal) {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

void SpeedControlPanel::init() {
  if (_initialised) return;
  _initialised = true;
  _offMode = !KomaAnimation::getInstance().isRunning();
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onClick(e); });
  resize();
}

void SpeedControlPanel::setOnMode() {
  _offMode = false;
  resize();
}

void SpeedControlPanel::setOffMode() {
  _offMode = true;
  resize();
}

void SpeedControlPanel::readStoredPeriod() {
  // An unreadable store leaves the level as it was.
  DataManager::getInstance().use(
      "speed not read", [this](DataManager& store) { _timerPeriod = store.getTimerPeriod(); });
}

void SpeedControlPanel::resize() {
  readStoredPeriod();
  // The dots of the same size, at the same scale, are the dots a rebuild would make: they only
  // take the mode and the level again, and their artwork and the gradient stay as drawn.
  const Built built{_width, _height, _isHorizontal, Settings::scale};
  if (_built == built && !_buttons.empty() && numChildren() == int(_buttons.size())) {
    for (auto& b : _buttons) b->showAsNew(_offMode, std::stoi(b->label()) >= _timerPeriod);
    return;
  }
  _built = built;
  removeChildren();
  _buttons.clear();
  graphics().clear();
  MyGraphics::applyGradientColor(graphics(), _height, _width, _isHorizontal);
  // Seven buttons with an empty slot at each end; a column reads fastest at the top.
  const double slot = (_isHorizontal ? _width : _height) / 9;
  for (int i = 0; i < int(PERIODS.size()); ++i) {
    const int period = _isHorizontal ? PERIODS[i] : PERIODS[PERIODS.size() - 1 - i];
    const double w = _isHorizontal ? slot : _width, h = _isHorizontal ? _height : slot;
    auto b = make<BasicIconButton>(Icons::DOT, Icons::DOT_ON, std::to_string(period), w, h,
                                   _isHorizontal, 0xFFFFFF, 0xFFFFFF);
    b->setIconScale(0.25 * Settings::scale);
    b->setToggleMode(true);
    b->setIcon3(Icons::DOT_OFF_MODE);
    b->setOffMode(_offMode);
    if (_isHorizontal)
      b->setX(slot * (i + 1));
    else
      b->setY(slot * (i + 1));
    if (period >= _timerPeriod) b->activateColor();
    addChild(b);
    _buttons.push_back(b);
  }
}

// A period the dots do not offer, set by the diagnostics slider, lights every slower dot.
void SpeedControlPanel::showLevel() {
  for (auto& b : _buttons) b->resetColor();
  for (auto& b : _buttons)
    if (std::stoi(b->label()) >= _timerPeriod) b->activateColor();
}

void SpeedControlPanel::onClick(MouseEvent& e) {
  for (auto& b : _buttons)
    if (e.target() == static_cast<EventDispatcher*>(b.get())) {
      choose(std::stoi(b->label()));
      return;
    }
}

// The choice neither starts nor stops the animation.
void SpeedControlPanel::choose(int period) {
  _timerPeriod = period;
  showLevel();
  TransportController::getInstance().dispatch(Command::setSpeed(period));
}

}  // namespace paxu
