#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <thread>

#include "platform/Bitmap.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {
namespace {

QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

TEST(Render, SmallTreeGivesTheExpectedPixels) {
  Stage stage(40, 30);
  auto red = make<Shape>();
  red->graphics().beginFill(0xFF0000);
  red->graphics().drawRect(0, 0, 10, 10);
  red->setPosition(5, 5);
  stage.addChild(red);

  auto half = make<Shape>();  // 50 % white over the red square's right half
  half->graphics().beginFill(0xFFFFFF, 0.5);
  half->graphics().drawRect(0, 0, 10, 10);
  half->setPosition(10, 5);
  stage.addChild(half);

  auto bd = std::make_shared<BitmapData>(2, 2, false, 0x0000FF);
  bd->setPixel32(1, 1, 0xFF00FF00);
  auto bmp = make<Bitmap>(bd);
  bmp->setPosition(30, 20);
  bmp->setScale(3);  // nearest neighbour: 3 x 3 blocks
  stage.addChild(bmp);

  auto hidden = make<Shape>();
  hidden->graphics().beginFill(0x00FF00);
  hidden->graphics().drawRect(0, 0, 40, 30);
  hidden->setVisible(false);
  stage.addChild(hidden);

  QImage img = Renderer::renderStage(stage);
  ASSERT_EQ(img.size(), QSize(40, 30));
  EXPECT_EQ(at(img, 0, 0), 0xFF000000u);  // black stage
  EXPECT_EQ(at(img, 7, 7), 0xFFFF0000u);  // red
  QRgb mixed = at(img, 12, 7);            // red under half white
  EXPECT_NEAR(qRed(mixed), 255, 1);
  EXPECT_NEAR(qGreen(mixed), 128, 2);
  EXPECT_NEAR(qBlue(mixed), 128, 2);
  QRgb overBlack = at(img, 17, 7);  // half white over black
  EXPECT_NEAR(qRed(overBlack), 128, 2);
  EXPECT_EQ(at(img, 31, 21), 0xFF0000FFu);  // bitmap top-left pixel, scaled
  EXPECT_EQ(at(img, 35, 25), 0xFF00FF00u);  // bottom-right pixel, scaled
  EXPECT_EQ(at(img, 33, 20), 0xFF0000FFu);
}

TEST(Render, AlphaMultipliesDownTheTree) {
  Stage stage(10, 10);
  auto parent = make<Sprite>();
  parent->setAlpha(0.5);
  auto child = make<Shape>();
  child->graphics().beginFill(0xFFFFFF);
  child->graphics().drawRect(0, 0, 10, 10);
  child->setAlpha(0.5);
  parent->addChild(child);
  stage.addChild(parent);
  QImage img = Renderer::renderStage(stage);
  EXPECT_NEAR(qRed(img.pixel(5, 5)), 64, 2);
}

TEST(Render, TextIsDrawnInItsColour) {
  Stage stage(120, 40);
  auto tf = make<TextField>();
  TextFormat f;
  f.size = 24;
  f.color = 0xFFFFFF;
  f.bold = true;
  tf->setDefaultTextFormat(f);
  tf->setAutoSize("left");
  tf->setText("WWW");
  stage.addChild(tf);
  EXPECT_GT(tf->width(), 30);
  EXPECT_GT(tf->height(), 20);
  QImage img = Renderer::renderStage(stage);
  int white = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x)
      if (qRed(img.pixel(x, y)) > 200) ++white;
  EXPECT_GT(white, 50);
}

