// The command dispatcher against a real archive opened by the file manager: the transport
// labels in both modes, and the commands of the slider, the credits, the speed dots, the
// command line and the full-screen controls.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/ResizeMethod.h"
#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/KomaAnimation.h"
#include "managers/KomaAnimeController.h"
#include "managers/PageViewManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingDirection.h"
#include "managers/ReadingMode.h"
#include "managers/TransportController.h"
#include "panel/PageViewPanel.h"
#include "platform/Clock.h"
#include "platform/FileDialog.h"
#include "platform/Stage.h"
#include "support/PageArchive.h"

using namespace paxu;
using namespace paxu::testsupport;

namespace {

// One colour per page, so the picture in the view tells which page is shown.
constexpr std::uint32_t COLOURS[] = {0x103050, 0x205030, 0x502010, 0x404040};
constexpr int PAGES = 4;

class TransportControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<Stage>(600, 800);
    Settings::stage = stage.get();
    Settings::scale = 1;
    Settings::isFullscreen = true;
    ReadingMode::getInstance().setPageMode(true);
    panel = make<PageViewPanel>(4);
    stage->addChild(panel);
    panel->resize();
    auto& view = PageViewManager::getInstance(panel.get());
    view.setMethod(ResizeMethod::NO_FILTER_QUALITY);
    view.addEventListener(PageViewManager::PAGE_RESIZED, [this](Event&) { ++resized; });
    FileDialog::setPicker(
        [this](FileDialog::Kind kind, const std::string& title, FileDialog::Answer) {
          picked.push_back({kind, title});
        });
  }

  void TearDown() override { FileDialog::setPicker(nullptr); }

  std::string writeComic() {
    std::vector<Bytes> pages;
    for (std::uint32_t c : COLOURS) pages.push_back(plainPage(60, 80, c));
    EXPECT_TRUE(dir.isValid());
    const std::string path = dir.filePath("comic.cbz").toStdString();
    EXPECT_TRUE(writeArchive(path, pages));
    return path;
  }

  void openArchive() {
    files().loadSelectedFile(writeComic());
    ASSERT_TRUE(waitUntil([this] { return resized == 1; }));
    ASSERT_EQ(files().totalPage(), PAGES);
  }

  static FileManager& files() { return FileManager::getInstance(); }
  static TransportController& transport() { return TransportController::getInstance(); }

  // Sends the label and waits for the page it asks for; a label that should show no page gets
  // a moment to prove it.
  void send(const std::string& label, bool showsPage = true) {
    send(Command::fromLabel(label), showsPage);
  }
  void send(const Command& command, bool showsPage = true) {
    const int before = resized;
    transport().dispatch(command);
    waitUntil([&] { return resized > before; }, showsPage ? 2000 : 200);
  }

  // The page now in the view, by its colour.
  int shownPage() const {
    const auto& bd = panel->layers()[0]->bitmapData();
    const std::uint32_t rgb = bd->getPixel(bd->width() / 2, bd->height() / 2);
    for (int i = 0; i < PAGES; ++i)
      if (COLOURS[i] == rgb) return i;
    return -1;
  }

  struct Pick {
    FileDialog::Kind kind;
    std::string title;
  };

  QTemporaryDir dir;
  std::unique_ptr<Stage> stage;
  std::shared_ptr<PageViewPanel> panel;
  int resized = 0;
  std::vector<Pick> picked;
};

