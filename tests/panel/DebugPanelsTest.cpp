// The debug configuration over the reading screen: its buttons, its control panel, the trace
// panel and what a shown page puts on the image and histogram panels.
#include <gtest/gtest.h>

#include "ReadingScreen.h"
#include "managers/DataManager.h"
#include "managers/DebugInfoManager.h"
#include "managers/KomaAnimation.h"
#include "myUI/BasicButton.h"
#include "myUI/BasicNameLabel.h"
#include "myUI/CompoEvent.h"
#include "myUI/PageScrollBarHor.h"
#include "myUI/ScrollBarHorSpeed.h"
#include "panel/DebugBtnPanel.h"
#include "panel/DebugConfiguration.h"
#include "panel/DebugControlPanel.h"
#include "panel/DebugController.h"
#include "panel/HistogramPanel.h"
#include "panel/ImagePanels.h"
#include "panel/KomaLocationPanel.h"
#include "panel/TraceFieldPanel.h"
#include "platform/TextField.h"

namespace paxu {
namespace {

using namespace paxu::testing;

// Puts the debug configuration on top of a complete reading screen, so the tests press real
// buttons on a real stage. The configuration needs the stage that the screen makes, so it is built
// in the constructor body, after the screen member. On destruction the pointer to the buttons is
// let go before the screen.
struct DebugScreen {
  explicit DebugScreen(int w = 1080, int h = 1920) : screen(w, h, 480) {
    buttons = DebugConfiguration::build(*screen.stage, DebugOptions{});
    // The debug panels join after the reading screen has been built, so the manager runs a resize
    // over its panels before a test reads a position or taps a button.
    PanelManager::getInstance().resizeAll();
  }
  // Taps the middle of the button in stage coordinates, so the press takes the same pointer route
  // as a finger. A missing button fails the test, but the assertion returns from this method only
  // and the calling test runs on.
  void press(const std::string& action) {
    auto b = buttons->button(action);
    ASSERT_TRUE(b) << action;
    const Point c = b->localToGlobal({b->width() / 2, b->height() / 2});
    screen.tap(c.x, c.y);
  }
  // Answers the first direct child of the stage that casts to T, or null. A panel nested inside
  // another panel is not found.
  template <class T>
  std::shared_ptr<T> find() const {
    for (const auto& c : screen.stage->children())
      if (auto t = std::dynamic_pointer_cast<T>(c)) return t;
    return nullptr;
  }
  ReadingScreen screen;
  std::shared_ptr<DebugBtnPanel> buttons;
};

TEST(DebugConfiguration, WithoutItNothingListensToTheSink) {
  ReadingScreen screen(1080, 1920, 480);
  EXPECT_FALSE(Diagnostics::listening());
  EXPECT_FALSE(PanelManager::getInstance().imagePanels());
}

TEST(DebugConfiguration, TheTracePanelShowsWhatTheSinkReceives) {
  DebugScreen d;
  auto trace = d.find<TraceFieldPanel>();
  ASSERT_TRUE(trace);
  EXPECT_TRUE(Diagnostics::listening());
  DebugInfoManager::getInstance().out("fit ms", 12);
  DebugInfoManager::getInstance().outMsg("page 3 shown");
  // A label and a value are joined by a colon and a space, while a plain message stands on a line
  // of its own. The search is for a part of the text, since the panel may already hold earlier
  // lines.
  EXPECT_NE(trace->textField()->getText().find("fit ms: 12\npage 3 shown\n"), std::string::npos);
  DebugInfoManager::getInstance().clear();
  EXPECT_EQ(trace->textField()->getText(), "");
  // Portrait: half the screen wide, 3/5 of it high, at (width / 2, 160).
  EXPECT_DOUBLE_EQ(trace->x(), 540);
  EXPECT_DOUBLE_EQ(trace->y(), 160);
  EXPECT_DOUBLE_EQ(trace->textField()->width(), 540);
}

TEST(DebugBtnPanel, DebugPressedTwiceReturnsTheOverlayToNormalAndHidesTheImages) {
  DebugScreen d;
  auto images = DebugController::getInstance().imagePanels();
  auto overlay = d.find<KomaLocationPanel>();
  ASSERT_TRUE(overlay);
  EXPECT_FALSE(images->visible());

  d.press(DebugBtnPanel::DEBUG);
  EXPECT_TRUE(DebugInfoManager::getInstance().isDebugMode);
  EXPECT_TRUE(KomaAnimation::getInstance().DEBUG());
  EXPECT_TRUE(images->visible());
  EXPECT_DOUBLE_EQ(overlay->scaleX(), 0.5);
  EXPECT_TRUE(d.buttons->button(DebugBtnPanel::DEBUG)->toggle());

  // The second press has to undo all five effects checked above: the debug flag, the engine's own
  // flag, the image panels, the half-size overlay and the lit button.
  d.press(DebugBtnPanel::DEBUG);
  EXPECT_FALSE(DebugInfoManager::getInstance().isDebugMode);
  EXPECT_FALSE(KomaAnimation::getInstance().DEBUG());
  EXPECT_FALSE(images->visible());
  EXPECT_DOUBLE_EQ(overlay->scaleX(), 1);
  EXPECT_FALSE(d.buttons->button(DebugBtnPanel::DEBUG)->toggle());
}

TEST(DebugBtnPanel, WakuShowsThenHidesTheFramesAndPanelFlipsTheControlPanel) {
  DebugScreen d;
  auto overlay = d.find<KomaLocationPanel>();
  auto control = d.find<DebugControlPanel>();
  ASSERT_TRUE(overlay && control);
  d.press(DebugBtnPanel::KOMA_WAKU);
  EXPECT_TRUE(overlay->visible());
  d.press(DebugBtnPanel::KOMA_WAKU);
  EXPECT_FALSE(overlay->visible());

  EXPECT_FALSE(control->visible());
  d.press(DebugBtnPanel::DEBUG_PANEL);
  EXPECT_TRUE(control->visible());
  // The last child of the stage is drawn over its siblings, so a panel that is switched on must
  // move to the highest index or others could cover it.
  EXPECT_EQ(d.screen.stage->getChildIndex(control.get()), d.screen.stage->numChildren() - 1);
  d.press(DebugBtnPanel::DEBUG_PANEL);
  EXPECT_FALSE(control->visible());
}

TEST(DebugBtnPanel, FullHidesTheImagesAndLeavesDebugMode) {
  DebugScreen d;
  d.press(DebugBtnPanel::DEBUG);
  // Calls the action directly instead of tapping, so the result does not depend on where the
  // button lies. The press before it makes sure there is a debug mode to leave.
  d.buttons->act(DebugBtnPanel::FULLSCREEN);
  EXPECT_TRUE(Settings::isFullscreen);
  EXPECT_FALSE(DebugInfoManager::getInstance().isDebugMode);
  EXPECT_FALSE(DebugController::getInstance().imagePanels()->visible());
  EXPECT_FALSE(d.buttons->visible());
}

TEST(DebugBtnPanel, RecRecordsAFrameAtEveryTickUntilPressedAgain) {
  // Declared before the screen so that it is destroyed after it: the folder must still exist while
  // the panel can write frames into it.
  QTemporaryDir frames;
  DebugScreen d;
  d.buttons->setRecordFolder(frames.path().toStdString());
  d.press(DebugBtnPanel::REC);
  ASSERT_TRUE(d.buttons->isRecording());
  // Three ticks give three files, numbered from 0 with five digits. The tap that stops the
  // recording must not add a fourth.
  for (int i = 0; i < 3; ++i) d.screen.stage->tick();
  d.press(DebugBtnPanel::REC);
  EXPECT_FALSE(d.buttons->isRecording());
  const QStringList files = QDir(frames.path()).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(files, (QStringList{"00000.png", "00001.png", "00002.png"}));
  QImage first(frames.filePath("00000.png"));
  EXPECT_EQ(first.size(), QSize(1080, 1920));
}

TEST(DebugControlPanel, ASpeedSliderChangeIsStoredAtOnceAndReachesTheEngine) {
  DebugScreen d;
  d.press(DebugBtnPanel::DEBUG_PANEL);
  auto control = d.find<DebugControlPanel>();
  const auto& slider = control->speedSlider();
  ASSERT_TRUE(slider);
  // The slider counts from there down to the left, so a tap at three quarters should land near
  // 1500. The limits of 1000 and 2000 below leave room for rounding and for the thumb.
  EXPECT_EQ(slider->maxValue(), 2000);
  // A tap three quarters along the bar.
  const Point at = slider->localToGlobal({control->width() * 2 / 3 * 0.75, 20});
  d.screen.tap(at.x, at.y);
  const int chosen = slider->value();
  ASSERT_GT(chosen, 1000);
  ASSERT_LT(chosen, 2000);
  EXPECT_EQ(KomaAnimation::getInstance().TIMER_PERIOD(), chosen);
  auto& store = DataManager::getInstance();
  // The value is read back from the store while the panel is still open, which shows that the tap
  // itself saved it and not a later closing of the panel.
  store.connect();
  EXPECT_EQ(store.getTimerPeriod(), chosen);
  store.close();
}

TEST(DebugControlPanel, APageSliderValueAtOrPastThePageCountDoesNothing) {
  DebugScreen d;
  // Four pages have the indexes 0 to 3, so 4 is the first value out of range and 3 the last that
  // works. The label counts from one: index 0 reads as 1 / 4.
  PageFolder folder(4);
  ASSERT_TRUE(d.screen.open(folder.path()));
  auto control = d.find<DebugControlPanel>();
  auto& fm = FileManager::getInstance();
  EXPECT_EQ(control->pageLabel()->text(), "  P.   1 / 4");
  EXPECT_EQ(control->filePathLabel()->text(), folder.path() + "/001.png   (0 MB)");
  int loads = 0;
  fm.addEventListener(FileManager::PAGE_LOADED, [&](Event&) { ++loads; });
  const auto& bar = control->pageSlider();
  for (int v : {4, 9}) {
    // The event is sent to the slider directly, so that values past the page count can reach the
    // panel's listener.
    CompoEvent e(CompoEvent::CHANGE, v);
    bar->dispatchEvent(e);
    EXPECT_EQ(fm.page(), 0);
  }
  EXPECT_EQ(loads, 0);
  CompoEvent last(CompoEvent::CHANGE, 3);
  bar->dispatchEvent(last);
  EXPECT_EQ(fm.page(), 3);
  ASSERT_TRUE(waitUntil([&] { return loads > 0; }));
  EXPECT_EQ(control->pageLabel()->text(), "  P.   4 / 4");
}

TEST(DebugController, AShownPageFillsTheImagePanelsAndTheHistogram) {
  DebugScreen d(1920, 1080);
  ASSERT_TRUE(d.screen.open(std::string(PAXU_SAMPLE_DIR) + "/sample.cbz"));
  const auto& a = DebugController::getInstance().analysis();
  // The analysis arrives some time after the page is opened. The reference above follows the
  // controller's own object, so polling it sees the image appear.
  ASSERT_TRUE(waitUntil([&] { return a.image != nullptr; }));
  EXPECT_EQ(a.image->height(), int(Settings::HEIGHT_ANALYSIS));
  EXPECT_FALSE(a.result.komaSeqArr.empty());
  auto images = DebugController::getInstance().imagePanels();
  for (int i = 0; i < 3; ++i) {
    const auto area = images->getImgArea(i)->bitmapData();
    // Counts the pixels that differ from the empty area's colour. More than a tenth of each of the
    // three areas must be painted, which tells a drawn picture from a stray line or a blank panel.
    int drawn = 0;
    for (int y = 0; y < area->height(); ++y)
      for (int x = 0; x < area->width(); ++x)
        drawn += area->getPixel(x, y) != ImagePanels::AREA_COLOR;
    EXPECT_GT(drawn, area->width() * area->height() / 10) << i;
  }
  auto histogram = d.find<HistogramPanel>();
  ASSERT_TRUE(histogram);
  EXPECT_EQ(histogram->containers().size(), 2 + a.result.subregionDiffArr.size());
  // Landscape: panel 1 takes the right half, 4/5 of the height.
  EXPECT_DOUBLE_EQ(histogram->x(), 960);
  EXPECT_DOUBLE_EQ(histogram->panelHeight(), 864);
}

}  // namespace
}  // namespace paxu
