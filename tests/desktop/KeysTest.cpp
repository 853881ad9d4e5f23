// Reading with the keyboard: the key table, the R setting, the keys held off under a dialog,
// the page slider or a browser, and the mouse's back and forward buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTemporaryDir>

#include "app/KeyMap.h"
#include "app/Main.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageLayers.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "panel/ControlPanel.h"
#include "panel/PageControlPanel.h"
#include "platform/FileDialog.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/StageWindow.h"
#include "platform/TextField.h"
#include "support/PageArchive.h"

using namespace paxu;
using namespace paxu::testsupport;

namespace {

using T = TransportController;
namespace K = Keyboard;

// Folds a binding into one string so that a table row can be compared with a single equality. Exit
// and None are answered first, so `command` is read only for the other actions; an empty string
// means the key does nothing.
std::string labelOf(std::uint32_t key, bool ctrl, bool leftToRight) {
  const KeyMap::Binding b = KeyMap::lookup(key, ctrl, leftToRight);
  if (b.action == KeyMap::Action::Exit) return "exit";
  if (b.action == KeyMap::Action::None) return "";
  return b.command->name();
}

// Every row is looked up twice, once for each direction. Left and Right swap their meaning: Left
// gives NEXT_PAGE right to left and PREV_PAGE left to right. Page Down gives NEXT_PAGE both times.
// Ctrl is part of the lookup: Q quits only with it, and Left does nothing with it.
TEST(KeyMap, EachKeyGivesItsCommandInBothDirections) {
  struct Case {
    std::uint32_t key;
    bool ctrl;
    std::string rightToLeft, leftToRight;
  };
  const Case cases[] = {
      {K::LEFT, false, T::NEXT_PAGE, T::PREV_PAGE},
      {K::RIGHT, false, T::PREV_PAGE, T::NEXT_PAGE},
      {K::PAGE_DOWN, false, T::NEXT_PAGE, T::NEXT_PAGE},
      {K::PAGE_UP, false, T::PREV_PAGE, T::PREV_PAGE},
      {K::BROWSER_FORWARD, false, T::NEXT_PAGE, T::NEXT_PAGE},
      {K::BROWSER_BACK, false, T::PREV_PAGE, T::PREV_PAGE},
      {K::DOWN, false, T::NEXT_KOMA, T::NEXT_KOMA},
      {K::UP, false, T::PREV_KOMA, T::PREV_KOMA},
      {K::SPACE, false, T::PLAY, T::PLAY},
      {K::HOME, false, T::FIRST_PAGE, T::FIRST_PAGE},
      {K::END, false, T::LAST_PAGE, T::LAST_PAGE},
      {K::F, false, T::FULLSCREEN, T::FULLSCREEN},
      {K::ESCAPE, false, "escape", "escape"},
      {K::R, false, "switchDirection", "switchDirection"},
      {K::D, false, "toggleDetector", "toggleDetector"},
      {K::L, false, "showLibrary", "showLibrary"},
      {K::H, false, "toggleHistory", "toggleHistory"},
      {K::Q, true, "exit", "exit"},
      {K::BACK, false, "exit", "exit"},
      {K::Q, false, "", ""},
      {K::LEFT, true, "", ""},  // Ctrl held: not a page key
      {'X', false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + (c.ctrl ? " with Ctrl" : ""));
    EXPECT_EQ(labelOf(c.key, c.ctrl, false), c.rightToLeft);
    EXPECT_EQ(labelOf(c.key, c.ctrl, true), c.leftToRight);
  }
}

// The stage is declared before the window that refers to it, so it is destroyed after it.
// sendEvent delivers at once, without an event loop, so the key codes are already in `keys` when
// each call returns.
TEST(KeyMap, TheWindowHandsTheReadingKeysToTheStage) {
  Stage stage(400, 300);
  StageWindow window(stage);
  std::vector<std::uint32_t> keys;
  stage.on<KeyboardEvent>(KeyboardEvent::KEY_DOWN,
                          [&](KeyboardEvent& e) { keys.push_back(e.keyCode); });
  for (int key :
       {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
        Qt::Key_Home, Qt::Key_End, Qt::Key_Escape, Qt::Key_Space, Qt::Key_R, Qt::Key_Back}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &e);
  }
  EXPECT_EQ(keys,
            (std::vector<std::uint32_t>{K::LEFT, K::RIGHT, K::UP, K::DOWN, K::PAGE_UP, K::PAGE_DOWN,
                                        K::HOME, K::END, K::ESCAPE, K::SPACE, K::R, K::BACK}));
  // Emptied so that the next comparison sees only what the mouse buttons add.
  keys.clear();
  // The side buttons reach the stage as key codes too. Back has to arrive as BROWSER_BACK, which
  // the key table turns into PREV_PAGE, and not as BACK, which it turns into exit.
  for (auto button : {Qt::BackButton, Qt::ForwardButton}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), button, button,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
  }
  EXPECT_EQ(keys, (std::vector<std::uint32_t>{K::BROWSER_BACK, K::BROWSER_FORWARD}))
      << "the back button turns back instead of quitting";
}

