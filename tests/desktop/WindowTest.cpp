// The desktop window: its place kept between runs, a dropped file opened, the stage in device
// pixels, and the dialogs opening where the comics are.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include "managers/DataManager.h"
#include "managers/FileManager.h"
#include "managers/History.h"
#include "platform/Bitmap.h"
#include "platform/FileDialog.h"
#include "platform/Stage.h"
#include "platform/StageWindow.h"
#include "platform/WindowState.h"
#include "support/PageArchive.h"

using namespace paxu;
using namespace paxu::testsupport;

namespace {

TEST(Window, StateIsSavedAndRestored) {
  QTemporaryDir dir;
  // The folder conf does not exist yet, so save has to create it.
  WindowState::setFile(dir.filePath("conf/window.ini"));
  EXPECT_FALSE(WindowState::load()) << "nothing saved yet";
  WindowState state{QRect(40, 30, 700, 500), true};
  ASSERT_TRUE(state.save());
  auto loaded = WindowState::load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->geometry, QRect(40, 30, 700, 500));
  EXPECT_TRUE(loaded->fullScreen);

  Stage stage(100, 100);
  StageWindow window(stage);
  window.setMinimumSize(QSize(480, 480));
  // The saved state is full screen, yet the window also takes the saved size as its normal
  // geometry, which is what it has to return to on leaving full screen.
  loaded->applyTo(window);
  EXPECT_EQ(window.size(), QSize(700, 500));
  EXPECT_EQ(window.normalGeometry().size(), QSize(700, 500));
  // Both sides are below the minimum of 480, so each is raised: 200 x 300 becomes 480 x 480.
  WindowState small{QRect(0, 0, 200, 300), false};
  small.applyTo(window);
  EXPECT_EQ(window.size(), QSize(480, 480)) << "never below the minimum";
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Only the height is too large, by 300, so it is cut to the available height while the width of
  // 600 stays.
  WindowState tall{QRect(0, 0, 600, screen.height() + 300), false};
  tall.applyTo(window);
  EXPECT_EQ(window.size(), QSize(600, screen.height())) << "never taller than the screen";

  // Overwrites the file saved above with a geometry that cannot be parsed; load must then return
  // nothing instead of an empty rectangle.
  QFile broken(WindowState::file());
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
  broken.write("[window]\ngeometry=nonsense\n");
  broken.close();
  EXPECT_FALSE(WindowState::load()) << "an unreadable place is no place";
  WindowState::setFile({});
}

TEST(Window, ADroppedFileOrFolderIsHandedOn) {
  QTemporaryDir dir;
  const QString file = dir.filePath("dropped.cbz");
  ASSERT_TRUE(writeArchive(file.toStdString(), {plainPage(20, 20, 0x102030)}));
  Stage stage(100, 100);
  StageWindow window(stage);
  std::vector<std::string> opened;
  window.onDrop = [&](const std::string& path) { opened.push_back(path); };
  // An existing file, an existing folder and a path with nothing behind it. sendEvent delivers
  // directly, so the list is complete when the loop ends.
  for (const QString& path : {file, dir.path(), dir.filePath("missing.cbz")}) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // The drop event only points to the mime data and does not own it, so mime has to be declared
    // first and outlive it.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{file.toStdString(), dir.path().toStdString()}))
      << "a path that does not exist is not taken";
}

TEST(Window, TheStageIsInDevicePixels) {
  Stage stage(100, 100);
  StageWindow window(stage);
  window.resize(300, 200);
  // Sent by hand, so the test does not depend on the platform delivering a resize to a window that
  // is not shown.
  QResizeEvent resize(QSize(300, 200), QSize(100, 100));
  QCoreApplication::sendEvent(&window, &resize);
  const double r = window.stageRatio();
  // At a ratio of 1.5, for example, a window of 300 x 200 gives a stage of 450 x 300. Rounding
  // matters at ratios that leave a fraction.
  EXPECT_EQ(stage.stageWidth(), int(std::lround(300 * r)));
  EXPECT_EQ(stage.stageHeight(), int(std::lround(200 * r)));
}