TEST_F(TransportControllerTest, PageCommandsMoveAndWrapAround) {
  openArchive();
  ASSERT_EQ(shownPage(), 0);
  struct Step {
    const char* label;
    int page;
  } steps[] = {{"＞＞", 1}, {"＞＞", 2}, {"＞＞", 3}, {"＞＞", 0}, {"＜＜", 3},
               {"＜＜", 2}, {"｜＜", 0}, {"＞｜", 3}, {"＜＜", 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    send(s.label);
    EXPECT_EQ(files().page(), s.page);
    EXPECT_EQ(shownPage(), s.page);
    EXPECT_TRUE(Settings::isPageMode);
  }
}

TEST_F(TransportControllerTest, InAnimeModeTheFirstTurnShowsTheWholePageAndTheNextTurns) {
  openArchive();
  send("＞＞");
  ReadingMode::getInstance().setPageMode(false);
  const int before = resized;
  send("＞＞");
  EXPECT_TRUE(Settings::isPageMode);
  EXPECT_EQ(resized, before + 1) << "the current page is shown again";
  EXPECT_EQ(files().page(), 1);
  send("＞＞");
  EXPECT_EQ(files().page(), 2);
}

TEST_F(TransportControllerTest, WithNothingOpenPageCommandsChangeNothing) {
  for (const char* label : {"＞", "＞＞", "＜＜", "｜＜", "＞｜"}) {
    SCOPED_TRACE(label);
    send(label, false);
    EXPECT_EQ(files().page(), 0);
    EXPECT_TRUE(Settings::isPageMode);
  }
  // The panel steps enter anime mode whatever is open; they ask for page 0, which never comes.
  for (const char* label : {"＜｜", "｜＞"}) {
    SCOPED_TRACE(label);
    ReadingMode::getInstance().setPageMode(true);
    send(label, false);
    EXPECT_EQ(files().page(), 0);
    EXPECT_FALSE(Settings::isPageMode);
  }
  EXPECT_EQ(resized, 0);
  EXPECT_TRUE(panel->isZubboVisible());
}

// On the phone the app is always full screen: "FULLSCREEN" changes nothing there, as unknown
// labels change nothing anywhere.
TEST_F(TransportControllerTest, PhoneFullscreenAndUnknownLabelsDoNothing) {
  openArchive();
  send("＞＞");
  Settings::setDesktopBuild(false);
  const bool fullscreen = Settings::isFullscreen;
  const std::string displayState = stage->displayState();
  for (const char* label : {"FULLSCREEN", "", ">>", "fullscreen"}) {
    SCOPED_TRACE(label);
    const int before = resized;
    send(label, false);
    EXPECT_EQ(resized, before);
    EXPECT_EQ(files().page(), 1);
    EXPECT_TRUE(Settings::isPageMode);
    EXPECT_EQ(Settings::isFullscreen, fullscreen);
    EXPECT_EQ(stage->displayState(), displayState);
  }
  EXPECT_TRUE(picked.empty());
}

// On the desktop "FULLSCREEN" switches the window and the layout, as F11 does, and leaves the
// page and the mode alone; Escape leaves full screen and does nothing in the window.
TEST_F(TransportControllerTest, DesktopFullscreenLabelSwitchesAndEscapeLeaves) {
  Settings::setDesktopBuild(true);
  openArchive();
  send("＞＞");
  Settings::isFullscreen = false;
  for (bool expected : {true, false, true}) {
    send("FULLSCREEN", false);
    EXPECT_EQ(Settings::isFullscreen, expected);
    EXPECT_EQ(stage->displayState(), expected ? "fullScreenInteractive" : "normal");
    EXPECT_EQ(files().page(), 1);
    EXPECT_TRUE(Settings::isPageMode);
  }
  transport().dispatch(Command::escape());
  EXPECT_FALSE(Settings::isFullscreen);
  EXPECT_EQ(stage->displayState(), "normal");
  transport().dispatch(Command::escape());
  EXPECT_FALSE(Settings::isFullscreen) << "Escape in the window changes nothing";
}

// Escape closes an open browser first and keeps full screen; the next Escape leaves it.
TEST_F(TransportControllerTest, EscapeClosesTheBrowserBeforeLeavingFullScreen) {
  Settings::setDesktopBuild(true);
  auto& panels = PanelManager::getInstance();
  auto files = make<Sprite>(), history = make<Sprite>();
  stage->addChild(files);
  stage->addChild(history);
  panels.setFileBrowserPanel(files);
  panels.setHistoryPanel(history);
  transport().dispatch(Command::setFullScreen(true));
  files->setVisible(true);
  history->setVisible(false);

  transport().dispatch(Command::escape());
  EXPECT_FALSE(files->visible());
  EXPECT_TRUE(Settings::isFullscreen);
  history->setVisible(true);
  transport().dispatch(Command::escape());
  EXPECT_FALSE(history->visible());
  EXPECT_TRUE(Settings::isFullscreen);
  transport().dispatch(Command::escape());
  EXPECT_FALSE(Settings::isFullscreen);
}

// R's setting: each switch flips the direction and is in the store for the next start.
TEST_F(TransportControllerTest, DirectionSwitchesAndIsStored) {
  Settings::isLeftToRight = false;
  auto& store = DataManager::getInstance();
  for (bool expected : {true, false}) {
    transport().dispatch(Command::switchDirection());
    EXPECT_EQ(Settings::isLeftToRight, expected);
    store.connect();
    EXPECT_EQ(store.getLeftToRight(), expected);
    store.close();
  }
}

// An archive's ComicInfo.xml sets its direction unless R was pressed for it; the stored
// direction holds for every other document. The archives are made by Info-ZIP.
TEST_F(TransportControllerTest, ComicInfoSetsAnArchivesDirectionUnlessRWasPressedForIt) {
  const auto comic = [this](const QString& name, const char* comicInfo) {
    QDir(dir.path()).mkpath(name);
    const QString folder = dir.filePath(name);
    const Bytes page = plainPage(60, 80, COLOURS[0]);
    QFile png(folder + "/page001.png");
    EXPECT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(reinterpret_cast<const char*>(page.data()), qint64(page.size()));
    png.close();
    QStringList members{"page001.png"};
    if (comicInfo) {
      QFile f(folder + "/ComicInfo.xml");
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(comicInfo);
      members << "ComicInfo.xml";
    }
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start("zip", QStringList{"-q", "-X", "../" + name + ".cbz"} + members);
    EXPECT_TRUE(zip.waitForFinished());
    EXPECT_EQ(zip.exitCode(), 0);
    return dir.filePath(name + ".cbz").toStdString();
  };
  const std::string ltr = comic("ltr", "<ComicInfo><Manga>No</Manga></ComicInfo>");
  const std::string rtl = comic("rtl",
                                "<?xml version=\"1.0\"?>\n<ComicInfo>\n"
                                "  <Manga>YesAndRightToLeft</Manga>\n</ComicInfo>\n");
  const std::string plain = comic("plain", nullptr);
  const std::string yes = comic("yes", "<ComicInfo><Manga>Yes</Manga></ComicInfo>");
  const std::string broken = comic("broken", "<ComicInfo><Manga>No</Manga><Title>cut");
  const std::string garbage = comic("garbage", "<ComicInfo><Manga>No</Mang></ComicInfo>");

  struct Step {
    const std::string* open;  // null: press R instead
    bool leftToRight;
  };
  const auto R = nullptr;
  const std::vector<std::pair<bool, std::vector<Step>>> cases{
      // stored right to left
      {false,
       {{&ltr, true},
        {&plain, false},
        {&rtl, false},
        {&yes, false},
        {&broken, true},  // the fault comes after the element
        {&garbage, false}}},
      // stored left to right
      {true, {{&rtl, false}, {&plain, true}, {&ltr, true}, {&yes, true}}},
      // R in an archive that states its direction holds for it, and becomes the stored one
      {false,
       {{&ltr, true},
        {R, false},
        {&plain, false},
        {&ltr, false},
        {R, true},
        {&plain, true},
        {&rtl, false},
        {&ltr, true}}},
  };
  for (const auto& [stored, steps] : cases) {
    ReadingDirection::current() = ReadingDirection{};
    ReadingDirection::current().setStored(stored);
    Settings::isLeftToRight = stored;
    int k = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(std::to_string(stored) + " step " + std::to_string(k++));
      if (step.open) {
        const int before = resized;
        files().loadSelectedFile(*step.open);
        ASSERT_TRUE(waitUntil([&] { return resized > before; }));
      } else {
        transport().dispatch(Command::switchDirection());
      }
      EXPECT_EQ(Settings::isLeftToRight, step.leftToRight);
    }
  }
  ReadingDirection::current() = ReadingDirection{};
  Settings::isLeftToRight = false;
}

