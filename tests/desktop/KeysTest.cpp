// Reading with the keyboard: the key table, the R setting, the keys held off under a dialog,
// the page slider or a browser, and the mouse's back and forward buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/Caption.h"
#include "app/KeyMap.h"
#include "config/KeyBindings.h"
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
#include "myUI/PageScrollBarHor.h"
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

// Flattens a lookup into one string so that a table row can name the expected result. The command
// is dereferenced only after Exit and None are ruled out, so an action added without a command
// needs its own line here.
std::string labelOf(std::uint32_t key, bool ctrl, bool leftToRight) {
  const KeyMap::Binding b = KeyMap::lookup(key, ctrl, leftToRight);
  if (b.action == KeyMap::Action::Exit) return "exit";
  if (b.action == KeyMap::Action::None) return "";
  return b.command->name();
}

// Every row is looked up once for each direction, and only Left and Right have different columns.
// The rows expect the default bindings, so a test that changes them has to restore them, as the
// KeyFile tests do with useDefaults.
TEST(KeyMap, EachKeyGivesItsCommandInBothDirections) {
  struct Case {
    std::uint32_t key;
    bool ctrl;
    std::string rightToLeft, leftToRight;
  };
  // The modifier is part of the match: Q quits only with Ctrl, and Left turns a page only without
  // it. An empty string means that the key does nothing.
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

// Sends Qt events straight to the window, which is never shown, and records the key codes that
// come out as KEY_DOWN on the stage. Comparing whole vectors checks the order too, and that no
// press is lost or doubled.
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
  // Emptied so that the second comparison sees only what the mouse buttons produce.
  keys.clear();
  // The mouse buttons must arrive as the browser codes and not as K::BACK, because the key table
  // maps K::BACK to exit.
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
  // The listener that counts pages is added before the archive is opened, so the first page is
  // counted, and the wait for shown == 1 lets each test start with page 0 on display. The RESIZE
  // event is dispatched by hand, after Main is on the stage. A failed ASSERT here keeps the test
  // body from running, while TearDown still runs.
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
    // Four pages give the indexes 0 to 3 that the tests count on. The second page's colour is
    // checked again in APageReadAheadIsShownFittedAlready, so both places must change together.
    ASSERT_TRUE(writeArchive(path, {plainPage(60, 80, 0x103050), plainPage(60, 80, 0x205030),
                                    plainPage(60, 80, 0x502010), plainPage(60, 80, 0x404040)}));
    T::getInstance().dispatch(Command::openPath(path));
    ASSERT_TRUE(waitUntil([this] { return shown == 1; }));
  }
  // Takes Main off the stage while both still exist; the members themselves are destroyed only
  // after this, in reverse order of declaration.
  void TearDown() override {
    FileDialog::setPicker(nullptr);
    stage->removeChildren();
  }

  // Presses the key; waits for a page when one is expected, else gives one a moment to show.
  void press(std::uint32_t key, bool pageExpected = true) {
    // Read before the key goes down, so that a page shown during keyDown itself still ends the
    // wait.
    const int before = shown;
    stage->keyDown(key, false);
    // The result of the wait is dropped on purpose of the callers' checks: a page that never comes
    // shows up as a failed expectation after the call. With pageExpected false the short wait
    // gives an unwanted turn the time to happen, so that the check that follows can catch it.
    waitUntil([&] { return shown > before; }, pageExpected ? 3000 : 150);
  }
  // The index counts from zero, so 3 is the last of the four pages, while captions and the window
  // title count from one.
  int page() const { return FileManager::getInstance().page(); }

  // Declared first and so destroyed last: the folder with the archive outlives the stage and Main.
  QTemporaryDir dir;
  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> main;
  // Counts PAGE_RESIZED events since SetUp. It only grows, so later waits compare it with a value
  // taken just before the action.
  int shown = 0;
};

