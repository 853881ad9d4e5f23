#pragma once
// The display tree: nodes with position, scale, alpha, visibility and child order.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/Geom.h"
#include "platform/EventDispatcher.h"
#include "platform/Graphics.h"

class QPainter;

namespace paxu {

class DisplayObjectContainer;
class Stage;

// A drop shadow drawn under a node's whole content.
struct DropShadow {
  double distance = 4;
  double angle = 45;  // degrees
  std::uint32_t color = 0x000000;
  double alpha = 1;
  double blur = 4;
};

class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
 public:
  DisplayObject();
  ~DisplayObject() override;

  virtual std::string className() const { return "DisplayObject"; }
  // For the tree dump: a button's command label, a text field's text.
  virtual std::string label() const { return {}; }
  virtual std::string text() const { return {}; }

  std::string name;

  double x() const { return _x; }
  double y() const { return _y; }
  void setX(double v);
  void setY(double v);
  void setPosition(double x, double y) {
    setX(x);
    setY(y);
  }
  double scaleX() const { return _scaleX; }
  double scaleY() const { return _scaleY; }
  void setScaleX(double v);
  void setScaleY(double v);
  void setScale(double v) {
    setScaleX(v);
    setScaleY(v);
  }
  double alpha() const { return _alpha; }
  void setAlpha(double v);
  bool visible() const { return _visible; }
  void setVisible(bool v);

  // Displayed size in the parent's coordinates (content bounds times scale). Setting it changes
  // the scale, as long as the node has content.
  virtual double width() const;
  virtual double height() const;
  virtual void setWidth(double w);
  virtual void setHeight(double h);

  bool mouseEnabled = true;
  bool doubleClickEnabled = false;
  // The hint the window shows when the pointer rests on this node or its children: what it
  // does and its key. Read when shown, so it can follow settings.
  std::function<std::string()> toolTip;
  // Nodes that take pointer input themselves (sprites, text fields, the stage).
  virtual bool isInteractive() const { return false; }

  std::vector<DropShadow> filters;
  // When set, nothing of this node or its children is drawn outside this local rectangle.
  std::optional<Rectangle> clipRect;
  // Drawn once into a picture of its own and then from that picture, as long as nothing in it
  // changes (a panel beside an animation).
  bool cacheAsBitmap = false;
  // The same for each child of this node (the controls of a band).
  bool cacheChildrenAsBitmaps = false;
  // Changes with whatever this node draws itself (not its position or its children).
  virtual std::uint64_t contentVersion() const { return _contentVersion; }
  // Unique in the process: no two nodes, present or past, share it.
  std::uint64_t serial() const { return _serial; }

  DisplayObjectContainer* parent() const { return _parent; }
  Stage* stage() const { return _stage; }
  std::shared_ptr<DisplayObject> self() { return weak_from_this().lock(); }

  // Bounds of this node's own content and its children, in its own coordinates.
  virtual Rectangle localBounds() const;
  // Bounds in the coordinates of target (the stage when null).
  Rectangle getBounds(const DisplayObject* target = nullptr) const;
  Matrix transform() const { return {_scaleX, 0, 0, _scaleY, _x, _y}; }
  Matrix concatenatedTransform() const;  // local to stage
  Point localToGlobal(Point p) const;
  Point globalToLocal(Point p) const;
  // Whether the stage point lies on this node's content or children.
  bool hitTestPoint(double stageX, double stageY) const;

  bool dispatchEvent(Event& event) override;
  using EventDispatcher::dispatchEvent;

  // Rendering: draw own content in local coordinates (children are drawn by the renderer).
  virtual void paintContent(QPainter&) {}
  virtual bool hasContent() const { return false; }
  // Whether a local point lies on this node's own content.
  virtual bool contentContains(Point) const { return false; }
  // Own content only, local coordinates.
  virtual Rectangle contentBounds() const { return {}; }

  // Marks the stage for redrawing.
  static void invalidate();
  // Marks the stage for redrawing where this node can show (its pixels changed in place).
  void invalidateShown() { invalidateWithinClip(); }
  static bool consumeInvalid();
  // Whether anything was invalidated since the last consumeInvalid.
  static bool isInvalid();
  // Counts every invalidation, consumed or not.
  static std::uint64_t invalidations();
  // Where the changes since the last consumeInvalid can show, in stage coordinates, as a few
  // rectangles: for each node changed, where it was last drawn and where it is now, inside its
  // ancestors' clips (a whole clip when too many changed inside it). nullopt when nothing changed
  // or a change may show anywhere.
  static std::optional<std::vector<Rectangle>> invalidAreas();

