/*
 * Drives icon and text buttons with simulated pointer presses on a stage and checks the look and
 * toggle state that follow. Outside toggle mode a press changes the look while it is held; in
 * toggle mode the flip comes with the click on release, before a listener on the parent sees the
 * event. Other tests derive icon size and position from the button's size, and read bitmap pixels
 * to show that the icons are drawn.
 */
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "myUI/BasicButton.h"
#include "myUI/BasicIconButton.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {
namespace {

// Which of the three images shows.
std::string look(const BasicIconButton& b) {
  std::string s;
  if (b.icon1()->visible()) s += "1";
  if (b.icon2()->visible()) s += "2";
  // The third image is optional, so its pointer is tested first. Two images showing at once would
  // give a string such as "12" and fail the comparison.
  if (b.icon3() && b.icon3()->visible()) s += "3";
  return s;
}

class IconButton : public ::testing::Test {
 protected:
  void SetUp() override { Settings::scale = 2; }
  std::shared_ptr<BasicIconButton> put(bool toggleMode) {
    auto b = make<BasicIconButton>(Icons::PLAY, Icons::PAUSE, "＞", 120, 96);
    b->setToggleMode(toggleMode);
    b->setPosition(10, 20);
    stage.addChild(b);
    return b;
  }
  void tap() {
    stage.pointerDown(50, 50);
    stage.pointerUp(50, 50);
  }
  Stage stage{400, 400};
};

TEST_F(IconButton, PressShowsThePressedImageOnlyOutsideToggleMode) {
  auto b = put(false);
  EXPECT_EQ(look(*b), "1");
  stage.pointerDown(50, 50);
  EXPECT_EQ(look(*b), "2");
  stage.pointerUp(50, 50);
  EXPECT_EQ(look(*b), "1");
  EXPECT_FALSE(b->toggle());

  // Placed over the first button and added later, so it lies on top and takes the presses.
  auto t = put(true);
  stage.pointerDown(50, 50);
  EXPECT_EQ(look(*t), "1");
  stage.pointerUp(50, 50);
  EXPECT_EQ(look(*t), "2") << "the click flips a toggle button on";
  EXPECT_TRUE(t->toggle());
  tap();
  EXPECT_EQ(look(*t), "1");
  EXPECT_FALSE(t->toggle());
}

TEST_F(IconButton, OffModeShowsTheThirdImageWhenThereIsOne) {
  struct Case {
    bool offMode, third;
    const char* lookOn;
  };
  // The third image needs both off mode and an icon: without the icon a button that is on falls
  // back to the second image, and without off mode the icon is ignored.
  for (Case c : {Case{true, true, "3"}, Case{true, false, "2"}, Case{false, true, "2"}}) {
    auto b = put(true);
    if (c.third) b->setIcon3(Icons::DOT_OFF_MODE);
    b->setOffMode(c.offMode);
    b->toggleOn();
    EXPECT_EQ(look(*b), c.lookOn) << c.offMode << c.third;
    b->toggleOff();
    EXPECT_EQ(look(*b), "1");
    EXPECT_FALSE(b->toggle());
  }
}

TEST_F(IconButton, ClicksBubbleToTheOwnerAfterTheButtonFlipped) {
  auto owner = make<Sprite>();
  stage.addChild(owner);
  auto b = make<BasicIconButton>(Icons::PLAY, Icons::PAUSE, "＞", 120, 96);
  b->setToggleMode(true);
  owner->addChild(b);
  std::vector<std::string> seen;
  owner->addEventListener(MouseEvent::CLICK, [&](Event& e) {
    auto* btn = dynamic_cast<BasicIconButton*>(e.target());
    ASSERT_NE(btn, nullptr) << "the button, not one of its images, is the target";
    seen.push_back(btn->label() + (btn->toggle() ? " on" : " off"));
    btn->toggleOff();  // the owner may correct the look at once
  });
  // The centre of the 120 by 96 button, inside the icon, which spans x 36 to 84. An icon that took
  // the press itself would become the target.
  stage.pointerDown(60, 48);
  stage.pointerUp(60, 48);
  EXPECT_EQ(seen, std::vector<std::string>{"＞ on"});
  EXPECT_EQ(look(*b), "1");
}

TEST_F(IconButton, IconIsHalfTheButtonAndCentred) {
  struct Case {
    double w, h;
    bool horizontal;
    double scale;
  };
  // The icon takes half the height when horizontal is true, otherwise half the width, over a base
  // size of 48: 96 / 2 / 48 = 1, 192 / 2 / 48 = 2, 144 / 2 / 48 = 1.5.
  for (Case c : {Case{120, 96, true, 1.0}, Case{192, 300, false, 2.0}, Case{135, 144, true, 1.5}}) {
    BasicIconButton b(Icons::ARCHIVE, Icons::ARCHIVE_ON, "FILE", c.w, c.h, c.horizontal);
    EXPECT_DOUBLE_EQ(b.iconScale(), c.scale);
    for (auto* icon : {b.icon1().get(), b.icon2().get()}) {
      EXPECT_DOUBLE_EQ(icon->width(), 48 * c.scale);
      EXPECT_DOUBLE_EQ(icon->x(), (c.w - 48 * c.scale) / 2);
      EXPECT_DOUBLE_EQ(icon->y(), (c.h - 48 * c.scale) / 2);
    }
  }
  BasicIconButton b(Icons::ARCHIVE, Icons::ARCHIVE_ON, "FILE", 100, 100);
  // Replaces the derived scale: 48 * 1.5 = 72 wide, which leaves (100 - 72) / 2 = 14 on each side.
  b.setIconScale(0.75 * 2);
  EXPECT_DOUBLE_EQ(b.icon2()->width(), 72);
  EXPECT_DOUBLE_EQ(b.icon2()->x(), 14);
  b.setIconScale(0);
  EXPECT_FALSE(b.icon1()->hasContent()) << "scale 0 shows no icon";
}

TEST_F(IconButton, IconsAreDrawnAtTheirDisplayedPixelSize) {
  for (double scale : {0.375, 0.75, 1.5, 2.25, 3.0}) {
    auto icon = Icons::make(Icons::STEP_FORWARD, scale);
    ASSERT_TRUE(icon->bitmapData()) << scale;
    // At 0.375 the bitmap itself must be 18 pixels wide; one drawn at 48 and shrunk for display
    // would fail.
    EXPECT_EQ(icon->bitmapData()->width(), int(std::lround(48 * scale)));
    EXPECT_NEAR(icon->scaleX(), 1, 0.02) << "the pixels are not stretched";
  }
}

TEST(Artwork, EveryIconIsCompiledInAndDrawsSomething) {
  // Kept by hand: an icon missing from this array is not checked by the loop.
  const IconAsset all[] = {
      Icons::ZUBBO,           Icons::ARCHIVE,       Icons::ARCHIVE_ON,
      Icons::FOLDER,          Icons::FOLDER_ON,     Icons::FULL_SCREEN,
      Icons::FULL_SCREEN_ON,  Icons::NORMAL_SCREEN, Icons::NORMAL_SCREEN_ON,
      Icons::STEP_BACK,       Icons::STEP_BACK_ON,  Icons::STEP_FORWARD,
      Icons::STEP_FORWARD_ON, Icons::PLAY,          Icons::PAUSE,
      Icons::PAGE_BACK,       Icons::PAGE_BACK_ON,  Icons::PAGE_FORWARD,
      Icons::PAGE_FORWARD_ON, Icons::DOT,           Icons::DOT_ON,
      Icons::DOT_OFF_MODE,    Icons::ALERT,         Icons::LOGO,
  };
  for (const auto& a : all) {
    auto icon = Icons::make(a, 1);
    ASSERT_TRUE(icon->bitmapData()) << a.name;
    const auto& bd = *icon->bitmapData();
    int opaque = 0;
    for (int y = 0; y < bd.height(); ++y)
      for (int x = 0; x < bd.width(); ++x) opaque += (bd.getPixel32(x, y) >> 24) > 128;
    // More than a twentieth of the pixels must be over half opaque: at least 116 of the 2304 in a
    // 48 by 48 bitmap.
    EXPECT_GT(opaque, bd.width() * bd.height() / 20) << a.name;
  }
  // The normal and the pressed face differ.
  auto a = Icons::make(Icons::FOLDER, 1), b = Icons::make(Icons::FOLDER_ON, 1);
  EXPECT_NE(a->bitmapData()->getPixel32(5, 12), b->bitmapData()->getPixel32(5, 12));
}

TEST(TextButton, PressAndToggleLooks) {
  Stage stage(400, 400);
  auto b = make<BasicButton>("OK", 200, 80);
  stage.addChild(b);
  EXPECT_EQ(b->backgroundColor(), 0x333333u);
  EXPECT_EQ(b->textField()->defaultTextFormat().color, 0xCCCCCCu);
  EXPECT_NEAR(b->textField()->x() + b->textField()->width() / 2, 100, 0.5) << "text centred";
  stage.pointerDown(100, 40);
  EXPECT_EQ(b->backgroundColor(), 0xFF9933u);
  stage.pointerUp(100, 40);
  EXPECT_EQ(b->backgroundColor(), 0x333333u);
  EXPECT_FALSE(b->toggle()) << "not a toggle button";

  b->setToggleMode(true);
  stage.pointerDown(100, 40);
  stage.pointerUp(100, 40);
  EXPECT_TRUE(b->toggle());
  // A button that is on carries the highlight colour in its text and not in its background, so it
  // looks different from one being pressed.
  EXPECT_EQ(b->textField()->defaultTextFormat().color, 0xFF9933u);
  EXPECT_EQ(b->backgroundColor(), 0x333333u);
  b->toggleOff();
  EXPECT_EQ(b->textField()->defaultTextFormat().color, 0xCCCCCCu);
  b->setLabel("A much longer label");
  EXPECT_EQ(b->label(), "A much longer label");
  EXPECT_EQ(b->textField()->getText(), "A much longer label");
}

}  // namespace
}  // namespace paxu