// Walks the pages 0, 1, 2, 1, 3, 0 from right to left, then repeats the arrows after R to show
// that the same keys have changed sides.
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

  // R turns no page, hence the short wait. The setting and the caption are checked separately,
  // since either could change without the other.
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
  // A second press has to undo the first, which shows that the key toggles the direction instead
  // of setting one.
  press(K::R, false);
  EXPECT_FALSE(Settings::isLeftToRight);
  EXPECT_EQ(main->directionCaption()->getText(), "right to left");
}

// Space starts and then pauses the anime mode, with the controller and the button on the panel
// checked after each press, since they hold the state separately.
TEST_F(KeyReading, SpacePlaysAndPausesAndTheArrowsStepPanels) {
  press(K::SPACE, false);
  EXPECT_FALSE(Settings::isPageMode);
  EXPECT_TRUE(KomaAnimeController::getInstance().isPlaying());
  // The cast gives null if the panel is of another type, so it is asserted before use. The pointer
  // owns nothing.
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  ASSERT_TRUE(controls);
  EXPECT_TRUE(controls->getPlayButtonState()) << "the play button follows the key";
  press(K::SPACE, false);
  EXPECT_FALSE(KomaAnimeController::getInstance().isPlaying());
  EXPECT_FALSE(controls->getPlayButtonState());
  // The animation is paused but page mode is still off. This press therefore only brings back the
  // whole page, and the index stays 0 where a turn in page mode would have made it 1.
  press(K::LEFT);
  EXPECT_TRUE(Settings::isPageMode) << "the first turn in anime mode shows the page whole";
  EXPECT_EQ(page(), 0);
  press(K::DOWN, false);
  EXPECT_FALSE(Settings::isPageMode) << "Down steps into the panels";
}

// A turn past either end wraps, as it always has, and a caption says it did.
TEST_F(KeyReading, ATurnThatWrapsSaysSo) {
  // Going back from index 0 gives 3, and the Page Down further on goes from 3 to 0, so both ends
  // are covered.
  press(K::PAGE_UP);
  EXPECT_EQ(page(), 3);
  ASSERT_TRUE(Caption::field());
  EXPECT_TRUE(Caption::field()->visible());
  EXPECT_EQ(Caption::field()->getText(), "first page → last page");
  press(K::PAGE_DOWN);
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(Caption::field()->getText(), "last page → first page");
  // The wrap caption has to be gone before the next turn. Otherwise the last check would find it
  // still visible and could not tell whether the ordinary turn had shown it.
  EXPECT_TRUE(waitUntil([] { return !Caption::field()->visible(); }, 3000));
  press(K::PAGE_DOWN);
  EXPECT_EQ(page(), 1);
  EXPECT_FALSE(Caption::field()->visible()) << "an ordinary turn says nothing";
}

// The page slider takes no key: the page keys turn under it (and it follows), and Escape closes
// it.
TEST_F(KeyReading, ThePageSliderLetsTheKeysThroughAndEscapeClosesIt) {
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  ASSERT_TRUE(controls && controls->pageControlPanel());
  // The slider is opened the way a reader does it, by a click on the page caption.
  MouseEvent tap(MouseEvent::CLICK, 1, 1, true);
  controls->pageCaption()->dispatchEvent(tap);
  ASSERT_TRUE(controls->pageControlPanel()->visible());
  press(K::LEFT);
  EXPECT_EQ(page(), 1);
  press(K::END);
  EXPECT_EQ(page(), 3);
  EXPECT_TRUE(controls->pageControlPanel()->visible());
  // Only the slider closes, and the Home press after it shows that the page keys go on working.
  press(K::ESCAPE, false);
  EXPECT_FALSE(controls->pageControlPanel()->visible());
  press(K::HOME);
  EXPECT_EQ(page(), 0);
}