  // Where the window last drew this node, in stage coordinates, with room for strokes and
  // shadows; none when it never drew it on the stage itself. Kept by the renderer: a drawing
  // of only part of the window can only widen it.
  const std::optional<Rectangle>& shownArea() const { return _shownArea; }
  void noteShown(const Rectangle& area, bool exact) {
    _shownArea = exact || !_shownArea ? area : _shownArea->united(area);
  }
  // Where this node can show now, in stage coordinates, with the same room, inside its
  // ancestors' clips; empty when it is hidden or not on the stage.
  Rectangle currentArea() const;
  // localBounds as far as the node's own clip lets it show.
  Rectangle drawnBounds() const {
    return clipRect ? localBounds().intersection(*clipRect) : localBounds();
  }
  // The room around a node's bounds that its strokes, smoothing and shadows may paint into.
  double paintPadding() const;

 protected:
  // What the node draws has changed: marks the stage for redrawing.
  void contentChanged() {
    ++_contentVersion;
    invalidateWithinClip();
  }
  // Marks the stage for redrawing where this node's place, look and visibility can show:
  // inside its nearest clipping ancestor.
  void invalidateWithinClip();
  // The same for a node about to leave the tree: where it was drawn is looked up at once.
  void invalidateBeforeRemoval();
  // Adds the area of the nearest clipping ancestor; false when there is none.
  bool invalidateClip();
  // Whether the node lies under a clip, and what the changes so far ask of it: CLIP_NONE,
  // CLIP_SOME (a part of it), CLIP_ASKED (all of it already), CLIP_UNKNOWN (a clip that cannot
  // be placed: the whole stage is asked for).
  enum { CLIP_NONE, CLIP_SOME, CLIP_ASKED, CLIP_UNKNOWN };
  int clipState();
  const DisplayObjectContainer* clippingAncestor() const;
  // The node's clip in stage coordinates.
  static Rectangle clipOnStage(const DisplayObject& clipped);
  friend class DisplayObjectContainer;
  friend class Graphics;
  void setStageRecursive(Stage* stage);
  virtual void forEachChild(const std::function<void(DisplayObject&)>&) const {}

 private:
  double _x = 0, _y = 0, _scaleX = 1, _scaleY = 1, _alpha = 1;
  bool _visible = true;
  DisplayObjectContainer* _parent = nullptr;
  Stage* _stage = nullptr;
  std::uint64_t _contentVersion = 0;
  std::uint64_t _serial;
  std::optional<Rectangle> _shownArea;
  std::uint64_t _listedChanged = 0;  // the round of changes it was last listed in
};

using DisplayObjectPtr = std::shared_ptr<DisplayObject>;

class DisplayObjectContainer : public DisplayObject {
 public:
  ~DisplayObjectContainer() override;
  std::string className() const override { return "DisplayObjectContainer"; }
  bool isInteractive() const override { return true; }

  bool mouseChildren = true;

  // Adding a node that has a parent moves it. Returns the child.
  DisplayObjectPtr addChild(DisplayObjectPtr child);
  DisplayObjectPtr addChildAt(DisplayObjectPtr child, int index);
  DisplayObjectPtr removeChild(DisplayObject* child);
  DisplayObjectPtr removeChildAt(int index);
  void removeChildren();
  bool contains(const DisplayObject* node) const;  // itself or a descendant
  int numChildren() const { return int(_children.size()); }
  DisplayObjectPtr getChildAt(int index) const;
  int getChildIndex(const DisplayObject* child) const;  // -1 when not a child
  void setChildIndex(DisplayObject* child, int index);
  DisplayObjectPtr getChildByName(const std::string& name) const;
  const std::vector<DisplayObjectPtr>& children() const { return _children; }

  Rectangle localBounds() const override;

  // The deepest interactive node under the stage point that takes pointer input, or null.
  DisplayObject* hitTarget(double stageX, double stageY);

 protected:
  void forEachChild(const std::function<void(DisplayObject&)>& fn) const override;

 private:
  void detach(DisplayObject* child);
  std::vector<DisplayObjectPtr> _children;
};

// A node with its own vector drawing, under its children if it has any.
template <class Base>
class Drawing : public Base {
 public:
  Drawing() { _graphics.setOwner(this); }
  Graphics& graphics() { return _graphics; }
  void paintContent(QPainter& p) override { _graphics.paint(p); }
  bool hasContent() const override { return !_graphics.empty(); }
  bool contentContains(Point p) const override { return _graphics.contains(p); }
  Rectangle contentBounds() const override { return _graphics.bounds(); }
  std::uint64_t contentVersion() const override {
    return Base::contentVersion() * 1000003u + _graphics.version();
  }

 private:
  Graphics _graphics;
};

class Sprite : public Drawing<DisplayObjectContainer> {
 public:
  std::string className() const override { return "Sprite"; }
  bool buttonMode = false;
};

class Shape : public Drawing<DisplayObject> {
 public:
  std::string className() const override { return "Shape"; }
};

template <class T, class... A>
std::shared_ptr<T> make(A&&... a) {
  return std::make_shared<T>(std::forward<A>(a)...);
}

}  // namespace paxu
