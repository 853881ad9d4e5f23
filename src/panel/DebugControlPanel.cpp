/*
 * Builds the debug controls in three rows at the bottom of the screen and turns presses and slider
 * changes into commands for TransportController. createPanel remakes every widget, carrying over
 * only the play button's state and reading the rest from the stored period and FileManager.
 * Between layouts, FileManager's load events refresh the two labels. Those listeners are
 * registered once the panel reaches the stage and are removed in the destructor.
 */
#include "panel/DebugControlPanel.h"

#include <algorithm>
#include <exception>

#include "config/Settings.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "myUI/BasicButton.h"
#include "myUI/BasicNameLabel.h"
#include "myUI/CompoEvent.h"
#include "myUI/PageScrollBarHor.h"
#include "myUI/ScrollBarHorSpeed.h"
#include "platform/Stage.h"

namespace paxu {

DebugControlPanel::DebugControlPanel() {
  _added = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _added);
    init();
  });
}

DebugControlPanel::~DebugControlPanel() {
  // A panel that never reached the stage registered no listeners. Otherwise they must go, because
  // they capture this and FileManager would call into a destroyed panel.
  if (!_initialised) return;
  auto& fm = FileManager::getInstance();
  fm.removeEventListener(FileManager::FILE_LOADED, _fileLoaded);
  fm.removeEventListener(FileManager::PAGE_LOADED, _pageLoaded);
}

void DebugControlPanel::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setDebugControlPanel(self());
  auto& fm = FileManager::getInstance();
  _fileLoaded = fm.addEventListener(FileManager::FILE_LOADED, [this](Event&) { onFileEvent(); });
  _pageLoaded = fm.addEventListener(FileManager::PAGE_LOADED, [this](Event&) { onFileEvent(); });
  on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) { onClick(e); });
}

std::string DebugControlPanel::filePathText() {
  const auto& fm = FileManager::getInstance();
  return FileManager::getFilePath() + "   (" + std::to_string(fm.fileSize() / 1024 / 1024) + " MB)";
}

std::string DebugControlPanel::pageText() {
  const auto& fm = FileManager::getInstance();
  // page() counts from 0, so the first of 20 pages reads 1 / 20.
  return "  P.   " + std::to_string(fm.page() + 1) + " / " + std::to_string(fm.totalPage());
}

void DebugControlPanel::resize() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double s = Settings::scale;
  const double w = Settings::isLandscape ? st->stageWidth() / 2.0 : st->stageWidth();
  // At the bottom of the screen, clear of the button row and the image panels' first row.
  setPosition(0, st->stageHeight() - 144 * s);
  createPanel(w, 144 * s);
}

std::shared_ptr<BasicButton> DebugControlPanel::addButton(const std::string& label, double x,
                                                          double y, double w, double h) {
  auto b = make<BasicButton>(label, w, h);
  b->setPosition(x, y);
  addChild(b);
  _buttons[b.get()] = b;
  return b;
}

std::shared_ptr<BasicButton> DebugControlPanel::button(const std::string& label) const {
  // The map is keyed by widget address for onClick, so finding a label means walking it. An
  // unknown label gives null.
  for (const auto& [node, b] : _buttons)
    if (b->label() == label) return b;
  return nullptr;
}

void DebugControlPanel::createPanel(double width, double height) {
  // Read before the old button is dropped, so a layout change during play leaves the new button
  // lit.
  const bool playing = _play && _play->toggle();
  _width = width;
  _height = height;
  removeChildren();
  // The keys are raw addresses. Left in place, they would keep the old buttons alive and let
  // button() return one that is off the panel.
  _buttons.clear();
  graphics().clear();
  graphics().beginFill(BACKGROUND);
  graphics().drawRect(0, 0, width, height);
  graphics().endFill();
  // At width 900 the top row splits into 675 for the path and 112.5 each for page and FILE. The
  // middle row has three buttons of 100 and a speed slider of 600.
  const double row = height / 3;

  _path = make<BasicNameLabel>(FileManager::getFilePath().empty() ? "" : filePathText(),
                               width * 3 / 4, row);
  addChild(_path);
  _page =
      make<BasicNameLabel>(FileManager::getInstance().hasPages() ? pageText() : "", width / 8, row);
  _page->setPosition(width * 3 / 4, 0);
  addChild(_page);
  addButton(TransportController::FILE, width * 7 / 8, 0, width / 8, row);

  _play = addButton(TransportController::PLAY, 0, row, width / 9, row);
  _play->setToggleMode(true);
  if (playing) _play->toggleOn();
  addButton(TransportController::NEXT_KOMA, width / 9, row, width / 9, row);
  addButton(TransportController::NEXT_PAGE, width * 2 / 9, row, width / 9, row);

  _speed = make<ScrollBarHorSpeed>(width * 2 / 3, row, SPEED_MAX);
  _speed->setPosition(width / 3, row);
  addChild(_speed);
  int period = KomaAnimation::DEFAULT_TIMER_PERIOD;
  // An unreadable store leaves the default period.
  DataManager::getInstance().use("speed not read",
                                 [&](DataManager& store) { period = store.getTimerPeriod(); });
  // The thumb is placed before the CHANGE listener is added, so placing it cannot come back as a
  // speed command.
  _speed->setTumbPos(period);
  KomaAnimation::getInstance().setTIMER_PERIOD(period);
  _speed->on<CompoEvent>(CompoEvent::CHANGE,
                         [this](CompoEvent& e) { onSpeedChange(e.intValue()); });

  // The slider's top value is the last page index: 20 pages give 19, and no pages give 0 instead
  // of -1.
  _pageSlider =
      make<PageScrollBarHor>(width, row, std::max(0, FileManager::getInstance().totalPage() - 1));
  _pageSlider->setPosition(0, row * 2);
  addChild(_pageSlider);
  _pageSlider->on<CompoEvent>(CompoEvent::CHANGE,
                              [this](CompoEvent& e) { onPageChange(e.intValue()); });
}

void DebugControlPanel::onClick(MouseEvent& e) {
  // Clicks on the sliders, labels or background find no entry and end here.
  auto it = _buttons.find(dynamic_cast<const DisplayObject*>(e.target()));
  if (it == _buttons.end()) return;
  // A copy, so the label outlives the map entry should the command lead to a new layout.
  const std::string label = it->second->label();
  // Pressing any other button ends the lit play state before its command is sent.
  if (it->second != _play && _play) _play->toggleOff();
  TransportController::getInstance().transport(label);
}

// A period of 0 would make the animation's timer fire without pause.
void DebugControlPanel::onSpeedChange(int timerPeriod) {
  TransportController::getInstance().dispatch(Command::setSpeed(std::max(1, timerPeriod)));
}

void DebugControlPanel::onPageChange(int page) {
  // With no pages open this refuses even page 0, the one value the slider's range then holds.
  if (page < 0 || page >= FileManager::getInstance().totalPage()) return;
  TransportController::getInstance().dispatch(Command::goToPage(page));
}

void DebugControlPanel::onFileEvent() {
  // File events can arrive after init but before the first createPanel, when neither label exists.
  if (_path) _path->setText(filePathText());
  if (_page) _page->setText(pageText());
}

}  // namespace paxu