// While the thumb is dragged the page caption names the page under it; the page itself loads
// on release.
TEST_F(KeyReading, ThePageCaptionFollowsADragOfTheSlider) {
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  ASSERT_TRUE(controls && controls->pageControlPanel());
  MouseEvent tap(MouseEvent::CLICK, 1, 1, true);
  controls->pageCaption()->dispatchEvent(tap);
  const auto& bar = controls->pageControlPanel()->scrollBar();
  ASSERT_TRUE(bar && bar->thumb());
  // The drag is worked out in stage coordinates, because pointerDown and pointerMove take those.
  // With page 0 shown the thumb is at its start, so travel is the distance from there to the right
  // edge of the bar.
  const Point start = bar->thumb()->localToGlobal({0, 0});
  const double travel = bar->localToGlobal({bar->width(), 0}).x - start.x;
  stage->pointerDown(start.x, start.y);
  // Four pages lie three steps apart, so 0.4 of the way is about 0.4 * 3 = 1.2 steps. That is
  // nearest to index 1, which the caption writes as "2 / 4".
  stage->pointerMove(start.x + travel * 0.4, start.y);
  EXPECT_EQ(controls->pageCaption()->text(), "2 / 4") << "the caption follows the thumb";
  stage->pointerMove(start.x + travel, start.y);
  EXPECT_EQ(controls->pageCaption()->text(), "4 / 4");
  EXPECT_EQ(page(), 0) << "no page loads before the release";
  // Taken while the button is still down, so the wait is satisfied only by a page that the release
  // brings.
  const int before = shown;
  stage->pointerUp(start.x + travel, start.y);
  EXPECT_TRUE(waitUntil([&] { return shown > before; }, 3000));
  EXPECT_EQ(page(), 3);
  EXPECT_EQ(controls->pageCaption()->text(), "4 / 4");
}

TEST_F(KeyReading, KeysAreHeldOffUnderTheBrowserAndADialog) {

  // A plain Sprite is enough as the browser panel: while it is registered and visible the page
  // keys are held off, and once Escape has hidden it the same key turns the page.
  auto browser = make<Sprite>();
  main->addChild(browser);
  PanelManager::getInstance().setFileBrowserPanel(browser);
  press(K::PAGE_DOWN, false);
  EXPECT_EQ(page(), 0);
  press(K::ESCAPE, false);
  EXPECT_FALSE(browser->visible()) << "Escape still closes the browser";
  press(K::PAGE_DOWN);
  EXPECT_EQ(page(), 1);

  // A real dialog: nothing turns while it is open.
  FileDialog::setPicker(nullptr);
  // With no picker set this opens a real dialog and returns while it is open, so the test can go
  // on pressing keys. The keys go to the stage and not to the dialog, so it is the stage's side
  // that must ignore them.
  FileDialog::browse(FileDialog::Kind::OpenFile, "pick", [](const std::string&) {});
  ASSERT_TRUE(FileDialog::isOpen());
  press(K::PAGE_DOWN, false);
  press(K::ESCAPE, false);
  EXPECT_EQ(page(), 1);
  // The test holds no pointer to the dialog, so it looks for it among the top-level widgets and
  // cancels it. The wait that follows allows for isOpen changing a little later.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
  EXPECT_TRUE(waitUntil([] { return !FileDialog::isOpen(); }));
  press(K::PAGE_DOWN);
  EXPECT_EQ(page(), 2);
}

TEST_F(KeyReading, FAndADoubleClickSwitchFullScreenAndEscapeLeavesIt) {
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
  // The button is found by its label, which is the name of the command. If none matched, the check
  // after the loop would fail, because Escape has just cleared the setting.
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
  // Read only once the read-ahead is over and its fit has started. A key pressed earlier could
  // find no fit to take, and the count would not rise by one.
  const std::uint64_t before = view.fitsTakenAhead();
  press(K::PAGE_DOWN);
  EXPECT_EQ(view.fitsTakenAhead(), before + 1);
  const auto& shownPage = view.pageLayers()->layers()[0]->bitmapData();
  ASSERT_TRUE(shownPage);
  EXPECT_EQ(shownPage->height(), int(Settings::targetHeight));
  // The colour is that of the second page in SetUp. In a page of one colour the middle pixel keeps
  // its value at any scale, so it tells which page is shown.
  EXPECT_EQ(shownPage->getPixel(shownPage->width() / 2, shownPage->height() / 2), 0x205030u);
}

