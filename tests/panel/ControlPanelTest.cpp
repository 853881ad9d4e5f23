// The control panels at work: captions, the play button in step with the animation, the page
// slider, on the reading screen the program builds.
#include <gtest/gtest.h>

#include "ReadingScreen.h"
#include "managers/KomaAnimation.h"
#include "managers/KomaAnimeController.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "myUI/CompoEvent.h"
#include "myUI/PageScrollBarHor.h"
#include "panel/ControlPanel.h"
#include "panel/ControlPanelV.h"
#include "panel/PageControlPanel.h"
#include "panel/SpeedControlPanel.h"

namespace paxu {
namespace {

using namespace paxu::testing;

// The cast gives null when the manager holds no panel of this type, and the tests use the result
// unchecked, so a ReadingScreen has to be built first.
std::shared_ptr<ControlPanel> portraitPanel() {
  return std::dynamic_pointer_cast<ControlPanel>(PanelManager::getInstance().controlPanel());
}
std::shared_ptr<ControlPanelV> landscapePanel() {
  return std::dynamic_pointer_cast<ControlPanelV>(PanelManager::getInstance().controlPanelV());
}

// The centre of a node in stage pixels.
Point centreOf(const DisplayObject& n, double w, double h) {
  // The local middle is taken first and then mapped to the stage: a node 100 by 40 gives the local
  // point (50, 20).
  return n.localToGlobal({w / 2, h / 2});
}

// Finds the first visible button with exactly this label and taps its middle through the stage, so
// the press takes the same way as a reader's. A label that is not found is recorded as a failure,
// but the calling test runs on.
void tapButton(ReadingScreen& screen, const ControlPanelBase& panel, const std::string& label) {
  for (const auto& b : panel.buttons())
    if (b->label() == label && b->visible()) {
      Point c = centreOf(*b, b->buttonWidth(), b->buttonHeight());
      screen.tap(c.x, c.y);
      return;
    }
  ADD_FAILURE() << "no button " << label;
}

// Taps the middle of the caption by its own measured size. The tap is a switch: the first opens
// the page slider, the next closes it.
void tapPageCaption(ReadingScreen& screen, const ControlPanelBase& panel) {
  const auto& c = panel.pageCaption();
  Point p = centreOf(*c, c->captionWidth(), c->captionHeight());
  screen.tap(p.x, p.y);
}

TEST(Captions, NothingOpenShowsTheApplicationNameInBoldAndNoPages) {
  ReadingScreen screen(1080, 1920, 480);
  auto cp = portraitPanel();
  EXPECT_EQ(cp->fileCaption()->text(), "PAXU manga Free ");
  const auto& f = cp->fileCaption()->textField()->defaultTextFormat();
  EXPECT_TRUE(f.bold);
  EXPECT_EQ(f.size, 63);
  EXPECT_EQ(f.color, 0x80FFFFu);
  EXPECT_EQ(cp->pageCaption()->text(), " --- / --- ");
  EXPECT_EQ(cp->pageCaption()->label(), "PAGE");
  EXPECT_FALSE(cp->pageCaption()->mouseChildren);

  screen.stage->setSize(1920, 1080);
  auto v = landscapePanel();
  // No space follows the name here, unlike the portrait caption, so the two panels are compared
  // with different strings.
  EXPECT_EQ(v->fileCaption()->text(), "PAXU manga Free");
  EXPECT_TRUE(v->fileCaption()->textField()->defaultTextFormat().bold);
  EXPECT_EQ(v->fileCaption()->textField()->defaultTextFormat().color, 0xFF9933u);
  EXPECT_EQ(v->pageCaption()->text(), " --- / --- ");
}

TEST(Captions, FollowTheOpenFileAndPage) {
  ReadingScreen screen(1080, 1920, 480);
  PageFolder folder(24);
  ASSERT_TRUE(screen.open(folder.path()));
  auto cp = portraitPanel();
  EXPECT_EQ(cp->pageCaption()->text(), "1 / 24");
  EXPECT_EQ(cp->fileCaption()->text(), "001.png");
  auto& fm = FileManager::getInstance();
  bool loaded = false;
  // Added before the tap, so that a load that ends quickly is not missed.
  fm.addEventListener(FileManager::PAGE_LOADED, [&](Event&) { loaded = true; });
  tapButton(screen, *cp, "＜＜");
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
  // Page index 0 steps back to 23, which the caption shows as 24 because it counts from one.
  EXPECT_EQ(cp->pageCaption()->text(), "24 / 24") << "back from the first page wraps";
  EXPECT_EQ(cp->fileCaption()->text(), "024.png");

  // The landscape panel names the whole path, and a rebuild reads the file manager again.
  screen.stage->setSize(1920, 1080);
  auto v = landscapePanel();
  EXPECT_EQ(v->pageCaption()->text(), "24 / 24");
  EXPECT_EQ(v->fileCaption()->text(), FileManager::getFilePath());
  EXPECT_NE(v->fileCaption()->text().find('/'), std::string::npos);
}

TEST(PlayButton, FollowsTheAnimationOnBothPanels) {
  ReadingScreen screen(1080, 1920, 480);
  PageFolder folder(5);
  ASSERT_TRUE(screen.open(folder.path()));
  auto cp = portraitPanel();
  auto& anime = KomaAnimeController::getInstance();
  EXPECT_FALSE(cp->getPlayButtonState());
  // One character for each of the seven speed dots: four are marked at the start. The mark is a
  // plus while the animation rests and a star while it plays; the count of marked dots stays the
  // same.
  EXPECT_EQ(dots(*cp->speedControlPanel()), "++++ooo");

  tapButton(screen, *cp, "＞");
  EXPECT_TRUE(anime.isPlaying());
  EXPECT_TRUE(cp->getPlayButtonState());
  EXPECT_TRUE(cp->playButton()->icon2()->visible()) << "the pause face";
  EXPECT_EQ(dots(*cp->speedControlPanel()), "****ooo") << "on mode";

  tapButton(screen, *cp, "＞");
  EXPECT_FALSE(anime.isPlaying());
  EXPECT_FALSE(cp->getPlayButtonState());
  EXPECT_TRUE(cp->playButton()->icon1()->visible());
  EXPECT_EQ(dots(*cp->speedControlPanel()), "++++ooo");

  // Started again so that the next tap has something to stop; from rest, the checks after it would
  // hold without the button doing anything.
  tapButton(screen, *cp, "＞");
  ASSERT_TRUE(anime.isPlaying());
  tapButton(screen, *cp, "＞＞");
  EXPECT_FALSE(anime.isPlaying());
  EXPECT_FALSE(cp->getPlayButtonState());
  EXPECT_TRUE(Settings::isPageMode) << "the page shows whole";
}

// Two ways to rebuild are set against each other: resize() on the panel alone leaves the animation
// playing, while turning the stage to landscape stops it. In both, the button and the speed dots
// must agree with the controller afterwards.
TEST(PlayButton, ARebuildShowsThePlayStateAndARotationStopsIt) {
  ReadingScreen screen(1080, 1920, 480);
  PageFolder folder(5);
  ASSERT_TRUE(screen.open(folder.path()));
  auto cp = portraitPanel();
  tapButton(screen, *cp, "＞");
  ASSERT_TRUE(KomaAnimeController::getInstance().isPlaying());
  // A layout change without a stop: pause face and on mode on the new parts.
  cp->resize();
  EXPECT_TRUE(cp->getPlayButtonState());
  EXPECT_FALSE(cp->speedControlPanel()->isOffMode());

  screen.stage->setSize(1920, 1080);
  EXPECT_FALSE(KomaAnimeController::getInstance().isPlaying());
  auto v = landscapePanel();
  EXPECT_FALSE(v->getPlayButtonState());
  EXPECT_TRUE(v->speedControlPanel()->isOffMode());
  EXPECT_TRUE(Settings::isPageMode);
}

TEST(PageSlider, ChoosingAPageReturnsToPageModeAndLoadsIt) {
  ReadingScreen screen(1080, 1920, 480);
  PageFolder folder(24);
  ASSERT_TRUE(screen.open(folder.path()));
  auto cp = portraitPanel();
  tapButton(screen, *cp, "＞");
  ASSERT_TRUE(KomaAnimeController::getInstance().isPlaying());

  tapPageCaption(screen, *cp);
  const auto& slider = cp->pageControlPanel();
  ASSERT_TRUE(slider->visible());
  EXPECT_EQ(cp->getChildIndex(slider.get()), cp->numChildren() - 1) << "brought to the top";

  // Where page 10 lies on the bar: its share of the travel from the thumb's start.
  const auto& bar = slider->scrollBar();
  // With 24 pages counted from 0, the last value is 23.
  ASSERT_EQ(bar->maxValue(), 23);
  // A value lies half a thumb in from the left plus its share of the travel, here 10 / 23, or
  // about 0.43 of it. The 10.0 matters: in whole numbers 10 / 23 is 0 and the tap would choose the
  // first page.
  Point at = bar->localToGlobal(
      {bar->THUMB_WIDTH() / 2 + 10.0 / 23 * bar->travel(), bar->barHeight() / 2});
  auto& fm = FileManager::getInstance();
  bool loaded = false;
  fm.addEventListener(FileManager::PAGE_LOADED, [&](Event&) { loaded = true; });
  // Keeps the mode as it stood at each announcement. Comparing with a single true proves both that
  // there was exactly one announcement and that the mode had already changed when it was sent.
  std::vector<bool> modes;
  ReadingMode::getInstance().addEventListener(
      ReadingMode::MODE_CHANGED, [&](Event&) { modes.push_back(ReadingMode::isPageMode()); });
  screen.tap(at.x, at.y);
  EXPECT_FALSE(KomaAnimeController::getInstance().isPlaying());
  EXPECT_EQ(modes, std::vector<bool>{true}) << "the return to page mode is announced";
  // The page number moves with the tap itself; the caption is checked only after the load has been
  // announced.
  EXPECT_EQ(fm.page(), 10);
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
  EXPECT_EQ(cp->pageCaption()->text(), "11 / 24");
  EXPECT_FALSE(cp->getPlayButtonState());

  tapPageCaption(screen, *cp);
  EXPECT_FALSE(slider->visible());
}

// Three pages give the indexes 0 to 2, so 3 is the first value out of range. The test starts from
// page 1 so that neither a fall back to 0 nor a clamp to 2 could pass for doing nothing.
TEST(PageSlider, AValueAtOrBeyondThePageCountDoesNothing) {
  ReadingScreen screen(1080, 1920, 480);
  PageFolder folder(3);
  ASSERT_TRUE(screen.open(folder.path()));
  auto& fm = FileManager::getInstance();
  fm.setPage(1);
  const auto& bar = portraitPanel()->pageControlPanel()->scrollBar();
  for (int v : {3, 7}) {
    // Sent by hand, because the bar's own range ends at the last page and a tap could not produce
    // these values.
    CompoEvent e(CompoEvent::CHANGE, v);
    bar->dispatchEvent(e);
    EXPECT_EQ(fm.page(), 1);
  }
}

TEST(PageSlider, BackPanelAndTheLandscapeFileCaptionOpenWithIt) {
  ReadingScreen screen(1920, 1080, 96);
  auto v = landscapePanel();
  EXPECT_FALSE(v->fileCaption()->visible());
  // A copy taken before the tap, so the later comparison is with the closed state and not with the
  // panel as redrawn.
  const Rectangle closed = v->pageCaption()->backPanel()->localBounds();
  tapPageCaption(screen, *v);
  EXPECT_TRUE(v->pageControlPanel()->visible());
  EXPECT_TRUE(v->fileCaption()->visible());
  EXPECT_EQ(v->pageCaption()->backPanel()->localBounds(), closed) << "redrawn in place";
  tapPageCaption(screen, *v);
  EXPECT_FALSE(v->pageControlPanel()->visible());
  EXPECT_FALSE(v->fileCaption()->visible());
}

TEST(Buttons, SendTheirLabelsAndTheSpeedDotsSendNone) {
  ReadingScreen screen(1080, 1920, 480);
  auto cp = portraitPanel();
  auto& pm = PanelManager::getInstance();
  tapButton(screen, *cp, "ZUBBO");
  EXPECT_TRUE(pm.creditPanel()->visible()) << "the credits answer ZUBBO";
  // Hidden again so that the last check on the credits can only be about the speed dot.
  pm.hidePanel(pm.creditPanel().get());
  const int period = KomaAnimation::getInstance().TIMER_PERIOD();
  // The seventh and last dot; four are marked at the start, so tapping it must change the timer
  // period.
  const auto& dot = cp->speedControlPanel()->buttons()[6];
  Point c = centreOf(*dot, dot->buttonWidth(), dot->buttonHeight());
  screen.tap(c.x, c.y);
  EXPECT_NE(KomaAnimation::getInstance().TIMER_PERIOD(), period);
  EXPECT_FALSE(pm.creditPanel()->visible());
  EXPECT_FALSE(KomaAnimeController::getInstance().isPlaying()) << "a speed is not a command";
}

}  // namespace
}  // namespace paxu
