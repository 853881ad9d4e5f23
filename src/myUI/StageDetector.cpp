#include "myUI/StageDetector.h"

#include "platform/Stage.h"

namespace paxu {

StageDetector::StageDetector(DisplayObject* node) { setWatchedObject(node); }

StageDetector::~StageDetector() { unlisten(); }

void StageDetector::setWatchedObject(DisplayObject* node) {
  unlisten();
  _watched = node;
  _on = node && onDisplay(node);
  if (node) listenOn(topmost(node));
}

void StageDetector::dispose() {
  unlisten();
  _watched = nullptr;
  _on = false;
}

// Judged by the chain of parents: the display tells a node of its addition before it gives the
// node its stage.
bool StageDetector::onDisplay(DisplayObject* node) {
  return dynamic_cast<Stage*>(topmost(node)) != nullptr;
}

DisplayObject* StageDetector::topmost(DisplayObject* node) {
  while (node->parent()) node = node->parent();
  return node;
}

void StageDetector::listenOn(DisplayObject* root) {
  _root = root;
  _rootRef = root == _watched ? std::weak_ptr<DisplayObject>() : root->self();
  _addedId = root->addEventListener(Event::ADDED, [this](Event& e) { onAdded(e); });
  _removedId = root->addEventListener(Event::REMOVED, [this](Event& e) { onRemoved(e); });
}

// The watched node lives as long as this detector; another root may be gone already, and a
// stage is never owned by a shared pointer.
bool StageDetector::rootAlive() const {
  if (!_root) return false;
  return _root == _watched || !_rootRef.expired() ||
         static_cast<DisplayObject*>(Stage::current()) == _root;
}

void StageDetector::unlisten() {
  if (rootAlive()) {
    _root->removeEventListener(Event::ADDED, _addedId);
    _root->removeEventListener(Event::REMOVED, _removedId);
  }
  _root = nullptr;
  _rootRef.reset();
  _addedId = _removedId = 0;
}

void StageDetector::onAdded(Event& e) {
  if (e.target() != static_cast<EventDispatcher*>(_root)) return;
  DisplayObject* root = _root;
  bool nowOn = onDisplay(_watched);
  unlisten();
  listenOn(topmost(root));
  if (nowOn && !_on) {
    _on = true;
    Event added(ADDED_TO_STAGE);
    dispatchEvent(added);
  }
}

void StageDetector::onRemoved(Event& e) {
  if (!_on) return;
  for (DisplayObject* n = _watched; n; n = n->parent()) {
    if (e.target() != static_cast<EventDispatcher*>(n)) continue;
    unlisten();
    listenOn(n);
    _on = false;
    Event removed(REMOVED_FROM_STAGE);
    dispatchEvent(removed);
    return;
  }
}

}  // namespace paxu
