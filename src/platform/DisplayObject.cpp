#include "platform/DisplayObject.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/Graphics.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
bool g_invalid = true;
std::uint64_t g_invalidations = 0;
bool g_invalidEverywhere = true;
// The clipped areas that changes inside them showed in, one entry a clip (the page view and a
// control band changing in one frame are two areas, not the box around both).
std::vector<Rectangle> g_invalidClips;
// The nodes under no clip changed since the last consumeInvalid; looked up when a frame asks
// where the changes show, as they are by then.
std::vector<std::weak_ptr<DisplayObject>> g_changed;
std::uint64_t g_round = 1;
// Areas looked up at once: where removed nodes were.
std::vector<Rectangle> g_fixed;
// More changes than this, or more areas than that, and the frame redraws one box around them.
constexpr std::size_t MAX_CHANGED = 64;
constexpr std::size_t MAX_AREAS = 12;
constexpr std::size_t MAX_JOINED = 40;

// The node whose drawing on the stage holds this one's pixels, where the renderer notes no
// place for the nodes inside it: the outermost ancestor drawn with a shadow, or drawn from a
// picture inside another picture; else the node itself (a picture drawn on the window notes
// where each node in it lands).
const DisplayObject& drawnWith(const DisplayObject& n) {
  std::vector<const DisplayObject*> chain;
  for (const DisplayObject* a = &n; a; a = a->parent()) chain.push_back(a);
  bool inPicture = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const DisplayObject* a = *it;
    if (!a->filters.empty()) return *a;
    if (a->cacheAsBitmap || (a->parent() && a->parent()->cacheChildrenAsBitmaps)) {
      if (inPicture) return *a;
      inPicture = true;
    }
  }
  return n;
}
double areaOf(const Rectangle& r) { return r.isEmpty() ? 0 : r.width * r.height; }

