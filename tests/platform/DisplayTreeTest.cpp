#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

std::shared_ptr<Sprite> box(double x, double y, double w, double h) {
  auto s = make<Sprite>();
  s->graphics().beginFill(0xFF0000);
  s->graphics().drawRect(0, 0, w, h);
  s->graphics().endFill();
  s->setPosition(x, y);
  return s;
}

TEST(DisplayTree, EventsBubbleFromTargetToRootInOrder) {
  Stage stage(200, 200);
  auto outer = make<Sprite>();
  auto inner = make<Sprite>();
  stage.addChild(outer);
  outer->addChild(inner);
  std::vector<std::string> seen;
  for (auto* n : std::initializer_list<DisplayObject*>{&stage, outer.get(), inner.get()})
    n->addEventListener("ping", [&seen, n](Event& e) {
      seen.push_back(n->className() + (e.target() == n ? "*" : ""));
    });
  Event bubbling("ping", true);
  inner->dispatchEvent(bubbling);
  EXPECT_EQ(seen, (std::vector<std::string>{"Sprite*", "Sprite", "Stage"}));

  seen.clear();
  Event flat("ping", false);
  inner->dispatchEvent(flat);
  EXPECT_EQ(seen.size(), 1u);

  seen.clear();
  outer->addEventListener("ping", [](Event& e) { e.stopPropagation(); });
  Event stopped("ping", true);
  inner->dispatchEvent(stopped);
  EXPECT_EQ(seen, (std::vector<std::string>{"Sprite*", "Sprite"}));
}

TEST(DisplayTree, ListenersMayChangeDuringDispatch) {
  EventDispatcher d;
  int a = 0, b = 0, late = 0;
  ListenerId idB = 0;
  d.addEventListener("x", [&](Event&) {
    ++a;
    d.removeEventListener("x", idB);  // b must not run in this dispatch
    d.addEventListener("x", [&](Event&) { ++late; });
  });
  idB = d.addEventListener("x", [&](Event&) { ++b; });
  d.dispatchEvent(Event("x"));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(late, 0);
  d.dispatchEvent(Event("x"));
  EXPECT_EQ(late, 1);
}

TEST(DisplayTree, StageAttachmentReachesEveryDescendant) {
  Stage stage(100, 100);
  auto parent = make<Sprite>();
  auto child = make<Sprite>();
  parent->addChild(child);
  int added = 0, removed = 0;
  child->addEventListener(Event::ADDED_TO_STAGE, [&](Event&) { ++added; });
  child->addEventListener(Event::REMOVED_FROM_STAGE, [&](Event&) { ++removed; });
  EXPECT_EQ(child->stage(), nullptr);
  stage.addChild(parent);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(child->stage(), &stage);
  stage.addChild(parent);  // re-adding to the same parent only reorders
  EXPECT_EQ(added, 1);
  stage.removeChild(parent.get());
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(child->stage(), nullptr);
}

TEST(DisplayTree, ListenerMayRemoveItsOwnNodeMidDispatch) {
  Stage stage(100, 100);
  auto holder = make<Sprite>();
  stage.addChild(holder);
  std::weak_ptr<Sprite> weak;
  {
    auto node = make<Sprite>();
    weak = node;
    holder->addChild(node);
  }
  int afterRemoval = 0;
  weak.lock()->addEventListener(
      "bye", [&](Event& e) { holder->removeChild(static_cast<DisplayObject*>(e.target())); });
  holder->addEventListener("bye", [&](Event&) { ++afterRemoval; });
  Event e("bye", true);
  weak.lock()->dispatchEvent(e);
  EXPECT_EQ(afterRemoval, 1);  // the path was fixed before the first listener ran
  EXPECT_TRUE(weak.expired());
}