// The whole shell on a four-page archive, read with keys only.
class KeyReading : public ::testing::Test {
 protected:
  // The order matters: the build kind and the dpi are set before Main is built, Main is on the
  // stage before the resize is sent, and the page listener is in place before the archive is
  // opened, so the first page is counted.
  void SetUp() override {
    Settings::setDesktopBuild(true);
    Screen::setDpi(160);
    stage = std::make_unique<Stage>(800, 1200);
    stage->setFullScreenSize(800, 1200);
    main = std::make_shared<Main>();
    stage->addChild(main);
    Event resize(Event::RESIZE);
    stage->dispatchEvent(resize);
    PageViewManager::getInstance().addEventListener(PageViewManager::PAGE_RESIZED,
                                                    [this](Event&) { ++shown; });
    const std::string path = dir.filePath("four.cbz").toStdString();
    // Each page has its own colour, so a test can tell from a pixel which one is shown.
    ASSERT_TRUE(writeArchive(path, {plainPage(60, 80, 0x103050), plainPage(60, 80, 0x205030),
                                    plainPage(60, 80, 0x502010), plainPage(60, 80, 0x404040)}));
    T::getInstance().dispatch(Command::openPath(path));
    // Each test starts with page 0 shown and counted once; press() measures from this count.
    ASSERT_TRUE(waitUntil([this] { return shown == 1; }));
  }
  // Takes out any picker a test has set and detaches Main while the stage and the fixture's
  // members still exist.
  void TearDown() override {
    FileDialog::setPicker(nullptr);
    stage->removeChildren();
  }

  // Presses the key; waits for a page when one is expected, else gives one a moment to show.
  void press(std::uint32_t key, bool pageExpected = true) {
    // Read before the key goes down, because a page shown during keyDown itself would otherwise be
    // missed.
    const int before = shown;
    stage->keyDown(key, false);
    // The result is not checked here: after a timeout press() simply returns, and the caller's
    // expectation reports the failure. When no page is expected, the 150 ms gives a wrongly turned
    // page time to appear before the caller looks.
    waitUntil([&] { return shown > before; }, pageExpected ? 3000 : 150);
  }
  // Counts from 0, while the window title counts from 1.
  int page() const { return FileManager::getInstance().page(); }

  // Members are destroyed from the last to the first, so the folder with the archive outlives the
  // stage and Main.
  QTemporaryDir dir;
  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> main;
  int shown = 0;
};