// Joins areas whose box adds little to them (the buttons of a rebuilt band, a node's place
// before and after a small move), then the pairs that add least until few are left.
void mergeAreas(std::vector<Rectangle>& rs) {
  // An area inside another adds nothing (the buttons of a rebuilt panel drawn from one picture
  // all ask for the picture's place).
  auto inside = [](const Rectangle& a, const Rectangle& b) {
    return a.x >= b.x && a.y >= b.y && a.right() <= b.right() && a.bottom() <= b.bottom();
  };
  for (std::size_t i = 0; i < rs.size();) {
    bool held = false;
    for (std::size_t j = 0; j < rs.size() && !held; ++j)
      held = j != i && inside(rs[i], rs[j]) && (!inside(rs[j], rs[i]) || j < i);
    if (held)
      rs.erase(rs.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
  if (rs.size() > MAX_JOINED) {
    // Too many to weigh against each other (a panel built): one box around them.
    Rectangle box = rs.front();
    for (const Rectangle& r : rs) box = box.united(r);
    rs.assign(1, box);
    return;
  }
  auto joinBest = [&](bool cheapOnly) {
    std::size_t bi = 0, bj = 0;
    double best = 1e300;
    for (std::size_t i = 0; i < rs.size(); ++i)
      for (std::size_t j = i + 1; j < rs.size(); ++j) {
        const double added = areaOf(rs[i].united(rs[j])) - areaOf(rs[i]) - areaOf(rs[j]) +
                             areaOf(rs[i].intersection(rs[j]));
        if (added < best) {
          best = added;
          bi = i;
          bj = j;
        }
      }
    if (best == 1e300 || (cheapOnly && best > 256 + 0.1 * std::min(areaOf(rs[bi]), areaOf(rs[bj]))))
      return false;
    rs[bi] = rs[bi].united(rs[bj]);
    rs.erase(rs.begin() + std::ptrdiff_t(bj));
    return true;
  };
  while (rs.size() > 1 && joinBest(true)) {
  }
  while (rs.size() > MAX_AREAS) joinBest(false);
}
}  // namespace

void DisplayObject::invalidate() {
  g_invalid = true;
  ++g_invalidations;
  g_invalidEverywhere = true;
  Stage::wake();
}

void DisplayObject::invalidateWithinClip() {
  g_invalid = true;
  ++g_invalidations;
  Stage::wake();
  if (g_invalidEverywhere) return;
  // Under a clip the change shows inside it, and only where the node was drawn or is now:
  // looked up when a frame asks. A clip already asked for whole holds it.
  const int clip = clipState();
  if (clip == CLIP_UNKNOWN || clip == CLIP_ASKED) return;
  // A node off the stage shows nowhere: its arrival will redraw where it lands.
  if (!_stage || _listedChanged == g_round) return;
  std::weak_ptr<DisplayObject> w = weak_from_this();
  if (w.expired() || g_changed.size() >= MAX_CHANGED) {
    // Too many to look up one by one: the whole clip, or the whole stage under none.
    if (!(clip == CLIP_SOME && invalidateClip())) g_invalidEverywhere = true;
    return;
  }
  _listedChanged = g_round;
  g_changed.push_back(std::move(w));
}

void DisplayObject::invalidateBeforeRemoval() {
  g_invalid = true;
  ++g_invalidations;
  Stage::wake();
  if (g_invalidEverywhere || !_stage) return;
  const int clip = clipState();
  if (clip == CLIP_UNKNOWN || clip == CLIP_ASKED) return;
  if (g_fixed.size() >= MAX_CHANGED) {
    if (!(clip == CLIP_SOME && invalidateClip())) g_invalidEverywhere = true;
    return;
  }
  // Looked up now, while the node still hangs where it was drawn.
  const DisplayObject& shown = drawnWith(*this);
  if (shown._shownArea) g_fixed.push_back(*shown._shownArea);
  g_fixed.push_back(shown.currentArea());
}

const DisplayObjectContainer* DisplayObject::clippingAncestor() const {
  for (const DisplayObjectContainer* a = _parent; a; a = a->parent())
    if (a->clipRect) return a;
  return nullptr;
}

Rectangle DisplayObject::clipOnStage(const DisplayObject& a) {
  const Rectangle& c = *a.clipRect;
  const Point tl = a.localToGlobal({c.x, c.y}), br = a.localToGlobal({c.right(), c.bottom()});
  return {tl.x, tl.y, br.x - tl.x, br.y - tl.y};
}

int DisplayObject::clipState() {
  const DisplayObjectContainer* a = clippingAncestor();
  if (!a) return CLIP_NONE;
  if (!a->stage() || a->_scaleX <= 0 || a->_scaleY <= 0) {
    // Where it shows cannot be told: everywhere.
    g_invalidEverywhere = true;
    return CLIP_UNKNOWN;
  }
  const Rectangle r = clipOnStage(*a);
  for (const Rectangle& known : g_invalidClips)
    if (known.x <= r.x && known.y <= r.y && known.right() >= r.right() &&
        known.bottom() >= r.bottom())
      return CLIP_ASKED;
  return CLIP_SOME;
}

bool DisplayObject::invalidateClip() {
  // Whatever this node did, before and after, shows only inside its nearest clipping
  // ancestor.
  const DisplayObjectContainer* a = clippingAncestor();
  if (!a) return false;
  if (!a->stage() || a->_scaleX <= 0 || a->_scaleY <= 0 || g_invalidClips.size() >= MAX_AREAS) {
    g_invalidEverywhere = true;
    return true;
  }
  g_invalidClips.push_back(clipOnStage(*a));
  return true;
}

std::optional<std::vector<Rectangle>> DisplayObject::invalidAreas() {
  if (!g_invalid || g_invalidEverywhere) return std::nullopt;
  std::vector<Rectangle> out;
  auto add = [&](const Rectangle& r) {
    if (!r.isEmpty()) out.push_back(r);
  };
  for (const Rectangle& r : g_invalidClips) add(r);
  for (const Rectangle& r : g_fixed) add(r);
  for (const auto& w : g_changed) {
    auto n = w.lock();
    if (!n) continue;  // gone with a removal, which redraws everything
    const DisplayObject& shown = drawnWith(*n);
    if (shown._shownArea) add(*shown._shownArea);
    add(shown.currentArea());
  }
  mergeAreas(out);
  return out;
}

Rectangle DisplayObject::currentArea() const {
  if (!_stage) return {};
  for (const DisplayObject* a = this; a; a = a->_parent)
    if (!a->_visible || a->_alpha <= 0) return {};
  const Rectangle b = drawnBounds();
  if (b.isEmpty()) return {};
  const Rectangle r = concatenatedTransform().mapRect(b);
  const double pad = paintPadding();
  Rectangle area{r.x - pad, r.y - pad, r.width + 2 * pad, r.height + 2 * pad};
  // Nothing shows outside the ancestors' clips (the painter keeps the pixels whose centre lies
  // inside, and the window repaints whole pixels around what is asked).
  for (const DisplayObject* a = _parent; a && !area.isEmpty(); a = a->_parent)
    if (a->clipRect) area = area.intersection(clipOnStage(*a));
  return area;
}

double DisplayObject::paintPadding() const {
  double pad = 4;  // strokes and smoothing reach a little past the bounds
  if (filters.empty()) return pad;
  const Matrix m = concatenatedTransform();
  const double k = std::max({1.0, std::abs(m.a), std::abs(m.d)});
  for (const DropShadow& s : filters) pad += (std::ceil(s.blur * 2) + std::abs(s.distance)) * k;
  return pad;
}

std::uint64_t DisplayObject::invalidations() { return g_invalidations; }

bool DisplayObject::isInvalid() { return g_invalid; }

bool DisplayObject::consumeInvalid() {
  bool v = g_invalid;
  g_invalid = false;
  g_invalidEverywhere = false;
  g_invalidClips.clear();
  g_changed.clear();
  g_fixed.clear();
  ++g_round;
  return v;
}

DisplayObject::DisplayObject() {
  static std::uint64_t next = 0;
  _serial = ++next;
}
DisplayObject::~DisplayObject() = default;

void DisplayObject::setX(double v) {
  if (_x != v) {
    _x = v;
    invalidateWithinClip();
  }
}
void DisplayObject::setY(double v) {
  if (_y != v) {
    _y = v;
    invalidateWithinClip();
  }
}
void DisplayObject::setScaleX(double v) {
  if (_scaleX != v) {
    _scaleX = v;
    invalidateWithinClip();
  }
}
void DisplayObject::setScaleY(double v) {
  if (_scaleY != v) {
    _scaleY = v;
    invalidateWithinClip();
  }
}
void DisplayObject::setAlpha(double v) {
  v = std::clamp(v, 0.0, 1.0);
  if (_alpha != v) {
    _alpha = v;
    invalidateWithinClip();
  }
}
void DisplayObject::setVisible(bool v) {
  if (_visible != v) {
    _visible = v;
    invalidateWithinClip();
  }
}

Rectangle DisplayObject::localBounds() const { return contentBounds(); }

double DisplayObject::width() const { return localBounds().width * std::abs(_scaleX); }
double DisplayObject::height() const { return localBounds().height * std::abs(_scaleY); }

void DisplayObject::setWidth(double w) {
  double lw = localBounds().width;
  if (lw > 0) setScaleX(w / lw);
}
void DisplayObject::setHeight(double h) {
  double lh = localBounds().height;
  if (lh > 0) setScaleY(h / lh);
}

Matrix DisplayObject::concatenatedTransform() const {
  Matrix m = transform();
  for (const DisplayObject* p = _parent; p; p = p->_parent) m = m.then(p->transform());
  return m;
}

Rectangle DisplayObject::getBounds(const DisplayObject* target) const {
  Matrix m = concatenatedTransform();
  if (target) m = m.then(target->concatenatedTransform().inverted());
  Rectangle b = localBounds();
  if (b.width == 0 && b.height == 0) {
    Point o = m.map({0, 0});
    return {o.x, o.y, 0, 0};
  }
  return m.mapRect(b);
}

Point DisplayObject::localToGlobal(Point p) const { return concatenatedTransform().map(p); }
Point DisplayObject::globalToLocal(Point p) const {
  return concatenatedTransform().inverted().map(p);
}

bool DisplayObject::hitTestPoint(double stageX, double stageY) const {
  Point l = globalToLocal({stageX, stageY});
  if (hasContent() && contentContains(l)) return true;
  bool hit = false;
  forEachChild([&](DisplayObject& c) {
    if (!hit && c.visible() && c.hitTestPoint(stageX, stageY)) hit = true;
  });
  return hit;
}

void DisplayObject::setStageRecursive(Stage* stage) {
  if (_stage == stage) return;
  bool leaving = _stage && !stage;
  if (leaving) {
    Event e(Event::REMOVED_FROM_STAGE);
    dispatchEvent(e);
  }
  _stage = stage;
  forEachChild([&](DisplayObject& c) { c.setStageRecursive(stage); });
  if (stage) {
    Event e(Event::ADDED_TO_STAGE);
    dispatchEvent(e);
  }
}

bool DisplayObject::dispatchEvent(Event& event) {
  // The path is fixed before the first listener runs and kept alive for the whole dispatch,
  // so listeners may take nodes off the tree.
  std::vector<std::shared_ptr<DisplayObject>> keep;
  std::vector<DisplayObject*> path{this};
  if (auto s = self()) keep.push_back(s);
  if (event.bubbles())
    for (DisplayObject* p = _parent; p; p = p->_parent) {
      path.push_back(p);
      if (auto s = p->self()) keep.push_back(s);
    }
  event._target = this;
  auto* mouse = dynamic_cast<MouseEvent*>(&event);
  for (DisplayObject* node : path) {
    if (mouse) {
      Point l = node->globalToLocal({mouse->stageX, mouse->stageY});
      mouse->localX = l.x;
      mouse->localY = l.y;
    }
    node->notifyListeners(event);
    if (event.propagationStopped()) break;
  }
  return !event.isDefaultPrevented();
}

// ---- container --------------------------------------------------------------------------

DisplayObjectContainer::~DisplayObjectContainer() {
  for (auto& c : _children) c->_parent = nullptr;
}

void DisplayObjectContainer::forEachChild(const std::function<void(DisplayObject&)>& fn) const {
  auto copy = _children;
  for (auto& c : copy) fn(*c);
}

DisplayObjectPtr DisplayObjectContainer::addChild(DisplayObjectPtr child) {
  return addChildAt(std::move(child), -1);
}

DisplayObjectPtr DisplayObjectContainer::addChildAt(DisplayObjectPtr child, int index) {
  if (!child) throw std::invalid_argument("addChild: null child");
  if (child.get() == this || (dynamic_cast<DisplayObjectContainer*>(child.get()) &&
                              static_cast<DisplayObjectContainer*>(child.get())->contains(this)))
    throw std::invalid_argument("addChild: a node cannot contain itself");
  if (child->_parent == this) {
    setChildIndex(child.get(), index < 0 ? numChildren() - 1 : std::min(index, numChildren() - 1));
    return child;
  }
  if (child->_parent) child->_parent->removeChild(child.get());
  int n = numChildren();
  if (index < 0 || index > n) index = n;
  _children.insert(_children.begin() + index, child);
  child->_parent = this;
  Event added(Event::ADDED, true);
  child->dispatchEvent(added);
  if (stage()) child->setStageRecursive(stage());
  // Where it lands (and, for a node that was drawn before, where that was).
  child->invalidateWithinClip();
  return child;
}

void DisplayObjectContainer::detach(DisplayObject* child) {
  auto it =
      std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
  if (it == _children.end()) return;
  DisplayObjectPtr keep = *it;
  child->invalidateBeforeRemoval();
  Event removed(Event::REMOVED, true);
  child->dispatchEvent(removed);
  if (child->stage()) child->setStageRecursive(nullptr);
  it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
  if (it != _children.end()) _children.erase(it);
  child->_parent = nullptr;
}

DisplayObjectPtr DisplayObjectContainer::removeChild(DisplayObject* child) {
  if (!child || child->_parent != this) throw std::invalid_argument("removeChild: not a child");
  DisplayObjectPtr keep;
  for (auto& c : _children)
    if (c.get() == child) keep = c;
  detach(child);
  return keep;
}

DisplayObjectPtr DisplayObjectContainer::removeChildAt(int index) {
  auto c = getChildAt(index);
  if (!c) throw std::out_of_range("removeChildAt: index out of range");
  detach(c.get());
  return c;
}

void DisplayObjectContainer::removeChildren() {
  while (!_children.empty()) detach(_children.back().get());
}

bool DisplayObjectContainer::contains(const DisplayObject* node) const {
  for (const DisplayObject* n = node; n; n = n->parent())
    if (n == this) return true;
  return false;
}

DisplayObjectPtr DisplayObjectContainer::getChildAt(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return _children[index];
}

int DisplayObjectContainer::getChildIndex(const DisplayObject* child) const {
  for (int i = 0; i < numChildren(); ++i)
    if (_children[i].get() == child) return i;
  return -1;
}

void DisplayObjectContainer::setChildIndex(DisplayObject* child, int index) {
  int from = getChildIndex(child);
  if (from < 0) throw std::invalid_argument("setChildIndex: not a child");
  index = std::clamp(index, 0, numChildren() - 1);
  if (from == index) return;
  auto c = _children[from];
  _children.erase(_children.begin() + from);
  _children.insert(_children.begin() + index, c);
  c->invalidateWithinClip();
}

DisplayObjectPtr DisplayObjectContainer::getChildByName(const std::string& n) const {
  for (auto& c : _children)
    if (c->name == n) return c;
  return nullptr;
}

Rectangle DisplayObjectContainer::localBounds() const {
  Rectangle r = contentBounds();
  for (auto& c : _children) {
    if (!c->visible()) continue;
    Rectangle b = c->localBounds();
    if (b.isEmpty()) continue;
    r = r.united(c->transform().mapRect(b));
  }
  return clipRect ? r.intersection(*clipRect) : r;
}

DisplayObject* DisplayObjectContainer::hitTarget(double sx, double sy) {
  if (!visible()) return nullptr;
  if (mouseChildren) {
    for (int i = numChildren() - 1; i >= 0; --i) {
      DisplayObject* c = _children[i].get();
      if (!c->visible()) continue;
      if (auto* cc = dynamic_cast<DisplayObjectContainer*>(c)) {
        if (DisplayObject* t = cc->hitTarget(sx, sy)) return t;
      } else if (c->hitTestPoint(sx, sy)) {
        // Shapes and bitmaps take no input themselves: the hit belongs to this container.
        if (c->isInteractive() && c->mouseEnabled) return c;
        if (!c->isInteractive()) return mouseEnabled ? this : nullptr;
      }
    }
  } else if (hitTestPoint(sx, sy)) {
    return mouseEnabled ? this : nullptr;
  }
  if (hasContent() && contentContains(globalToLocal({sx, sy})) && mouseEnabled) return this;
  return nullptr;
}

}  // namespace paxu