TEST_F(TransportControllerTest, PickersOpenAndTheCurrentPageIsShownWholeMeanwhile) {
  openArchive();
  send("＞＞");
  ReadingMode::getInstance().setPageMode(false);
  struct Case {
    const char* label;
    FileDialog::Kind kind;
    const char* title;
  } cases[] = {{"FILE", FileDialog::Kind::OpenFile, "Select image-archived file"},
               {"FOLDER", FileDialog::Kind::Directory, "Select folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    picked.clear();
    const int before = resized;
    send(c.label);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].kind, c.kind);
    EXPECT_EQ(picked[0].title, c.title);
    EXPECT_TRUE(Settings::isPageMode);
    EXPECT_EQ(resized, before + 1);
    EXPECT_EQ(files().page(), 1);
  }
}

// ---- the dispatcher's table: command x mode -> what happens -----------------------------------

// The state a command meets. The archive's four pages are open unless said otherwise.
enum class Given {
  NothingOpen,
  PageMode,            // page 1 shown whole
  PageModeLastPage,    // page 3 shown whole
  AnimePlaying,        // page 1, started with "＞"
  AnimePaused,         // page 1, started and paused again
  AnimeWithoutPanels,  // anime mode before any panel data reached the controller
};

enum class Picker { None, File, Folder };