// Work put off until the next picture (the title, which waits for the display server) runs
// once that picture is drawn, or a moment later when nothing is drawn.
TEST(Window, WorkAfterTheNextPictureWaitsForItOrAMoment) {
  Stage stage(100, 100);
  StageWindow window(stage);
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }, 2000));
  auto shown = make<Bitmap>(std::make_shared<BitmapData>(10, 10, false, 0xFF102030));
  stage.addChild(shown);
  // Waits until the new bitmap has been drawn, so that from here on bitmapsChanged speaks only of
  // the fillRect below.
  ASSERT_TRUE(waitUntil([&] { return !stage.bitmapsChanged(); }, 2000));

  int ran = 0;
  bool drawnFirst = false;
  shown->bitmapData()->fillRect({0, 0, 5, 5}, 0xFFFFFFFF);
  // The flag is read inside the callback, because that is the moment in question: the changed
  // pixels must already be drawn when the work runs. The check for 0 after it shows that the work
  // is not run on the spot.
  window.afterNextPaint([&] {
    ++ran;
    drawnFirst = !stage.bitmapsChanged();
  });
  EXPECT_EQ(ran, 0);
  stage.presentSoon();
  ASSERT_TRUE(waitUntil([&] { return ran > 0; }, 2000));
  EXPECT_TRUE(drawnFirst) << "the new pixels reached the window before the work ran";

  // Once the stage has stopped ticking and no bitmap has changed, no picture is due, so the second
  // callback has to run without one. A total of exactly 2 also shows that the first did not run
  // again.
  ASSERT_TRUE(waitUntil([&] { return !stage.ticking(); }, 2000));
  window.afterNextPaint([&] { ++ran; });
  ASSERT_TRUE(waitUntil([&] { return ran == 2; }, 2000)) << "nothing drawn: it runs anyway";
}

// The dialogs open in the folder of the comic being read, else of the last one read, else in
// the home folder; the file dialog offers the comics filter first.
TEST(Dialogs, OpenWhereTheComicsAre) {
  QTemporaryDir dir;
  std::vector<std::string> folders;
  // The picker takes the place of the dialog and only records the starting folder. It never
  // answers, so no file is opened through it.
  FileDialog::setPicker([&](FileDialog::Kind, const std::string&, const std::string& folder,
                            FileDialog::Answer) { folders.push_back(folder); });
  FileManager& fm = FileManager::getInstance();
  fm.showFileBrowser();
  EXPECT_EQ(folders.back(), QDir::homePath().toStdString()) << "nothing read yet";

  const QString older = dir.filePath("older");
  QDir().mkpath(older);
  auto& store = DataManager::getInstance();
  // The entry is written and the store closed before the browser is asked for, and its file
  // last.cbz is never created: only the folder has to exist.
  store.connect();
  store.insertFileData(History(0, (older + "/last.cbz").toStdString()));
  store.close();
  fm.showFolderBrowser();
  EXPECT_EQ(folders.back(), older.toStdString()) << "the last one in the history";

  const QString shelf = dir.filePath("shelf");
  QDir().mkpath(shelf);
  const QString comic = shelf + "/now.cbz";
  ASSERT_TRUE(writeArchive(comic.toStdString(), {plainPage(20, 20, 0x102030)}));
  Stage stage(100, 100);
  Sprite pageView;
  FileManager::getInstance().setPageViewPanel(&pageView);
  int loaded = 0;
  fm.addEventListener(FileManager::FILE_LOADED, [&](Event&) { ++loaded; });
  // Loading finishes later, so the test waits for FILE_LOADED. The history still holds the older
  // folder, so getting shelf shows that the open comic comes before it.
  fm.loadSelectedFile(comic.toStdString());
  ASSERT_TRUE(waitUntil([&] { return loaded > 0; }));
  fm.showFileBrowser();
  EXPECT_EQ(folders.back(), shelf.toStdString()) << "the comic being read";
  FileDialog::setPicker(nullptr);

  // A position of 0 means that the filter text begins with the comics entry.
  EXPECT_EQ(std::string(FileDialog::COMIC_FILTER).rfind("Comics (", 0), 0u);
  for (const char* ending : {"*.cbz", "*.zip", "*.jpg", "*.png", "*.webp", "*.avif", "*.jxl"})
    EXPECT_NE(std::string(FileDialog::COMIC_FILTER).find(ending), std::string::npos) << ending;
}

}  // namespace
