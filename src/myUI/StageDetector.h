#pragma once
// Tells when a node, or any of its ancestors, is put on or taken off the display, so a widget
// hooks its window-wide pointer handling only while it is shown.
#include <memory>

#include "platform/DisplayObject.h"

namespace paxu {

class StageDetector : public EventDispatcher {
 public:
  static constexpr const char* ADDED_TO_STAGE = "ADDED_TO_STAGE";
  static constexpr const char* REMOVED_FROM_STAGE = "REMOVED_FROM_STAGE";

  // The node may be one that is still being constructed.
  explicit StageDetector(DisplayObject* node);
  ~StageDetector() override;

  void setWatchedObject(DisplayObject* node);
  DisplayObject* getWatchedObject() const { return _watched; }
  bool isOnStage() const { return _on; }
  void dispose();

 private:
  static DisplayObject* topmost(DisplayObject* node);
  static bool onDisplay(DisplayObject* node);
  void listenOn(DisplayObject* root);
  void unlisten();
  bool rootAlive() const;
  void onAdded(Event& e);
  void onRemoved(Event& e);

  DisplayObject* _watched = nullptr;
  DisplayObject* _root = nullptr;
  std::weak_ptr<DisplayObject> _rootRef;
  bool _on = false;
  ListenerId _addedId = 0, _removedId = 0;
};

}  // namespace paxu