struct Row {
  const char* name;
  Given given;
  Command command;
  // What happens: the file manager's page, the mode, the animation, the picker, the credits,
  // and how many pages the view is given.
  int page;
  bool pageMode;
  bool playing;
  Picker picker;
  bool credits;
  int pagesShown;
};

std::ostream& operator<<(std::ostream& out, const Row& r) { return out << r.name; }

constexpr bool PAGE = true, ANIME = false, PLAYS = true, STILL = false, CREDITS = true,
               NO_CREDITS = false;

// An open without a path gets the archive's path when the row runs.
const Command OPEN_ARCHIVE = Command::openPath("");
const Command OPEN_ARCHIVE_AT_2 = Command::openPath("", 2);

Command label(const std::string& l) { return Command::fromLabel(l); }

using T = TransportController;
const Row ROWS[] = {
    // Page mode: the page commands move, "＞" and the panel steps enter anime mode.
    // The panel steps into the page on screen take it as it is shown: the view gets no page.
    {"PagePlayShowsTheFirstPanelAndStarts", Given::PageMode, label(T::PLAY), 1, ANIME, PLAYS,
     Picker::None, NO_CREDITS, 0},
    {"PageNext", Given::PageMode, label(T::NEXT_PAGE), 2, PAGE, STILL, Picker::None, NO_CREDITS, 1},
    {"PagePrev", Given::PageMode, label(T::PREV_PAGE), 0, PAGE, STILL, Picker::None, NO_CREDITS, 1},
    {"PageFirst", Given::PageMode, label(T::FIRST_PAGE), 0, PAGE, STILL, Picker::None, NO_CREDITS,
     1},
    {"PageLast", Given::PageMode, label(T::LAST_PAGE), 3, PAGE, STILL, Picker::None, NO_CREDITS, 1},
    {"PageNextOnTheLastPageShowsTheFirst", Given::PageModeLastPage, label(T::NEXT_PAGE), 0, PAGE,
     STILL, Picker::None, NO_CREDITS, 1},
    {"PageKomaBackEndsOnThePageBefore", Given::PageMode, label(T::PREV_KOMA), 0, ANIME, STILL,
     Picker::None, NO_CREDITS, 1},
    {"PageKomaForwardStartsOnThisPage", Given::PageMode, label(T::NEXT_KOMA), 1, ANIME, STILL,
     Picker::None, NO_CREDITS, 0},
    {"PageFile", Given::PageMode, label(T::FILE), 1, PAGE, STILL, Picker::File, NO_CREDITS, 1},
    {"PageFolder", Given::PageMode, label(T::FOLDER), 1, PAGE, STILL, Picker::Folder, NO_CREDITS,
     1},
    {"PageCredits", Given::PageMode, label(T::ZUBBO), 1, PAGE, STILL, Picker::None, CREDITS, 1},
    {"PageFullscreenLeavesPageAndMode", Given::PageMode, label(T::FULLSCREEN), 1, PAGE, STILL,
     Picker::None, NO_CREDITS, 0},
    {"PageUnknownLabelChangesNothing", Given::PageMode, label(">>"), 1, PAGE, STILL, Picker::None,
     NO_CREDITS, 0},
    {"PageSliderLoadsItsPage", Given::PageMode, Command::goToPage(3), 3, PAGE, STILL, Picker::None,
     NO_CREDITS, 1},
    {"PageSliderBeyondTheLastPageDoesNothing", Given::PageMode, Command::goToPage(4), 1, PAGE,
     STILL, Picker::None, NO_CREDITS, 0},
    {"PageClosingTheCreditsShowsThePageAgain", Given::PageMode, Command::closeCredits(), 1, PAGE,
     STILL, Picker::None, NO_CREDITS, 1},
    // Anime mode, playing: "＞" pauses; a turn first shows the page whole; every picker, the
    // credits and the slider stop the animation and return to page mode.
    {"AnimePlayPauses", Given::AnimePlaying, label(T::PLAY), 1, ANIME, STILL, Picker::None,
     NO_CREDITS, 0},
    {"AnimeNextShowsThePageWhole", Given::AnimePlaying, label(T::NEXT_PAGE), 1, PAGE, STILL,
     Picker::None, NO_CREDITS, 1},
    {"AnimePrevShowsThePageWhole", Given::AnimePlaying, label(T::PREV_PAGE), 1, PAGE, STILL,
     Picker::None, NO_CREDITS, 1},
    {"AnimeFirstStopsAndStaysInAnimeMode", Given::AnimePlaying, label(T::FIRST_PAGE), 0, ANIME,
     STILL, Picker::None, NO_CREDITS, 1},
    {"AnimeLastStopsAndStaysInAnimeMode", Given::AnimePlaying, label(T::LAST_PAGE), 3, ANIME, STILL,
     Picker::None, NO_CREDITS, 1},
    {"AnimeFileStopsShowsThePageWholeAndPicks", Given::AnimePlaying, label(T::FILE), 1, PAGE, STILL,
     Picker::File, NO_CREDITS, 1},
    {"AnimeCreditsStop", Given::AnimePlaying, label(T::ZUBBO), 1, PAGE, STILL, Picker::None,
     CREDITS, 1},
    {"AnimeFullscreenKeepsPlaying", Given::AnimePlaying, label(T::FULLSCREEN), 1, ANIME, PLAYS,
     Picker::None, NO_CREDITS, 0},
    {"AnimeSliderStopsAndLoadsItsPageWhole", Given::AnimePlaying, Command::goToPage(2), 2, PAGE,
     STILL, Picker::None, NO_CREDITS, 1},
    {"AnimeClosingTheCreditsOnlyHidesThem", Given::AnimePlaying, Command::closeCredits(), 1, ANIME,
     PLAYS, Picker::None, NO_CREDITS, 0},
    {"AnimeSpeedNeitherStartsNorStops", Given::AnimePlaying, Command::setSpeed(450), 1, ANIME,
     PLAYS, Picker::None, NO_CREDITS, 0},
    {"AnimePausedPlayResumes", Given::AnimePaused, label(T::PLAY), 1, ANIME, PLAYS, Picker::None,
     NO_CREDITS, 0},
    {"AnimeWithoutPanelsPlayReturnsToPageMode", Given::AnimeWithoutPanels, label(T::PLAY), 1, PAGE,
     STILL, Picker::None, NO_CREDITS, 0},
    // Nothing open: play and the page commands change nothing; the pickers still open.
    {"NothingOpenPlay", Given::NothingOpen, label(T::PLAY), 0, PAGE, STILL, Picker::None,
     NO_CREDITS, 0},
    {"NothingOpenNext", Given::NothingOpen, label(T::NEXT_PAGE), 0, PAGE, STILL, Picker::None,
     NO_CREDITS, 0},
    {"NothingOpenPrev", Given::NothingOpen, label(T::PREV_PAGE), 0, PAGE, STILL, Picker::None,
     NO_CREDITS, 0},
    {"NothingOpenFile", Given::NothingOpen, label(T::FILE), 0, PAGE, STILL, Picker::File,
     NO_CREDITS, 0},
    {"NothingOpenSlider", Given::NothingOpen, Command::goToPage(0), 0, PAGE, STILL, Picker::None,
     NO_CREDITS, 0},
    {"NothingOpenCommandLineOpens", Given::NothingOpen, OPEN_ARCHIVE, 0, PAGE, STILL, Picker::None,
     NO_CREDITS, 1},
    // The browsers' commands: an open at a page stops the animation and shows that page whole;
    // a remote open does the same, what is open staying until a page of the stream arrives
    // (none does: the server set up is not there); the remote library's lists and the server
    // address leave the page and the animation alone.
    {"AnimeOpenAtAPageStopsAndShowsItWhole", Given::AnimePlaying, OPEN_ARCHIVE_AT_2, 2, PAGE, STILL,
     Picker::None, NO_CREDITS, 1},
    {"AnimeOpenRemoteStopsAndKeepsThePageOpen", Given::AnimePlaying,
     Command::openRemote("/a.cbz", 2), 1, PAGE, STILL, Picker::None, NO_CREDITS, 0},
    {"AnimeConnectRemoteKeepsPlaying", Given::AnimePlaying, Command::connectRemote(), 1, ANIME,
     PLAYS, Picker::None, NO_CREDITS, 0},
    {"AnimeListRemoteKeepsPlaying", Given::AnimePlaying, Command::listRemote("/b/"), 1, ANIME,
     PLAYS, Picker::None, NO_CREDITS, 0},
    {"AnimeSetServerKeepsPlaying", Given::AnimePlaying, Command::setServer("127.0.0.1:1"), 1, ANIME,
     PLAYS, Picker::None, NO_CREDITS, 0},
};