// A bitmap with alpha known to be opaque takes a faster road to the screen; what it draws is
// the same, placed between pixels, scaled, smoothed or not.
TEST(Render, AKnownOpaqueBitmapDrawsTheSame) {
  auto pixels = [](bool check) {
    auto bd = std::make_shared<BitmapData>(37, 23, true, 0xFF000000);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        bd->setPixel32(x, y, 0xFF000000u | ((x * 97 + y * 31) * 2654435761u >> 8));
    if (check) {
      EXPECT_TRUE(bd->checkOpaque());
    }
    return bd;
  };
  // Unsmoothed at scale 1 it lands on the whole pixel its place rounds to (halves away from
  // zero), cut by a clip whose edges fall between pixels.
  struct Case {
    double x, y, scale;
    bool smoothing;
    bool clipped = false;
  } cases[] = {{3, 4, 1, true},
               {3.3, 4.6, 1, true},
               {3.3, 4.6, 1, false},
               {2.5, 1.25, 1.7, true},
               {2.5, 1.25, 0.6, true},
               {2.5, 1.25, 1.7, false},
               {3.5, -0.5, 1, false},
               {-2.5, 7.5, 1, false},
               {16.941, 0.49, 1, false},
               {3.3, 4.6, 1, false, true},
               {-1.5, 2.5, 1, false, true},
               {50, 45, 1, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.scale) +
                 " " + std::to_string(c.smoothing) + " " + std::to_string(c.clipped));
    QImage drawn[2];
    for (int k = 0; k < 2; ++k) {
      Stage stage(80, 60);
      auto holder = make<Sprite>();
      holder->setPosition(0.4, 0.7);
      if (c.clipped) holder->clipRect = Rectangle{1.3, 2.6, 30.2, 15.5};
      stage.addChild(holder);
      auto bmp = make<Bitmap>(pixels(k == 1), c.smoothing);
      bmp->setPosition(c.x - 0.4, c.y - 0.7);
      bmp->setScale(c.scale);
      holder->addChild(bmp);
      drawn[k] = Renderer::renderStage(stage);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]);
  }
}

