/*
 * Checks the measurements and colours of captions and list rows, the shading of gradient bars, and
 * the copying and printing of component events. The widget tests set Settings::scale before
 * building where sizes depend on it, then compare the text field's position and format with values
 * worked out from the box size. The gradient test is the one that renders pixels; the others read
 * properties directly.
 */
#include <gtest/gtest.h>

#include "config/Settings.h"
#include "myUI/BasicLabel.h"
#include "myUI/BasicNameLabel.h"
#include "myUI/CompoEvent.h"
#include "myUI/MyGraphics.h"
#include "platform/Graphics.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

namespace paxu {
namespace {

TEST(NameLabel, CentresANarrowTextAndStartsAWideOneAtTheLeft) {
  Settings::scale = 2;
  BasicNameLabel caption("1 / 24", 360, 96);
  const auto& f = *caption.textField();
  EXPECT_EQ(f.defaultTextFormat().font, "_等幅");
  EXPECT_EQ(f.defaultTextFormat().size, 28);
  EXPECT_EQ(f.defaultTextFormat().color, 0xFFFFFAu);
  // Half the free width, less 3: a text 60 wide would start at 180 - 30 - 3 = 147.
  EXPECT_NEAR(f.x(), 360 / 2.0 - f.textWidth() / 2 - 3, 1e-9);
  // Holds only while the text is narrower than 154, so it confirms that the short caption really
  // took the centred case.
  EXPECT_GT(f.x(), 100);
  EXPECT_NEAR(f.y(), 96 / 2.0 - f.height() / 2, 1e-9);

  // Centring this text would give a negative x and cut off its beginning, so the field starts at 0
  // and grows downwards instead.
  caption.setText(std::string(80, 'W'));
  EXPECT_DOUBLE_EQ(caption.textField()->x(), 0);
  EXPECT_GT(caption.textField()->height(), 96) << "a wide text wraps";

  caption.setText(nullptr);
  EXPECT_EQ(caption.text(), "");
}

TEST(NameLabel, BackPanelIsInsetByTheTextSizeAndReplacedOnEachCall) {
  Settings::scale = 1;
  BasicNameLabel caption(" --- / --- ", 300, 60);
  caption.drawBackPanel(0x333333);
  const double tw = caption.textField()->textWidth(), th = caption.textField()->textHeight();
  Rectangle b = caption.backPanel()->localBounds();
  // The panel's side margin is half the text's. A text 100 wide in 300 leaves 100 on each side, so
  // the panel starts at 50 and is 200 wide. Vertically the margin is three quarters: a text 20
  // high in 60 gives 15.
  EXPECT_NEAR(b.x, (300 - tw) / 2 * 0.5, 1e-6);
  EXPECT_NEAR(b.y, (60 - th) / 2 * 0.75, 1e-6);
  EXPECT_NEAR(b.width, 300 - (300 - tw) / 2, 1e-6);
  // The new text is shorter, so its panel is narrower. If the first panel were still there, its
  // greater width would show in the bounds.
  caption.setText("1 / 24");
  caption.drawBackPanel(0xFF9933);
  const double tw2 = caption.textField()->textWidth();
  EXPECT_NEAR(caption.backPanel()->localBounds().width, 300 - (300 - tw2) / 2, 1e-6)
      << "only the latest panel remains";
}

TEST(NameLabel, BoldAppliesToTextSetAfterwards) {
  BasicNameLabel caption("PAXU", 300, 60);
  EXPECT_FALSE(caption.textField()->defaultTextFormat().bold);
  caption.setBold();
  // The format is read only after a new text is set, so this says nothing about the text that was
  // already there when setBold was called.
  caption.setText("PAXU manga Free");
  EXPECT_TRUE(caption.textField()->defaultTextFormat().bold);
  caption.setTextColor(0x80FFFF);
  EXPECT_EQ(caption.textField()->defaultTextFormat().color, 0x80FFFFu);
}

TEST(ListRow, SelectionSwapsColoursAndRestoresTheTextColour) {
  Settings::scale = 2;
  BasicLabel row("comic.cbz", 600, 100);
  EXPECT_DOUBLE_EQ(row.textField()->x(), 96);
  // The field takes what is left of the row beside its indent: 600 - 96 = 504. Its height of 72,
  // centred in 100, gives the y of 14.
  EXPECT_DOUBLE_EQ(row.textField()->width(), 504);
  EXPECT_DOUBLE_EQ(row.textField()->y(), (100 - 72) / 2.0);
  EXPECT_EQ(row.textField()->defaultTextFormat().size, 24);
  // Set before the selection, because this is the colour deselected() has to bring back.
  row.setTextColor(0x80FFFF);
  row.setColorSelected(0x000000);
  row.selected();
  EXPECT_EQ(row.backgroundColor(), 0xFF9933u);
  EXPECT_EQ(row.textField()->defaultTextFormat().color, 0x000000u);
  row.deselected();
  EXPECT_EQ(row.backgroundColor(), 0x000000u);
  EXPECT_EQ(row.textField()->defaultTextFormat().color, 0x80FFFFu);
  EXPECT_TRUE(row.doubleClickEnabled);
  EXPECT_FALSE(row.mouseChildren);
  row.setIcon(Icons::FOLDER);
  ASSERT_TRUE(row.icon());
  // As wide as the text's indent, so the icon fills the space to the left of the text.
  EXPECT_DOUBLE_EQ(row.icon()->width(), 96);
  row.removeIcon();
  // One child left means the icon was taken out of the row, not just hidden.
  EXPECT_EQ(row.numChildren(), 1);
}

// Pixels of a rendered gradient bar: a horizontal bar shades from top to bottom, a vertical
// one from left to right.
TEST(Gradient, HorizontalBarsShadeDownVerticalOnesAcross) {
  Stage stage(200, 100);
  auto h = make<Shape>();
  MyGraphics::applyGradientColor(h->graphics(), 100, 100, true, false);
  auto v = make<Shape>();
  MyGraphics::applyGradientColor(v->graphics(), 100, 100.9, false, false);
  // Side by side: columns 0 to 99 show the horizontal bar, columns 100 to 199 the vertical one.
  v->setX(100);
  stage.addChild(h);
  stage.addChild(v);
  QImage img = Renderer::renderStage(stage);
  auto grey = [&](int x, int y) { return qRed(img.pixel(x, y)); };
  // The tolerance is wider here because the shade climbs from 0x33 to 0x66 within six rows, so one
  // row makes a visible difference.
  EXPECT_NEAR(grey(50, 0), 0x33, 6);
  EXPECT_NEAR(grey(50, 6), 0x66, 6);
  EXPECT_NEAR(grey(50, 50), 0x09, 3);
  EXPECT_NEAR(grey(5, 50), grey(95, 50), 1) << "no change across a horizontal bar";
  EXPECT_NEAR(grey(150, 50), 0x33, 3);
  EXPECT_NEAR(grey(100, 50), 0x11, 3);
  EXPECT_NEAR(grey(150, 5), grey(150, 95), 1);
  EXPECT_DOUBLE_EQ(v->width(), 100) << "sizes are whole pixels";
}

TEST(Compo, CopiesCarryTypeAndValueAndTheTextNamesThem) {
  CompoEvent e(CompoEvent::CHANGE, 7);
  auto copy = e.clone();
  EXPECT_EQ(copy->type(), "change");
  EXPECT_EQ(copy->intValue(), 7);
  EXPECT_FALSE(copy->bubbles());
  EXPECT_EQ(e.toString(),
            "[CompoEvent type=\"change\" value=7 bubbles=false cancelable=false eventPhase=2]");
  CompoEvent s(CompoEvent::SELECT, std::string("a.cbz"));
  // The same value slot prints the text when the event was made with a string, without quotes
  // around it.
  EXPECT_NE(s.toString().find("value=a.cbz"), std::string::npos);
}

}  // namespace
}  // namespace paxu