// Right to left the page goes 0, 1, 2, 1, then 3 with End and 0 with Home. Being back on page 0
// before R is pressed lets the same arrows be tried again the other way round.
TEST_F(KeyReading, ArrowsFollowTheDirectionAndRSwitchesItWithACaption) {
  press(K::LEFT);
  EXPECT_EQ(page(), 1) << "right to left: Left is the next page";
  press(K::PAGE_DOWN);
  EXPECT_EQ(page(), 2);
  press(K::RIGHT);
  EXPECT_EQ(page(), 1);
  press(K::END);
  EXPECT_EQ(page(), 3);
  press(K::HOME);
  EXPECT_EQ(page(), 0);

  // R turns no page, so this waits only 150 ms, well within the second the caption stays up. A
  // longer wait here could find the caption already gone.
  press(K::R, false);
  EXPECT_TRUE(Settings::isLeftToRight);
  ASSERT_TRUE(main->directionCaption());
  EXPECT_TRUE(main->directionCaption()->visible());
  EXPECT_EQ(main->directionCaption()->getText(), "left to right");
  press(K::RIGHT);
  EXPECT_EQ(page(), 1) << "left to right: Right is the next page";
  press(K::LEFT);
  EXPECT_EQ(page(), 0);
  EXPECT_TRUE(waitUntil([this] { return !main->directionCaption()->visible(); }, 3000))
      << "the caption goes after a second";
  press(K::R, false);
  EXPECT_FALSE(Settings::isLeftToRight);
  EXPECT_EQ(main->directionCaption()->getText(), "right to left");
}

TEST_F(KeyReading, SpacePlaysAndPausesAndTheArrowsStepPanels) {
  // The first Space does two things: it leaves page mode and starts playing. The second only
  // pauses, so anime mode is still on when Left is pressed below.
  press(K::SPACE, false);
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_TRUE(KomaAnimeController::getInstance().isPlaying());
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  // The cast gives null if the panel is of another type, so this stops the test before the pointer
  // is used.
  ASSERT_TRUE(controls);
  EXPECT_TRUE(controls->getPlayButtonState()) << "the play button follows the key";
  press(K::SPACE, false);
  EXPECT_FALSE(KomaAnimeController::getInstance().isPlaying());
  EXPECT_FALSE(controls->getPlayButtonState());
  // What is waited for is a page being shown, not a new page number: page() stays 0 because this
  // first turn only leaves anime mode.
  press(K::LEFT);
  EXPECT_TRUE(Settings::isPageMode) << "the first turn in anime mode shows the page whole";
  EXPECT_EQ(page(), 0);
  press(K::DOWN, false);
  EXPECT_FALSE(Settings::isPageMode) << "Down steps into the panels";
}

// Three things hold the keys off, tried one after another. After each is gone a later key has to
// work again, which shows that the hold ends with its cause.
TEST_F(KeyReading, KeysAreHeldOffUnderTheSliderTheBrowserAndADialog) {
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  ASSERT_TRUE(controls && controls->pageControlPanel());
  controls->pageControlPanel()->setVisible(true);
  // Left would change the page and Space would leave page mode, so the two expectations below
  // cover one key each.
  press(K::LEFT, false);
  press(K::SPACE, false);
  EXPECT_EQ(page(), 0);
  EXPECT_TRUE(Settings::isPageMode);
  // Hidden again, so that the browser alone can be what stops the next key.
  controls->pageControlPanel()->setVisible(false);

  // A bare Sprite is enough for the browser: it is registered with PanelManager, and its
  // visibility is what Escape changes.
  auto browser = make<Sprite>();
  main->addChild(browser);
  PanelManager::getInstance().setFileBrowserPanel(browser);
  press(K::PAGE_DOWN, false);
  EXPECT_EQ(page(), 0);
  press(K::ESCAPE, false);
  EXPECT_FALSE(browser->visible()) << "Escape still closes the browser";
  // The sprite is still registered and still a child of Main; being hidden is enough to let the
  // keys through.
  press(K::PAGE_DOWN);
  EXPECT_EQ(page(), 1);

  // A real dialog: nothing turns while it is open.
  FileDialog::setPicker(nullptr);
  FileDialog::browse(FileDialog::Kind::OpenFile, "pick", [](const std::string&) {});
  // Without this check the test could pass with no dialog on screen, since the keys below would
  // then prove nothing.
  ASSERT_TRUE(FileDialog::isOpen());
  press(K::PAGE_DOWN, false);
  press(K::ESCAPE, false);
  EXPECT_EQ(page(), 1);
  // The dialog is found among Qt's top-level widgets and rejected, as a cancel would do. The wait
  // that follows allows for isOpen() changing only once events have been handled.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  EXPECT_TRUE(waitUntil([] { return !FileDialog::isOpen(); }));
  press(K::PAGE_DOWN);
  EXPECT_EQ(page(), 2);
}