TEST(DisplayTree, HitTestingFindsDeepestInteractiveNode) {
  Stage stage(300, 300);
  auto panel = box(10, 10, 200, 200);
  auto button = box(20, 20, 50, 50);
  auto icon = make<Shape>();  // shapes take no pointer: hits go to their sprite
  icon->graphics().beginFill(0);
  icon->graphics().drawRect(0, 0, 10, 10);
  button->addChild(icon);
  panel->addChild(button);
  stage.addChild(panel);

  EXPECT_EQ(stage.hitTarget(35, 35), button.get());  // on the icon
  EXPECT_EQ(stage.hitTarget(60, 60), button.get());  // on the button's own fill
  EXPECT_EQ(stage.hitTarget(150, 150), panel.get());
  EXPECT_EQ(stage.hitTarget(250, 250), &stage);  // nothing else there: the stage itself

  panel->mouseChildren = false;  // the panel takes all input itself
  EXPECT_EQ(stage.hitTarget(35, 35), panel.get());
  panel->mouseChildren = true;
  button->mouseEnabled = false;
  EXPECT_EQ(stage.hitTarget(60, 60), panel.get());
  button->setVisible(false);
  EXPECT_EQ(stage.hitTarget(35, 35), panel.get());
}

TEST(DisplayTree, BoundsAndCoordinatesFollowScaleAndPosition) {
  Stage stage(500, 500);
  auto outer = box(100, 50, 10, 10);
  outer->setScale(2);
  auto inner = box(5, 5, 20, 10);
  outer->addChild(inner);
  stage.addChild(outer);
  Point g = inner->localToGlobal({1, 1});
  EXPECT_DOUBLE_EQ(g.x, 100 + 2 * 6);
  EXPECT_DOUBLE_EQ(g.y, 50 + 2 * 6);
  Rectangle b = inner->getBounds();
  EXPECT_DOUBLE_EQ(b.width, 40);
  EXPECT_DOUBLE_EQ(b.height, 20);
  EXPECT_DOUBLE_EQ(outer->width(), 2 * 25);
  inner->setWidth(10);
  EXPECT_DOUBLE_EQ(inner->scaleX(), 0.5);
  Point l = inner->globalToLocal(g);
  EXPECT_NEAR(l.x, 2, 1e-9);  // the new scale halves the local offset back
}

TEST(DisplayTree, PointerInputMakesClicksDoubleClicksAndSwipes) {
  Stage stage(400, 400);
  auto pad = box(0, 0, 400, 400);
  pad->doubleClickEnabled = true;
  stage.addChild(pad);
  std::vector<std::string> seen;
  for (auto t :
       {MouseEvent::MOUSE_DOWN, MouseEvent::MOUSE_UP, MouseEvent::CLICK, MouseEvent::DOUBLE_CLICK})
    pad->addEventListener(t, [&seen, t](Event&) { seen.push_back(t); });
  pad->on<TransformGestureEvent>(
      TransformGestureEvent::GESTURE_SWIPE, [&](TransformGestureEvent& g) {
        seen.push_back("swipe " + std::to_string(g.offsetX) + "," + std::to_string(g.offsetY));
      });
  stage.pointerDown(100, 100);
  stage.pointerUp(100, 100);
  stage.pointerDown(101, 100);
  stage.pointerUp(101, 100);
  EXPECT_EQ(seen, (std::vector<std::string>{"mouseDown", "mouseUp", "click", "mouseDown", "mouseUp",
                                            "doubleClick"}));
  seen.clear();
  stage.pointerDown(300, 200);
  stage.pointerUp(100, 210);  // a leftward drag
  EXPECT_EQ(seen.back(), "swipe -1,0");
  stage.pointerDown(200, 300);
  stage.pointerUp(330, 170);  // diagonal: up and right
  EXPECT_EQ(seen.back(), "swipe 1,-1");
}