class Dispatch : public TransportControllerTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    // The animation's timer moves only when a test moves the clock: none of these does.
    Clock::instance().setManual(true);
    TransportControllerTest::SetUp();
    credits = make<Sprite>();
    credits->setVisible(false);
    stage->addChild(credits);
    PanelManager::getInstance().setCreditPanel(credits);
    // Nothing listens there: no remote command reaches a server.
    transport().dispatch(Command::setServer("127.0.0.1:1"));
  }
  void TearDown() override {
    KomaAnimation::getInstance().stop();
    TransportControllerTest::TearDown();
  }

  void arrange(Given given) {
    if (given == Given::NothingOpen) return;
    openArchive();
    send(given == Given::PageModeLastPage ? T::LAST_PAGE : T::NEXT_PAGE);
    if (given == Given::AnimePlaying || given == Given::AnimePaused) send(T::PLAY);
    if (given == Given::AnimePaused) send(T::PLAY, false);
    if (given == Given::AnimeWithoutPanels) ReadingMode::getInstance().setPageMode(false);
  }

  std::shared_ptr<Sprite> credits;
};

TEST_P(Dispatch, CommandInModeDoes) {
  const Row& row = GetParam();
  arrange(row.given);
  ASSERT_EQ(KomaAnimeController::getInstance().isPlaying(), row.given == Given::AnimePlaying);
  picked.clear();
  const bool modeBefore = Settings::isPageMode;
  int announced = 0;
  ReadingMode::getInstance().addEventListener(ReadingMode::MODE_CHANGED,
                                              [&](Event&) { ++announced; });
  const bool pathless = row.command.kind() == Command::Kind::OpenPath && row.command.path().empty();
  const Command command =
      pathless ? Command::openPath(writeComic(), row.command.page()) : row.command;
  const int before = resized;

  send(command, row.pagesShown > 0);

  EXPECT_EQ(files().page(), row.page);
  EXPECT_EQ(Settings::isPageMode, row.pageMode);
  EXPECT_EQ(announced, modeBefore != row.pageMode ? 1 : 0) << "each change is announced once";
  EXPECT_EQ(KomaAnimeController::getInstance().isPlaying(), row.playing);
  const Picker opened = picked.empty()                                  ? Picker::None
                        : picked[0].kind == FileDialog::Kind::Directory ? Picker::Folder
                                                                        : Picker::File;
  EXPECT_EQ(opened, row.picker);
  EXPECT_LE(picked.size(), 1u);
  EXPECT_EQ(credits->visible(), row.credits);
  EXPECT_EQ(resized - before, row.pagesShown);
  if (row.pagesShown > 0) {
    EXPECT_EQ(shownPage(), row.page);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Dispatch, ::testing::ValuesIn(ROWS),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

// The speed dots' command: the engine takes the period at once and the store keeps it.
TEST_F(TransportControllerTest, SpeedAppliesAtOnceAndIsStored) {
  transport().dispatch(Command::setSpeed(600));
  EXPECT_EQ(KomaAnimation::getInstance().TIMER_PERIOD(), 600);
  auto& store = DataManager::getInstance();
  store.connect();
  EXPECT_EQ(store.getTimerPeriod(), 600);
  store.close();
}

// The server address is stored as typed; a text that is no address leaves the stored one.
TEST_F(TransportControllerTest, TheServerAddressIsStoredAndTextThatIsNoneIsRefused) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"10.0.0.7:2901", "10.0.0.7:2901"},
                        {"no such:host", "10.0.0.7:2901"},
                        {"10.0.0.8", "10.0.0.8"},
                        {"10.0.0.9:99999", "10.0.0.8"}};
  for (const Case& c : cases) {
    transport().dispatch(Command::setServer(c.typed));
    EXPECT_EQ(transport().serverAddress(), c.stored) << c.typed;
  }
}