TEST(Render, BitmapChangesInPlaceAreNoticed) {
  Stage stage(10, 10);
  auto bd = std::make_shared<BitmapData>(10, 10, false, 0);
  auto bmp = make<Bitmap>(bd);
  stage.addChild(bmp);
  Renderer::renderStage(stage);
  EXPECT_FALSE(stage.bitmapsChanged());
  EXPECT_FALSE(stage.bitmapsChanged());  // asked again with nothing changed in between
  bd->fillRect({0, 0, 5, 5}, 0xFFFFFFFF);
  EXPECT_TRUE(stage.bitmapsChanged());
  EXPECT_TRUE(stage.bitmapsChanged());  // still not drawn
  Renderer::renderStage(stage);
  EXPECT_FALSE(stage.bitmapsChanged());
  // Written through data() from a worker, as decoders and fits do, then touched.
  std::thread([&] {
    bd->data()[3] = 0xFF00FF00;
    bd->touch();
  }).join();
  EXPECT_TRUE(stage.bitmapsChanged());
  Renderer::renderStage(stage);
  EXPECT_FALSE(stage.bitmapsChanged());
  // Another bitmap's pixels, swapped in, or a hidden bitmap shown.
  auto other = std::make_shared<BitmapData>(10, 10, false, 0xFF0000FF);
  bmp->setBitmapData(other);
  EXPECT_TRUE(stage.bitmapsChanged());
  auto hidden = make<Bitmap>(std::make_shared<BitmapData>(4, 4, false, 0));
  hidden->setVisible(false);
  stage.addChild(hidden);
  Renderer::renderStage(stage);
  EXPECT_FALSE(stage.bitmapsChanged());
  hidden->setVisible(true);
  EXPECT_TRUE(stage.bitmapsChanged());
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

TEST(Render, ClipRectKeepsChildrenInside) {
  Stage stage(30, 30);
  auto view = make<Sprite>();
  view->setPosition(10, 10);
  view->clipRect = Rectangle{0, 0, 10, 10};
  auto big = make<Shape>();  // a zoomed layer far larger than its view
  big->graphics().beginFill(0xFFFFFF);
  big->graphics().drawRect(-100, -100, 300, 300);
  view->addChild(big);
  stage.addChild(view);
  QImage img = Renderer::renderStage(stage);
  EXPECT_EQ(qRed(img.pixel(15, 15)), 255);
  EXPECT_EQ(qRed(img.pixel(5, 5)), 0);
  EXPECT_EQ(qRed(img.pixel(25, 25)), 0);
  EXPECT_DOUBLE_EQ(view->width(), 10);  // the size as shown
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

TEST(Render, DropShadowFallsBelowAndRightOfTheNode) {
  Stage stage(60, 60);
  stage.addChild([] {
    auto bg = make<Shape>();
    bg->graphics().beginFill(0xFFFFFF);
    bg->graphics().drawRect(0, 0, 60, 60);
    return bg;
  }());
  auto card = make<Sprite>();
  card->graphics().beginFill(0xFF0000);
  card->graphics().drawRect(0, 0, 20, 20);
  card->setPosition(20, 20);
  card->filters = {DropShadow{}};  // 4 px at 45 degrees, black
  stage.addChild(card);
  QImage img = Renderer::renderStage(stage);
  EXPECT_EQ(img.pixel(30, 30) & 0xFFFFFF, 0xFF0000u);  // the card itself, unchanged
  EXPECT_LT(qRed(img.pixel(42, 42)), 200);             // shadow beyond its bottom-right
  EXPECT_EQ(qRed(img.pixel(17, 17)), 255);             // no shadow up and to the left
}

// A panel drawn from its own picture looks as it does drawn directly, at a fractional place,
// half transparent, with text, a shadow and a bitmap in it; and each kind of change inside it
// (its drawing, a child's place, a bitmap changed in place, a child added, text) shows in the
// next frame. Each frame is compared with the same tree drawn without the picture.
TEST(Render, APanelDrawnFromItsPictureLooksAsDrawnDirectly) {
  Stage stage(200, 120);
  auto panel = make<Sprite>();
  panel->graphics().beginGradientFill({{0x203040, 1, 0}, {0x8090A0, 1, 255}}, {0, 0, 120, 80}, 90);
  panel->graphics().drawRect(0, 0, 120, 80);
  panel->setPosition(10.4, 7.7);
  panel->setAlpha(0.8);
  auto button = make<Sprite>();
  button->graphics().beginFill(0xE0E0E0);
  button->graphics().drawRoundRect(0, 0, 40, 20, 6, 6);
  button->filters = {DropShadow{}};
  button->setPosition(8, 8);
  panel->addChild(button);
  auto label = make<TextField>();
  label->setText("12 / 400");
  label->setPosition(8, 40);
  panel->addChild(label);
  auto bd = std::make_shared<BitmapData>(10, 10, false, 0x00FF00);
  auto icon = make<Bitmap>(bd);
  icon->setPosition(90, 10);
  panel->addChild(icon);
  stage.addChild(panel);
  auto moving = make<Shape>();  // a node beside the panel that moves every frame
  moving->graphics().beginFill(0xFF0000);
  moving->graphics().drawRect(0, 0, 10, 10);
  stage.addChild(moving);

  auto compare = [&](const char* what) {
    SCOPED_TRACE(what);
    panel->cacheAsBitmap = false;
    const QImage direct = Renderer::renderStage(stage);
    panel->cacheAsBitmap = true;
    const QImage cached = Renderer::renderStage(stage);
    int worst = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        const QRgb a = direct.pixel(x, y), b = cached.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 2);
  };
  compare("first frame");
  moving->setX(150);
  compare("nothing in the panel changed");
  button->graphics().clear();
  button->graphics().beginFill(0x2020FF);
  button->graphics().drawRoundRect(0, 0, 40, 20, 6, 6);
  compare("a redrawn button");
  button->setX(30);
  compare("a moved button");
  bd->fillRect({0, 0, 5, 5}, 0xFFFF00FF);
  compare("a bitmap changed in place");
  auto extra = make<Shape>();
  extra->graphics().beginFill(0xFFFF00);
  extra->graphics().drawRect(0, 0, 6, 6);
  extra->setPosition(100, 60);
  panel->addChild(extra);
  compare("a child added");
  label->setText("13 / 400");
  compare("new text");
  panel->setPosition(12.9, 3.2);
  compare("the panel moved");

  // A repaint of a part of the window that takes in only a strip of the panel's picture: its
  // clear margin (nothing drawn), or a strip through what it shows (drawn as directly).
  panel->cacheAsBitmap = false;
  const QImage direct = Renderer::renderStage(stage);
  panel->cacheAsBitmap = true;
  const Rectangle bounds = panel->getBounds(&stage);
  const QRect strips[] = {
      QRect(int(std::floor(bounds.right())) + 1, 0, 3, 120),  // beside it, in the margin
      QRect(int(bounds.x) + 20, 0, 2, 120),                   // through the panel
  };
  for (const QRect& strip : strips) {
    SCOPED_TRACE(strip.x());
    const QRgb SENTINEL = 0xFF123456u;
    QImage part(200, 120, QImage::Format_RGB32);
    part.fill(SENTINEL);
    {
      QPainter p(&part);
      p.setClipRect(strip);
      p.fillRect(strip, Qt::black);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setRenderHint(QPainter::TextAntialiasing, true);
      Renderer::render(p, stage);
    }
    int worst = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 200; ++x) {
        const QRgb got = part.pixel(x, y);
        if (!strip.contains(x, y)) {
          ASSERT_EQ(got, SENTINEL) << x << "," << y;
          continue;
        }
        const QRgb want = direct.pixel(x, y);
        worst =
            std::max({worst, std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                      std::abs(qBlue(got) - qBlue(want))});
      }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

// An opaque smoothed bitmap under a zoom (a camera layer in motion) is drawn by the renderer's
// own scaler: the same pixels as the painter's smooth transform within a level or two, the same
// covered area, the clip of its parent and its opacity honoured.
TEST(Render, AZoomedOpaqueLayerLooksAsThePainterDrawsIt) {
  auto bd = std::make_shared<BitmapData>(50, 40, false, 0xFFFFFFFF);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x)
      bd->setPixel32(x, y,
                     0xFF000000u | std::uint32_t(x * 5) << 16 | std::uint32_t(y * 6) << 8 |
                         (((x / 4 + y / 3) % 2) ? 30u : 220u));
  for (double alpha : {1.0, 0.6}) {
    SCOPED_TRACE(alpha);
    Stage stage(120, 90);
    auto view = make<Sprite>();
    view->setPosition(10, 6);
    view->clipRect = Rectangle{0, 0, 90, 70};
    stage.addChild(view);
    auto under = make<Shape>();  // what a fading layer shows through
    under->graphics().beginFill(0x2040C0);
    under->graphics().drawRect(0, 0, 120, 90);
    view->addChild(under);
    auto layer = make<Bitmap>(bd, true);
    layer->setPosition(-17.3, -9.6);
    layer->setScale(2.37);
    layer->setAlpha(alpha);
    view->addChild(layer);
    const QImage ours = Renderer::renderStage(stage);

    QImage qt(120, 90, QImage::Format_RGB32);
    qt.fill(Qt::black);
    {
      QPainter p(&qt);
      p.setClipRect(QRect(10, 6, 90, 70));
      p.fillRect(QRect(10, 6, 120, 90), QColor(0x20, 0x40, 0xC0));
      p.translate(10 - 17.3, 6 - 9.6);
      p.scale(2.37, 2.37);
      p.setOpacity(alpha);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.drawImage(QPointF(0, 0),
                  QImage(reinterpret_cast<const uchar*>(bd->data()), 50, 40, QImage::Format_RGB32));
    }
    int worst = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        const QRgb a = ours.pixel(x, y), b = qt.pixel(x, y);
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))});
      }
    EXPECT_LE(worst, 3);
    // Outside the clip the stage stays black; the layer reaches the clip's far corner.
    EXPECT_EQ(ours.pixel(5, 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(ours.pixel(105, 80) & 0xFFFFFF, 0u);
    EXPECT_NE(ours.pixel(99, 75) & 0xFFFFFF, 0x2040C0u);
  }
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

// A clipped node's own background is left out only where an opaque child covers all of it:
// a child one pixel short, see-through or half transparent lets it show.
TEST(Render, ABackgroundShowsWhereverItsCoverFallsShort) {
  struct Cover {
    const char* what;
    double at, scale, alpha;
    bool transparent;
    std::uint32_t fill;
    bool backgroundShows;
  } covers[] = {
      {"covering, zoomed", -0.5, 1.1, 1, false, 0xFF00FF00, false},
      {"a pixel short on the right", 0, 39.0 / 40, 1, false, 0xFF00FF00, true},
      {"half transparent", -0.5, 1.1, 0.5, false, 0xFF00FF00, true},
      {"with see-through pixels", -0.5, 1.1, 1, true, 0x8000FF00, true},
  };
  for (const Cover& c : covers) {
    SCOPED_TRACE(c.what);
    Stage stage(50, 30);
    auto view = make<Sprite>();
    view->clipRect = Rectangle{0, 0, 40, 20};
    view->graphics().beginFill(0xFF0000);
    view->graphics().drawRect(0, 0, 40, 20);
    stage.addChild(view);
    auto layer = make<Bitmap>(std::make_shared<BitmapData>(40, 20, c.transparent, c.fill), true);
    layer->setPosition(c.at, c.at);
    layer->setScale(c.scale);
    layer->setAlpha(c.alpha);
    view->addChild(layer);
    const QImage img = Renderer::renderStage(stage);
    bool red = false;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x) red = red || qRed(img.pixel(x, y)) > 60;
    EXPECT_EQ(red, c.backgroundShows);
  }
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

// What the window need not fill under the stage: the whole pixels of a clip an opaque layer
// covers, cut by the clips above it; nothing when the layer falls short or the view is faded.
TEST(Render, TheOpaqueAreaIsTheCoveredClipInsideItsAncestorsClips) {
  struct Case {
    const char* what;
    double viewX, layerScale, outerAlpha, outerClipWidth;
    QRect expected;
    // Pixels with an alpha channel (a fitted page): opaque once checked, until drawn into.
    enum { NoAlpha, CheckedOpaque, DrawnSinceChecked } alpha = NoAlpha;
  } cases[] = {
      {"covered, at half a pixel", 10.5, 1.2, 1, 500, QRect(11, 6, 39, 20)},
      {"cut by the clip above", 10, 1.2, 1, 30, QRect(10, 6, 20, 20)},
      {"the layer falls short", 10, 0.9, 1, 500, QRect(10, 6, 36, 18)},
      {"faded from above", 10, 1.2, 0.5, 500, QRect()},
      {"alpha channel, checked opaque", 10, 1.2, 1, 500, QRect(10, 6, 40, 20), Case::CheckedOpaque},
      {"alpha channel, drawn into since", 10, 1.2, 1, 500, QRect(), Case::DrawnSinceChecked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage stage(100, 60);
    auto outer = make<Sprite>();
    outer->clipRect = Rectangle{0, 0, c.outerClipWidth, 60};
    outer->setAlpha(c.outerAlpha);
    stage.addChild(outer);
    auto view = make<Sprite>();
    view->setPosition(c.viewX, 6);
    view->clipRect = Rectangle{0, 0, 40, 20};
    outer->addChild(view);
    auto pixels = std::make_shared<BitmapData>(40, 20, c.alpha != Case::NoAlpha, 0xFF00FF00);
    if (c.alpha != Case::NoAlpha) {
      EXPECT_TRUE(pixels->checkOpaque());
    }
    if (c.alpha == Case::DrawnSinceChecked) pixels->setPixel32(3, 3, 0xFF0000FF);
    auto layer = make<Bitmap>(pixels, true);
    layer->setScale(c.layerScale);
    view->addChild(layer);
    EXPECT_EQ(Renderer::opaqueArea(stage), c.expected);
  }
}

// A bitmap still filled with one value draws as its pixels would: nothing when clear, its
// colour when not, under any placement.
TEST(Render, AFilledBitmapDrawsAsItsPixelsWould) {
  for (std::uint32_t fill : {0x00FFFFFFu, 0x80FF0000u, 0xFF00FF00u}) {
    SCOPED_TRACE(fill);
    QImage drawn[2];
    for (int k = 0; k < 2; ++k) {
      Stage stage(60, 40);
      auto under = make<Shape>();
      under->graphics().beginFill(0x0000FF);
      under->graphics().drawRect(0, 0, 30, 40);
      stage.addChild(under);
      auto bd = std::make_shared<BitmapData>(20, 10, true, fill);
      if (k == 1) bd->data();  // written out
      auto bmp = make<Bitmap>(bd, true);
      bmp->setPosition(20.5, 10.25);
      bmp->setScale(1.5);
      stage.addChild(bmp);
      drawn[k] = Renderer::renderStage(stage);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]);
  }
}

}  // namespace
}  // namespace paxu