TEST(DisplayTree, WheelAndKeysReachTheirListeners) {
  Stage stage(100, 100);
  int delta = 0;
  stage.on<MouseEvent>(MouseEvent::MOUSE_WHEEL, [&](MouseEvent& e) { delta = e.delta; });
  stage.wheel(10, 10, -3);
  EXPECT_EQ(delta, -3);
  std::uint32_t code = 0;
  bool ctrl = false;
  stage.on<KeyboardEvent>(KeyboardEvent::KEY_DOWN, [&](KeyboardEvent& e) {
    code = e.keyCode;
    ctrl = e.ctrlKey;
  });
  stage.keyDown(Keyboard::Q, true);
  EXPECT_EQ(code, 81u);
  EXPECT_TRUE(ctrl);
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

// A frame in which only nodes inside one clipped area changed, their pixels included, asks for
// that area alone, in stage coordinates; a change that may show anywhere, a bitmap's outside
// every clip among them, asks for the whole stage.
TEST(DisplayTree, AFrameAsksToRedrawOnlyTheClippedAreaThatChanged) {
  Stage stage(200, 100);
  auto view = make<Sprite>();
  view->setPosition(30, 10);
  view->clipRect = Rectangle{0, 0, 120, 80};
  stage.addChild(view);
  auto inner = make<Sprite>();
  view->addChild(inner);
  auto layer = make<Bitmap>(std::make_shared<BitmapData>(10, 10, false, 0xFF00FF00));
  inner->addChild(layer);
  auto band = make<Bitmap>(std::make_shared<BitmapData>(10, 10, false, 0xFFFF0000));
  stage.addChild(band);
  std::vector<Rectangle> areas;
  int wholes = 0;
  stage.onRenderAreaRequest = [&](const Rectangle& r) { areas.push_back(r); };
  stage.onRenderRequest = [&] { ++wholes; };
  stage.tick();
  ASSERT_EQ(wholes, 1);  // the tree as built
  (void)Renderer::renderStage(stage);

  struct Step {
    const char* what;
    std::function<void()> change;
    bool whole;
  } steps[] = {
      {"a camera move",
       [&] {
         layer->setX(5.5);
         layer->setScale(2);
       },
       false},
      {"a layer fading", [&] { layer->setAlpha(0.5); }, false},
      // A bitmap not yet drawn, or drawn into, shows only inside the clip around it.
      {"a new picture on the layer",
       [&] { layer->setBitmapData(std::make_shared<BitmapData>(10, 10, false, 0xFF0000FF)); },
       false},
      {"pixels drawn in place", [&] { layer->bitmapData()->setPixel32(0, 0, 0xFF000000); }, false},
      {"pixels drawn in place in the band",
       [&] { band->bitmapData()->setPixel32(0, 0, 0xFF000000); }, true},
      {"a new picture on the layer, and the band drawn into",
       [&] {
         layer->setBitmapData(std::make_shared<BitmapData>(10, 10, false, 0xFF00FFFF));
         band->bitmapData()->setPixel32(1, 0, 0xFF000000);
       },
       true},
      {"a new picture on the band",
       [&] { band->setBitmapData(std::make_shared<BitmapData>(10, 10, false, 0xFF0000FF)); }, true},
      {"the band beside it", [&] { band->setX(3); }, true},
      {"both",
       [&] {
         layer->setX(7);
         band->setX(4);
       },
       true},
      {"the clipped node itself", [&] { view->setX(31); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    areas.clear();
    wholes = 0;
    s.change();
    stage.tick();
    if (s.whole) {
      EXPECT_EQ(wholes, 1);
      EXPECT_TRUE(areas.empty());
    } else {
      EXPECT_EQ(wholes, 0);
      ASSERT_EQ(areas.size(), 1u);
      EXPECT_EQ(areas[0].x, view->x());
      EXPECT_EQ(areas[0].y, 10);
      EXPECT_EQ(areas[0].width, 120);
      EXPECT_EQ(areas[0].height, 80);
    }
    // Drawn as a window draws: the bitmaps' pixels are now on screen.
    (void)Renderer::renderStage(stage);
  }
  // Nothing changed: nothing asked for.
  areas.clear();
  wholes = 0;
  stage.tick();
  EXPECT_EQ(wholes, 0);
  EXPECT_TRUE(areas.empty());
}

}  // namespace
}  // namespace paxu