// F11 and the tap on the page in full screen: the layout, the window and the control panels.
TEST_F(TransportControllerTest, FullScreenCommandsSwitchTheLayoutAndTheControlPanels) {
  Settings::isFullscreen = false;
  auto controls = make<Sprite>();
  stage->addChild(controls);
  auto& panels = PanelManager::getInstance();
  panels.setControlPanel(controls);

  transport().dispatch(Command::toggleFullScreen());
  EXPECT_TRUE(Settings::isFullscreen);
  EXPECT_EQ(stage->displayState(), "fullScreenInteractive");
  EXPECT_FALSE(controls->visible());

  transport().dispatch(Command::toggleControlPanel());
  EXPECT_TRUE(Settings::isControllPanelVisible);
  EXPECT_TRUE(controls->visible());
  transport().dispatch(Command::toggleControlPanel());
  EXPECT_FALSE(Settings::isControllPanelVisible);
  EXPECT_FALSE(controls->visible());

  transport().dispatch(Command::setFullScreen(true));
  EXPECT_TRUE(Settings::isFullscreen) << "setting the state it is in changes nothing";
  transport().dispatch(Command::setFullScreen(false));
  EXPECT_FALSE(Settings::isFullscreen);
  EXPECT_EQ(stage->displayState(), "normal");
  EXPECT_TRUE(controls->visible());
}

}  // namespace
