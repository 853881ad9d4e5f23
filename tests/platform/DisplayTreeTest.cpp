#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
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

// What a frame asks to redraw. A changed node asks for where it was drawn and where it is now,
// inside the clips above it (a new page of the same size in the page view asks for the page,
// not for the whole view); a change that shows nowhere asks for nothing.
// Drawing only what was asked over the last picture always gives the picture of a whole
// drawing.
TEST(DisplayTree, AFrameAsksToRedrawOnlyWhereTheChangesShow) {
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
  auto caption = box(160, 60, 30, 20);  // a label in a band, drawn from its own picture
  auto bandPanel = make<Sprite>();
  bandPanel->cacheChildrenAsBitmaps = true;
  bandPanel->addChild(caption);
  stage.addChild(bandPanel);
  auto hidden = box(0, 80, 20, 20);
  hidden->setVisible(false);
  stage.addChild(hidden);
  const Rectangle clip{30, 10, 120, 80};
  // A second clipped area beside the first: a control band with its own clip.
  auto side = make<Sprite>();
  side->clipRect = Rectangle{0, 0, 25, 60};
  stage.addChild(side);
  auto dot = make<Bitmap>(std::make_shared<BitmapData>(5, 5, false, 0xFF0000FF));
  side->addChild(dot);

  QRegion asked;
  int wholes = 0;
  stage.onRenderAreaRequest = [&](const Rectangle& r) {
    asked += QRectF(r.x, r.y, r.width, r.height).toAlignedRect();
  };
  stage.onRenderRequest = [&] { ++wholes; };
  // The window's picture, drawn as the window draws: only what was asked, over what it shows.
  QImage screen(200, 100, QImage::Format_RGB32);
  auto present = [&] {
    QPainter p(&screen);
    Renderer::paintWindow(p, stage, wholes > 0 ? QRegion(screen.rect()) : asked, screen.size());
  };
  stage.tick();
  ASSERT_EQ(wholes, 1);  // the tree as built
  present();

  auto area = [](DisplayObject& n) { return n.getBounds(); };
  struct Step {
    const char* what;
    std::function<void()> change;
    // What must be redrawn, in stage pixels; empty when the whole stage must be, or nothing.
    std::function<std::vector<Rectangle>()> covers;
    bool whole;
    // Inside the clip and short of its far corner.
    bool insideTheClip;
  } steps[] = {
      {"a camera move",
       [&] {
         layer->setX(5.5);
         layer->setScale(2);
       },
       [&] {
         return std::vector{Rectangle{30, 10, 10, 10}, area(*layer)};
       },
       false, true},
      {"a layer fading", [&] { layer->setAlpha(0.5); }, [&] { return std::vector{area(*layer)}; },
       false, true},
      {"a new picture on the layer",
       [&] { layer->setBitmapData(std::make_shared<BitmapData>(10, 10, false, 0xFF0000FF)); },
       [&] { return std::vector{area(*layer)}; }, false, true},
      {"pixels drawn in place", [&] { layer->bitmapData()->setPixel32(0, 0, 0xFF000000); },
       [&] { return std::vector{area(*layer)}; }, false, true},
      {"a layer moved past the clip's edge", [&] { layer->setX(112); },
       [&] {
         return std::vector{Rectangle{35.5, 10, 20, 20}, Rectangle{142, 10, 8, 20}};
       },
       false, false},
      {"and back", [&] { layer->setX(5.5); },
       [&] {
         return std::vector{Rectangle{142, 10, 8, 20}, area(*layer)};
       },
       false, true},
      {"the band beside it", [&] { band->setX(3); },
       [&] {
         return std::vector{Rectangle{0, 0, 13, 10}};
       },
       false, false},
      {"both",
       [&] {
         layer->setX(7);
         band->setX(40);
       },
       [&] {
         return std::vector{Rectangle{35.5, 10, 20, 20}, area(*layer), Rectangle{3, 0, 10, 10},
                            area(*band)};
       },
       false, false},
      {"pixels of a bitmap under no clip",
       [&] {
         band->bitmapData()->fillRect({0, 0, 5, 5}, 0xFFFFFFFF);
       },
       [&] { return std::vector{area(*band)}; }, false, false},
      {"the clipped node itself", [&] { view->setX(20); },
       // its camera layer, 20 pixels square at 7 in it, before and after
       [&] {
         return std::vector{Rectangle{37, 10, 20, 20}, Rectangle{27, 10, 20, 20}};
       },
       false, false},
      {"a label redrawn inside its band's picture",
       [&] {
         caption->graphics().clear();
         caption->graphics().beginFill(0x00FF00);
         caption->graphics().drawRect(0, 0, 20, 20);
       },
       [&] { return std::vector{area(*caption)}; }, false, false},
      {"a change nobody sees", [&] { hidden->setX(5); }, [&] { return std::vector<Rectangle>{}; },
       false, false},
      {"a node shown", [&] { hidden->setVisible(true); },
       [&] { return std::vector{area(*hidden)}; }, false, false},
      {"a node added", [&] { stage.addChild(box(100, 0, 5, 5)); },
       [&] {
         return std::vector{Rectangle{100, 0, 5, 5}};
       },
       false, false},
      {"a node taken off the tree", [&] { stage.removeChild(band.get()); },
       [&] {
         return std::vector{Rectangle{40, 0, 10, 10}};
       },
       false, false},
      {"a button of a band rebuilt",
       [&] {
         bandPanel->removeChild(caption.get());
         caption = box(150, 70, 10, 10);
         bandPanel->addChild(caption);
       },
       [&] {
         return std::vector{Rectangle{160, 60, 20, 20}, area(*caption)};
       },
       false, false},
      {"a node brought to the top", [&] { stage.setChildIndex(hidden.get(), 0); },
       [&] { return std::vector{area(*hidden)}; }, false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    asked = QRegion();
    wholes = 0;
    s.change();
    stage.tick();
    EXPECT_EQ(wholes, s.whole ? 1 : 0);
    for (const Rectangle& r : s.covers()) {
      const QRect must = QRectF(r.x, r.y, r.width, r.height).toAlignedRect();
      EXPECT_TRUE(QRegion(must).subtracted(asked).isEmpty())
          << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ") not asked";
    }
    if (s.insideTheClip) {
      EXPECT_TRUE(asked.subtracted(QRectF(clip.x, clip.y, clip.width, clip.height).toAlignedRect())
                      .isEmpty());
      EXPECT_FALSE(asked.contains(QPoint(145, 85)));
    }
    // Far from every change: the top right corner is asked for by no part change.
    if (!s.whole) {
      EXPECT_FALSE(asked.contains(QPoint(198, 2)));
    }
    if (s.covers().empty() && !s.whole) {
      EXPECT_TRUE(asked.isEmpty());
    }
    present();
    EXPECT_EQ(screen, Renderer::renderStage(stage));
  }
  // Nothing changed: nothing asked for.
  asked = QRegion();
  wholes = 0;
  stage.tick();
  EXPECT_EQ(wholes, 0);
  EXPECT_TRUE(asked.isEmpty());

  // Changes in two clipped areas at once (a new page and a band's dot) ask for the two places,
  // not for the box around both.
  const Rectangle layerWas = area(*layer), dotWas = area(*dot);
  asked = QRegion();
  layer->setX(9);
  dot->setY(20);
  stage.tick();
  EXPECT_EQ(wholes, 0);
  for (const Rectangle& r : {layerWas, area(*layer), dotWas, area(*dot)})
    EXPECT_TRUE(
        QRegion(QRectF(r.x, r.y, r.width, r.height).toAlignedRect()).subtracted(asked).isEmpty());
  EXPECT_FALSE(asked.contains(QPoint(32, 45)));  // between them, inside the view's clip
  EXPECT_FALSE(asked.contains(QPoint(5, 55)));   // the band's clip, far from the dot
  present();
  EXPECT_EQ(screen, Renderer::renderStage(stage));

  // A panel drawn from one picture whose many buttons are rebuilt (the speed dots) beside a new
  // page asks for the panel's place and the page's, not for one box around both.
  auto dots = make<Sprite>();
  dots->setPosition(170, 40);
  bandPanel->addChild(dots);
  auto fillDots = [&] {
    dots->removeChildren();
    for (int i = 0; i < 27; ++i) dots->addChild(box(i % 9 * 3, i / 9 * 3, 2, 2));
  };
  fillDots();
  stage.tick();
  present();
  asked = QRegion();
  fillDots();
  layer->setX(8);
  stage.tick();
  EXPECT_EQ(wholes, 0);
  EXPECT_TRUE(QRegion(QRect(170, 40, 27, 9)).subtracted(asked).isEmpty());
  EXPECT_FALSE(asked.contains(QPoint(160, 20)));
  present();
  EXPECT_EQ(screen, Renderer::renderStage(stage));

  // A change to one node inside a panel's picture asks for that node alone, and the picture is
  // drawn again there alone: what shows equals a whole drawing, change after change.
  auto first = dots->getChildAt(0);
  auto last = dots->getChildAt(26);
  const std::pair<const char*, std::function<void()>> insidePicture[] = {
      {"recoloured",
       [&] {
         auto* s = static_cast<Sprite*>(first.get());
         s->graphics().clear();
         s->graphics().beginFill(0x00FF00);
         s->graphics().drawRect(0, 0, 2, 2);
       }},
      {"moved", [&] { first->setX(1); }},
      {"hidden", [&] { first->setVisible(false); }},
      {"shown", [&] { first->setVisible(true); }},
      {"the last one moved", [&] { last->setY(7); }},
      {"and a page beside it", [&] { layer->setX(3); }},
      {"taken off", [&] { dots->removeChild(first.get()); }},
  };
  for (const auto& [what, change] : insidePicture) {
    SCOPED_TRACE(what);
    asked = QRegion();
    change();
    stage.tick();
    EXPECT_EQ(wholes, 0);
    EXPECT_FALSE(asked.contains(QPoint(185, 43)));  // a dot in the middle of the panel
    present();
    EXPECT_EQ(screen, Renderer::renderStage(stage));
  }

  // A picture inside the panel's picture is drawn again whole when anything in it changes.
  auto holder = static_cast<Sprite*>(dots->getChildAt(5).get());
  holder->cacheAsBitmap = true;
  auto speck = make<Shape>();
  speck->graphics().beginFill(0x0000FF);
  speck->graphics().drawRect(0, 0, 1, 1);
  holder->addChild(speck);
  for (double x : {1.0, 0.0, 1.0}) {
    SCOPED_TRACE(x);
    speck->setX(x);
    stage.tick();
    EXPECT_EQ(wholes, 0);
    present();
    EXPECT_EQ(screen, Renderer::renderStage(stage));
  }

  // Many changes inside one clip ask for the whole clip, not for the whole stage.
  asked = QRegion();
  for (int i = 0; i < 80; ++i) view->addChild(box(i, 40, 1, 1));
  stage.tick();
  EXPECT_EQ(wholes, 0);
  EXPECT_TRUE(QRegion(QRect(int(view->x()), 10, 120, 80)).subtracted(asked).isEmpty());
  EXPECT_FALSE(asked.contains(QPoint(198, 2)));
  present();
  EXPECT_EQ(screen, Renderer::renderStage(stage));
}

}  // namespace
}  // namespace paxu