TEST_F(KeyReading, TheTitleNamesTheFileAndThePage) {
  EXPECT_EQ(Main::windowTitle(), "four.cbz — 1 / 4");
  press(K::PAGE_DOWN);
  EXPECT_EQ(Main::windowTitle(), "four.cbz — 2 / 4");
  // A folder of images by the folder's name, not the image's.
  QDir().mkpath(dir.filePath("Volume 2"));
  for (const char* name : {"a.png", "b.png"}) {
    // The file is closed when f goes out of scope at the end of each pass, so both images are
    // fully written before the folder is opened.
    QFile f(dir.filePath(QString("Volume 2/") + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const Bytes page = plainPage(60, 80, 0x202020);
    f.write(reinterpret_cast<const char*>(page.data()), qint64(page.size()));
  }
  // The pages shown so far have already raised the count, so the wait needs this starting value.
  const int before = shown;
  T::getInstance().dispatch(Command::openPath(dir.filePath("Volume 2").toStdString()));
  ASSERT_TRUE(waitUntil([&] { return shown > before; }));
  EXPECT_EQ(Main::windowTitle(), "Volume 2 — 1 / 2");
}

TEST_F(KeyReading, ButtonsNameWhatTheyDoAndTheirKey) {
  auto* controls =
      dynamic_cast<ControlPanelBase*>(PanelManager::getInstance().controlPanel().get());
  ASSERT_TRUE(controls);
  for (const auto& b : controls->buttons()) {
    SCOPED_TRACE(b->label());
    ASSERT_TRUE(b->toolTip);
    EXPECT_FALSE(b->toolTip().empty());
    // The centre is turned into stage coordinates and looked up there, so a button covered by
    // something with another hint would fail even though its own text is right.
    const Point centre = b->localToGlobal({b->width() / 2, b->height() / 2});
    EXPECT_EQ(stage->toolTipAt(centre.x, centre.y), b->toolTip()) << "found under the pointer";
  }
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::NEXT_PAGE), "Next page (Left, Page Down)");
  // The hint is built when it is asked for, so changing the setting alone swaps Left for Right.
  Settings::isLeftToRight = true;
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::NEXT_PAGE), "Next page (Right, Page Down)");
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::PLAY), "Play or pause anime mode (Space)");
}

