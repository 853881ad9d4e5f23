/*
 * Keeps three mouse listeners on the stage above a widget while the widget is displayed. The
 * detector's events drive hook() and unhook(), and _stage tells whether the listeners are in
 * place: set by a successful hook(), null after unhook().
 */
#include "myUI/WindowPointer.h"

#include "platform/Stage.h"

namespace paxu {

WindowPointer::WindowPointer(DisplayObject* owner, Handlers handlers)
    : _owner(owner), _handlers(std::move(handlers)), _detector(owner) {
  _detector.addEventListener(StageDetector::ADDED_TO_STAGE, [this](Event&) { hook(); });
  _detector.addEventListener(StageDetector::REMOVED_FROM_STAGE, [this](Event&) { unhook(); });
  // An owner already on display may have no arrival left to report, so it is hooked at once.
  if (_detector.isOnStage()) hook();
}

WindowPointer::~WindowPointer() { unhook(); }

void WindowPointer::hook() {
  unhook();
  DisplayObject* top = _owner;
  while (top->parent()) top = top->parent();
  _stage = dynamic_cast<Stage*>(top);
  if (!_stage) return;
  _moveId = _stage->on<MouseEvent>(MouseEvent::MOUSE_MOVE, [this](MouseEvent& e) {
    if (_handlers.move) _handlers.move(e);
  });
  _upId = _stage->on<MouseEvent>(MouseEvent::MOUSE_UP, [this](MouseEvent& e) {
    if (_handlers.up) _handlers.up(e);
  });
  _leaveId = _stage->addEventListener(MouseEvent::MOUSE_LEAVE, [this](Event&) {
    if (_handlers.leave) _handlers.leave();
  });
}

void WindowPointer::unhook() {
  // The pointer is compared before it is used: a stage that is no longer current is just
  // forgotten.
  if (_stage && _stage == Stage::current()) {
    _stage->removeEventListener(MouseEvent::MOUSE_MOVE, _moveId);
    _stage->removeEventListener(MouseEvent::MOUSE_UP, _upId);
    _stage->removeEventListener(MouseEvent::MOUSE_LEAVE, _leaveId);
  }
  _stage = nullptr;
}

}  // namespace paxu
