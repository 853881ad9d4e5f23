// The transport commands in page mode, against a real archive opened by the file manager.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>

#include "support/PageArchive.h"
#include "formats/ResizeMethod.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "managers/TransportController.h"
#include "panel/PageViewPanel.h"
#include "platform/FileDialog.h"
#include "platform/Stage.h"

using namespace paxu;
using namespace paxu::testsupport;

namespace {

// One colour per page, so the picture in the view tells which page is shown.
constexpr std::uint32_t COLOURS[] = {0x103050, 0x205030, 0x502010, 0x404040};
// Has to equal the number of entries in COLOURS: openArchive writes one page per colour and checks
// the total against this, and shownPage uses it as its loop bound.
constexpr int PAGES = 4;

// Puts a page view on a 600 x 800 stage and counts each PAGE_RESIZED event in resized, which is
// how the tests learn that a page has been shown. Pickers are replaced by a recorder, so no dialog
// opens.
class TransportControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stage = std::make_unique<Stage>(600, 800);
    Settings::stage = stage.get();
    Settings::scale = 1;
    Settings::isFullscreen = true;
    Settings::isPageMode = true;
    panel = make<PageViewPanel>(4);
    stage->addChild(panel);
    panel->resize();
    auto& view = PageViewManager::getInstance(panel.get());
    view.setMethod(ResizeMethod::NO_FILTER_QUALITY);
    view.addEventListener(PageViewManager::PAGE_RESIZED, [this](Event&) { ++resized; });
    // The recorder leaves the answer callback unnamed and uncalled, so asking for a file or folder
    // never leads to a choice.
    FileDialog::setPicker(
        [this](FileDialog::Kind kind, const std::string& title, FileDialog::Answer) {
          picked.push_back({kind, title});
        });
  }

  // The recorder captures this fixture, so it has to be unset before the fixture is destroyed.
  void TearDown() override { FileDialog::setPicker(nullptr); }

  void openArchive() {
    std::vector<Bytes> pages;
    for (std::uint32_t c : COLOURS) pages.push_back(plainPage(60, 80, c));
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("comic.cbz").toStdString();
    ASSERT_TRUE(writeArchive(path, pages));
    files().loadSelectedFile(path);
    // The page arrives some time after the load call returns. The exact count of 1 works because
    // resized starts at 0, so this runs once per test and before any send.
    ASSERT_TRUE(waitUntil([this] { return resized == 1; }));
    ASSERT_EQ(files().totalPage(), PAGES);
  }

  static FileManager& files() { return FileManager::getInstance(); }
  static TransportController& transport() { return TransportController::getInstance(); }

  // Sends the label and waits for the page it asks for; a label that should show no page gets
  // a moment to prove it.
  void send(const std::string& label, bool showsPage = true) {
    // Read before the command goes out, so that a page shown while transport() is still running is
    // counted too.
    const int before = resized;
    transport().transport(label);
    // The result is dropped on purpose: a timeout fails nothing here, and callers check the page
    // and the count themselves. When nothing is shown, the whole 200 ms or 2000 ms passes.
    waitUntil([&] { return resized > before; }, showsPage ? 2000 : 200);
  }

  // The page now in the view, by its colour.
  int shownPage() const {
    const auto& bd = panel->layers()[0]->bitmapData();
    const std::uint32_t rgb = bd->getPixel(bd->width() / 2, bd->height() / 2);
    for (int i = 0; i < PAGES; ++i)
      if (COLOURS[i] == rgb) return i;
    // No page has this index, so an unexpected colour fails every comparison with an expected
    // page.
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
    // The page expected after the command, with each step starting where the last one ended: three
    // steps forward from 0 reach 3, a fourth wraps to 0, and one back wraps to 3.
    int page;
  } steps[] = {{"＞＞", 1}, {"＞＞", 2}, {"＞＞", 3}, {"＞＞", 0}, {"＜＜", 3},
               {"＜＜", 2}, {"｜＜", 0}, {"＞｜", 3}, {"＜＜", 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    send(s.label);
    // The manager's index and the drawn picture are checked separately, so an index that moves
    // without its picture fails.
    EXPECT_EQ(files().page(), s.page);
    EXPECT_EQ(shownPage(), s.page);
    EXPECT_TRUE(Settings::isPageMode);
  }
}

TEST_F(TransportControllerTest, InAnimeModeTheFirstTurnShowsTheWholePageAndTheNextTurns) {
  openArchive();
  // Leaves page 0 first, so that staying on page 1 below can't be mistaken for a return to the
  // start.
  send("＞＞");
  Settings::isPageMode = false;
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
    // The step before leaves page mode off, so it is set again to make each label prove the
    // change.
    Settings::isPageMode = true;
    send(label, false);
    EXPECT_EQ(files().page(), 0);
    EXPECT_FALSE(Settings::isPageMode);
  }
  EXPECT_EQ(resized, 0);
  EXPECT_TRUE(panel->isZubboVisible());
}

TEST_F(TransportControllerTest, FullscreenAndUnknownLabelsDoNothing) {
  openArchive();
  // Page 1 has neighbours on both sides, so a wrong step, or a jump to either end, would show.
  send("＞＞");
  const bool fullscreen = Settings::isFullscreen;
  const std::string displayState = stage->displayState();
  // The ">>" here is plain ASCII while the working label uses full-width characters, and the
  // lower-case word checks that case counts.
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

TEST_F(TransportControllerTest, PickersOpenAndTheCurrentPageIsShownWholeMeanwhile) {
  openArchive();
  send("＞＞");
  // Set once, before the loop: FILE has to switch page mode back on, while FOLDER starts in page
  // mode and still has to show the page again.
  Settings::isPageMode = false;
  struct Case {
    const char* label;
    FileDialog::Kind kind;
    const char* title;
  } cases[] = {{"FILE", FileDialog::Kind::OpenFile, "Select image-archived file"},
               {"FOLDER", FileDialog::Kind::Directory, "Select folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Emptied so that the size of 1 below counts this label's request alone.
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

}  // namespace