// The reader's own key file: what it changes, what it reports, and when it is not used at all.
TEST(KeyFile, ChoicesReplaceTheDefaultsActionByAction) {
  using A = KeyBindings::Action;
  struct Case {
    const char* what;
    const char* text;
    // Tells whether the text's choices came into force at all. It is independent of the count of
    // problems: an unknown name is one problem and the rest is used, while a malformed line or a
    // key given to two actions makes the whole text unused.
    bool used;
    std::size_t problems;
    std::uint32_t key;
    bool ctrl;
    std::string command;  // what the key does afterwards, right to left
  };
  // Entries before any section header count as keys. Taking a key from an action the text does not
  // mention is no problem, as "play = H" shows, but giving J to two actions within the text is,
  // and then J does nothing.
  const Case cases[] = {
      {"J for the next page", "[keys]\nnext-page = J\n", true, 0, 'J', false, T::NEXT_PAGE},
      {"the old key of a replaced action is free", "next-page = J\n", true, 0, K::PAGE_DOWN,
       false, ""},
      {"an action left out keeps its keys", "next-page = J\n", true, 0, K::LEFT, false,
       T::NEXT_PAGE},
      {"names in any case, several keys, Ctrl", "PLAY = space, ctrl+p\n", true, 0, 'P', true,
       T::PLAY},
      {"an empty list turns an action off", "quit =\n", true, 0, K::Q, true, ""},
      {"an unknown action is reported, the rest used", "jump = J\nplay = K\n", true, 1, 'K',
       false, T::PLAY},
      {"an unknown key is reported, the rest used", "play = Hyper, K\n", true, 1, 'K', false,
       T::PLAY},
      {"a line that is not an entry: the defaults stay", "play K\nnext-page = J\n", false, 2,
       K::PAGE_DOWN, false, T::NEXT_PAGE},
      {"a key for two actions: the defaults stay", "play = J\nnext-page = J\n", false, 2, 'J',
       false, ""},
      {"a default key taken by another action", "play = H\n", true, 0, K::H, false, T::PLAY},
      {"comments and other sections", "# mine\n; also\n[other]\nplay = J\n[keys]\nplay = K\n",
       true, 1, 'K', false, T::PLAY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from the same table, so no row depends on the one before it.
    KeyBindings::useDefaults();
    const KeyBindings::Loaded loaded = KeyBindings::apply(c.text);
    EXPECT_EQ(loaded.used, c.used);
    EXPECT_EQ(loaded.problems.size(), c.problems);
    EXPECT_EQ(labelOf(c.key, c.ctrl, false), c.command);
  }
  KeyBindings::useDefaults();
  // Left is missing here although it also turns to the next page: it depends on the direction and
  // is not part of next-page, which is why rebinding next-page leaves it working.
  EXPECT_EQ(KeyBindings::describe(A::NextPage), "Page Down") << "mouse buttons are not shown";
}

TEST(KeyFile, TheDefaultsAreWrittenOnceReadBackAndFollowedByTheHints) {
  QTemporaryDir dir;
  // The folder paxu does not exist yet, so writing the defaults has to create it as well.
  const std::string path = dir.filePath("paxu/keys.ini").toStdString();
  KeyBindings::setFile(path);
  // The argument decides whether a missing file may be written: false only reads, and true writes
  // the defaults first.
  EXPECT_TRUE(KeyBindings::loadFile(false).problems.empty());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path))) << "nothing written unasked";
  const KeyBindings::Loaded first = KeyBindings::loadFile(true);
  EXPECT_TRUE(first.problems.empty());
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
  // The written defaults read back as exactly the defaults.
  const KeyBindings::Loaded again = KeyBindings::loadFile(true);
  EXPECT_TRUE(again.used);
  EXPECT_TRUE(again.problems.empty());
  // One key with Ctrl and one that the hints leave out, as the two likeliest to be lost between
  // writing and reading.
  EXPECT_EQ(labelOf(K::Q, true, false), "exit");
  EXPECT_EQ(labelOf(K::BROWSER_FORWARD, false, false), T::NEXT_PAGE);

  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("next-page = N, PgDown\nplay = P\n");
  // Closed before loading, so that the buffered text is on disk when it is read. The same QFile is
  // opened again further down.
  f.close();
  EXPECT_TRUE(KeyBindings::loadFile(true).used);
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::NEXT_PAGE), "Next page (Left, N, Page Down)");
  EXPECT_EQ(ControlPanelBase::toolTipFor(T::PLAY), "Play or pause anime mode (P)");

  // Not a text file, or not a file at all: the defaults, said once.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The length is given because the text contains a zero byte, at which QByteArray would otherwise
  // stop: eight characters, the zero and one more byte make 10.
  f.write(QByteArray("play = P\0\x01", 10));
  f.close();
  const KeyBindings::Loaded binary = KeyBindings::loadFile(true);
  EXPECT_FALSE(binary.used);
  EXPECT_EQ(binary.problems.size(), 1u);
  // Space plays again, so the earlier "play = P" did not survive the rejected file.
  EXPECT_EQ(labelOf(K::SPACE, false, false), T::PLAY);
  const std::string folder = dir.filePath("folder").toStdString();
  QDir().mkpath(QString::fromStdString(folder));
  KeyBindings::setFile(folder);
  EXPECT_EQ(KeyBindings::loadFile(true).problems.size(), 1u);
  // The path and the table are static and shared with the other tests, so both are put back.
  KeyBindings::setFile({});
  KeyBindings::useDefaults();
}

}  // namespace