TEST_F(KeyReading, FAndADoubleClickSwitchFullScreenAndEscapeLeavesIt) {
  // The setting and the stage's display state are checked together, since one could change without
  // the other.
  press(K::F, false);
  EXPECT_TRUE(Settings::isFullscreen);
  EXPECT_EQ(stage->displayState(), "fullScreenInteractive");
  press(K::ESCAPE, false);
  EXPECT_FALSE(Settings::isFullscreen);
  EXPECT_EQ(stage->displayState(), "normal");
  // The full-screen button of the control panel.
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  ASSERT_TRUE(controls);
  // Buttons carry their command's name as label, which is how the right one is found. If none
  // matched, nothing would be clicked and the last expectation would fail, because Escape has
  // already left full screen.
  for (const auto& b : controls->buttons()) {
    if (b->label() != T::FULLSCREEN) continue;
    MouseEvent click(MouseEvent::CLICK, 1, 1, true);
    b->dispatchEvent(click);
    break;
  }
  EXPECT_TRUE(Settings::isFullscreen);
}

// The page read ahead is fitted on the worker too: the key shows it without a fit of its own,
// and what it shows is that page, fitted to the view.
TEST_F(KeyReading, APageReadAheadIsShownFittedAlready) {
  auto& view = PageViewManager::getInstance();
  // Read ahead, and its fit taken up by a worker (a fit still queued is not waited for).
  ASSERT_TRUE(waitUntil(
      [&] { return !ZipImage::getInstance().isPrefetching() && view.aheadFitStarted(); }));
  // Read just before the key, so that the difference belongs to this one page turn.
  const std::uint64_t before = view.fitsTakenAhead();
  press(K::PAGE_DOWN);
  // Exactly one more: the page came from a fit made ahead, and it was counted once.
  EXPECT_EQ(view.fitsTakenAhead(), before + 1);
  const auto& shownPage = view.pageLayers()->layers()[0]->bitmapData();
  ASSERT_TRUE(shownPage);
  // The archive's pages are 80 pixels high, so a bitmap of the target height has been through the
  // fit.
  EXPECT_EQ(shownPage->height(), int(Settings::targetHeight));
  // 0x205030 is the colour of the second page; the first would give 0x103050. The centre is
  // sampled, away from edges that scaling might blend.
  EXPECT_EQ(shownPage->getPixel(shownPage->width() / 2, shownPage->height() / 2), 0x205030u);
}

// The title shows the file name without its folder, and page() + 1 of the page count.
TEST_F(KeyReading, TheTitleNamesTheFileAndThePage) {
  EXPECT_EQ(Main::windowTitle(), "four.cbz — 1 / 4");
  press(K::PAGE_DOWN);
  EXPECT_EQ(Main::windowTitle(), "four.cbz — 2 / 4");
}

TEST_F(KeyReading, ButtonsNameWhatTheyDoAndTheirKey) {
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  ASSERT_TRUE(controls);
  for (const auto& b : controls->buttons()) {
    SCOPED_TRACE(b->label());
    ASSERT_TRUE(b->toolTip);
    EXPECT_FALSE(b->toolTip().empty());
    // The button's centre is in its own coordinates, while toolTipAt() takes stage coordinates, so
    // it is converted first.
    const Point centre = b->localToGlobal({b->width() / 2, b->height() / 2});
    EXPECT_EQ(stage->toolTipAt(centre.x, centre.y), b->toolTip()) << "found under the pointer";
  }
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::NEXT_PAGE), "Next page (Left, Page Down)");
  // Set directly, without the R key: toolTipFor() reads the direction at each call. Only the
  // arrow's name changes; Page Down means the next page both ways.
  Settings::isLeftToRight = true;
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::NEXT_PAGE), "Next page (Right, Page Down)");
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::PLAY), "Play or pause anime mode (Space)");
}

}  // namespace
