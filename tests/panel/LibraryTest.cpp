// The library (the local file browser with its recent files) and the history panel, on the
// reading screen the program builds, with real folders and the real store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <fstream>

#include "ReadingScreen.h"
#include "managers/DataManager.h"
#include "managers/TransportController.h"
#include "myUI/CompoEvent.h"
#include "panel/AlertPanel.h"
#include "panel/ControlPanel.h"
#include "panel/FileBrowserPanel.h"
#include "panel/HistoryPanel.h"
#include "panel/LoadingIndicator.h"
#include "platform/Diagnostics.h"
#include "platform/FileDialog.h"
#include "platform/FolderListing.h"
#include "platform/SharedObject.h"
#include "platform/TextPrompt.h"
#include "support/PageArchive.h"
#include "support/ScratchFilesystem.h"

namespace paxu {
namespace {

using namespace paxu::testing;
using FB = FileBrowserPanel;

// Portrait 1080 x 1920 at 480 dpi: U = 144, the panel 1704 high, so 7 rows a page.
constexpr int N = 7;

// Gives null if the manager's panel is of another type. The helpers below and the tests use the
// result without a check, so the reading screen must exist before any of them is called.
std::shared_ptr<FileBrowserPanel> library() {
  return std::dynamic_pointer_cast<FileBrowserPanel>(
      PanelManager::getInstance().fileBrowserPanel());
}
std::shared_ptr<HistoryPanel> historyPanel() {
  return std::dynamic_pointer_cast<HistoryPanel>(PanelManager::getInstance().historyPanel());
}

// Listing a folder goes on after the call that asked for it, so rows and entries are read only
// once listing() is false. A timeout leaves this function alone: the failure is recorded, but the
// test that called it continues.
void settle() {
  ASSERT_TRUE(waitUntil([] { return !library()->listing(); }));
}

// Goes through the transport controller, as the program's own commands do. Without a folder the
// library picks its starting place itself, from the history or else the home folder.
void show(const std::string& folder = {}) {
  TransportController::getInstance().dispatch(Command::showLibrary(folder));
  settle();
}

// Presses a button by its label and waits, since many labels start a new listing. It also serves
// labels that only move the selection, where the wait ends at once.
void act(const std::string& label) {
  library()->act(label);
  settle();
}

// Takes every row of the page, blank ones included, so the result has as many texts as the page
// has rows, even for an empty list.
std::vector<std::string> rowTexts() {
  std::vector<std::string> out;
  for (const auto& r : library()->rows()) out.push_back(r->text());
  return out;
}

// Leaves an empty file: opening for writing creates it, or cuts an existing one to nothing, and
// the QFile closes itself on return. The function must return void for ASSERT_TRUE to compile.
void touch(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// A folder of files named by the numbers from 0, each a stored archive of one page.
class NumberedFolder {
 public:
  // The number is padded with zeros to two digits, so 0 gives f00.zip and 13 gives f13.zip, and
  // the names sort in number order up to 99. The files hold no bytes; these tests look only at
  // their names and their count.
  explicit NumberedFolder(int n) {
    for (int i = 0; i < n; ++i) touch(_dir.filePath(QString("f%1.zip").arg(i, 2, 10, QChar('0'))));
  }
  std::string path() const { return _dir.path().toStdString(); }

 private:
  // Deletes the folder when the object goes, so a NumberedFolder must live as long as the library
  // lists it.
  QTemporaryDir _dir;
};

// Splits at the last slash and keeps the slash with the folder: "/books/r1.cbz" becomes "/books/"
// and "r1.cbz". The page is an index from 0. A path without a slash would give an empty folder and
// the whole path as its name.
History localRecord(const std::string& path, int page) {
  return History(0, path, "local", path.substr(0, path.rfind('/') + 1),
                 path.substr(path.rfind('/') + 1), 0, page);
}

// Inserts in the order given, so the last element ends up as the most recent record and comes
// first in the library's list.
void storeLocal(const std::vector<History>& newestLast) {
  auto& dm = DataManager::getInstance();
  dm.connect();
  for (const auto& h : newestLast) dm.insertFileData(h, "local");
  dm.close();
}

// --- moving through the list ---------------------------------------------------------------

TEST(LibraryPaging, AFolderOfExactlyTwoPages) {
  ReadingScreen screen(1080, 1920, 480);
  // Fourteen files, f00 to f06 and f07 to f13: an exact multiple of the page size, where a count
  // rounded wrongly would show an empty third page.
  NumberedFolder folder(2 * N);
  show(folder.path());
  auto lib = library();
  ASSERT_EQ(lib->rowsPerPage(), N);
  ASSERT_EQ(lib->pageCount(), 2);
  ASSERT_EQ(lib->entries().size(), std::size_t(2 * N));

  // Each case starts on the first row of the first page.
  struct Case {
    const char* what;
    // Played in order. Words for the wheel, a swipe, a row or the slider call the panel directly;
    // anything else is taken as a button label.
    std::vector<std::string> inputs;
    int page, row;
  };
  const std::string last = "row:" + std::to_string(N - 1);
  // Buttons wrap round at the ends, while the wheel and swipes stop there. For example, PREV from
  // page 0, row 0 lands on page 1, row 6, but the wheel forward stays at row 0. A swipe that
  // cannot turn the page goes to the nearest end row instead. For the slider, 49 and 50 stand on
  // either side of the border between two pages, and the selected row is kept.
  const Case cases[] = {
      {"LISTDOWN then LISTDOWN wraps to the first page", {"LISTDOWN", "LISTDOWN"}, 0, 0},
      {"LISTUP from the first page wraps to the last", {"LISTUP"}, 1, 0},
      {"NEXT from the last row of the last page wraps", {"LISTDOWN", last, "NEXT"}, 0, 0},
      {"NEXT from a page's last row turns the page", {last, "NEXT"}, 1, 0},
      {"PREV from the first row wraps to the last row", {"PREV"}, 1, N - 1},
      {"the wheel forward stops at the first row", {"wheel+", "wheel+"}, 0, 0},
      {"the wheel backward turns the page", {last, "wheel-"}, 1, 0},
      {"the wheel backward stops at the last row",
       {"LISTDOWN", last, "wheel-", "wheel-"},
       1,
       N - 1},
      {"the wheel forward turns back a page", {"LISTDOWN", "wheel+"}, 0, N - 1},
      {"a swipe up on the last page stays there", {"swipe-", "swipe-"}, 1, 0},
      {"a swipe down on the first page stays there", {"swipe+"}, 0, N - 1},
      {"the slider at its end shows the last page", {"row:3", "slide:100"}, 1, 3},
      {"the slider half way shows the second page", {"slide:50"}, 1, 0},
      {"the slider below half shows the first page", {"LISTDOWN", "slide:49"}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both calls are needed: the slider turns the page but keeps the selected row, so the row left
    // by the case before has to be reset by itself.
    lib->slide(0);
    lib->tapRow(0);
    ASSERT_EQ(lib->page(), 0);
    for (const auto& in : c.inputs) {
      // The comparison of rfind with 0 asks whether the word starts with the prefix. The number is
      // what follows it: "row:6" is cut after 4 characters, "slide:50" after 6.
      if (in == "wheel+")
        lib->wheel(3);
      else if (in == "wheel-")
        lib->wheel(-3);
      else if (in == "swipe-")
        lib->swipe(-1);
      else if (in == "swipe+")
        lib->swipe(+1);
      else if (in.rfind("row:", 0) == 0)
        lib->tapRow(std::stoi(in.substr(4)));
      else if (in.rfind("slide:", 0) == 0)
        lib->slide(std::stoi(in.substr(6)));
      else
        act(in);
    }
    // Page and row are checked apart from what is drawn: the numbers first, then the highlight of
    // the row, then the texts, so that a selection that moved without a redraw is noticed.
    EXPECT_EQ(lib->page(), c.page);
    EXPECT_EQ(lib->selectedRow(), c.row);
    EXPECT_TRUE(lib->rows()[std::size_t(c.row)]->isSelected());
    // Page 1 starts at entry 1 * 7, so f07.zip is expected. The name has 7 characters and with the
    // closing zero exactly fills the buffer.
    char first[8];
    std::snprintf(first, sizeof first, "f%02d.zip", c.page * N);
    EXPECT_EQ(rowTexts().front(), first) << "the rows show the page";
  }
}

TEST(LibraryPaging, TheSliderThumbShowsThePage) {
  ReadingScreen screen(1080, 1920, 480);
  NumberedFolder folder(3 * N);
  show(folder.path());
  auto lib = library();
  const double listH = lib->listHeight();
  // Four lines of buttons at 144 each leave 1704 - 576 = 1128 for the list.
  EXPECT_EQ(listH, 1704 - 4 * 144);
  // One page of three: 1128 / 3 - 4 = 372.
  EXPECT_NEAR(lib->slider()->thumbHeight(), listH / 3 - 4, 1);
  // LISTUP from the first page wraps to the third, whose thumb starts at two thirds of the height,
  // 752.
  act(FB::LISTUP);
  EXPECT_NEAR(lib->slider()->thumb()->y(), listH * 2 / 3, 1);

  // For 60 pages the share would be only 1128 / 60 - 4, about 15, so the lower limit of one button
  // height applies.
  NumberedFolder many(60 * N);
  show(many.path());
  EXPECT_NEAR(lib->slider()->thumbHeight(), 144, 1) << "never shorter than a button";
  QTemporaryDir empty;
  show(empty.path().toStdString());
  // An empty folder is treated as a single page, so the thumb fills the track: 1128 - 4 = 1124. No
  // division by a page count of zero may show here.
  EXPECT_NEAR(lib->slider()->thumbHeight(), listH - 4, 1);
  lib->wheel(-3);
  lib->swipe(-1);
  act(FB::LISTDOWN);
  EXPECT_EQ(lib->page(), 0) << "an empty folder has nowhere to go";
}

TEST(LibraryPaging, GesturesOnTheRowsReachThePanel) {
  ReadingScreen screen(1080, 1920, 480);
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("inner");
  // With the folder "inner" this makes 15 entries, one more than two full pages, so there are
  // three pages.
  for (int i = 0; i < 2 * N; ++i) touch(dir.filePath(QString("z%1.cbz").arg(i, 2, 10, QChar('0'))));
  show(dir.path().toStdString());
  auto lib = library();
  // The point is half way down the row but only a third of the way across it. It is worked out
  // afresh from the row at each call.
  auto centre = [&](int row) {
    const auto& r = lib->rows()[std::size_t(row)];
    return r->localToGlobal({r->width() / 3, r->height() / 2});
  };
  Point p = centre(2);
  screen.tap(p.x, p.y);
  EXPECT_EQ(lib->selectedRow(), 2);
  // The folder comes first, so row 2 is the second file: inner, z00.cbz, z01.cbz.
  EXPECT_EQ(lib->selectedName(), "z01.cbz");
  EXPECT_EQ(lib->directoryLabel()->text(), dir.path().toStdString() + "/");
  // A wheel step of 3 moves the selection by one row, not by three; only its sign gives the
  // direction.
  screen.stage->wheel(p.x, p.y, -3);
  EXPECT_EQ(lib->selectedRow(), 3);
  // An upward drag over the list is a swipe: the next page.
  Point a = centre(5), b = centre(1);
  screen.stage->pointerDown(a.x, a.y);
  screen.stage->pointerMove(b.x, b.y);
  screen.stage->pointerUp(b.x, b.y);
  EXPECT_EQ(lib->page(), 1);
  // A short drag of the slider's thumb is no swipe of the list: the slider's value keeps
  // the second of the three pages.
  Point t = lib->slider()->thumb()->localToGlobal({10, 10});
  screen.stage->pointerDown(t.x, t.y);
  screen.stage->pointerMove(t.x, t.y + 100);
  screen.stage->pointerUp(t.x, t.y + 100);
  EXPECT_EQ(lib->page(), 1);
  // A double tap on a folder walks into it.
  lib->slide(0);
  // After the return to the first page, row 0 is the folder "inner" again.
  Point f = centre(0);
  // Two taps on the same point, with nothing waited for between them, so that they count as one
  // double tap.
  screen.tap(f.x, f.y);
  screen.tap(f.x, f.y);
  settle();
  EXPECT_EQ(lib->currentFolder(), dir.path().toStdString() + "/inner");
  // Walking into a folder puts the one left behind on the back stack. Stack and currentFolder()
  // hold paths without the closing slash that the directory label adds.
  EXPECT_EQ(lib->backStack().back(), dir.path().toStdString());
}

// --- what the rows show ----------------------------------------------------------------------

TEST(LibraryRows, FoldersFirstThenFilesIgnoringCaseEachWithItsLook) {
  ReadingScreen screen(1080, 1920, 480);
  QTemporaryDir dir;
  QDir d(dir.path());
  // The names mix capitals, small letters and leading dots. The two hidden ones must not appear in
  // the list, and a plain byte order would put Folder_z before apple and C.zip before a.webp.
  for (const char* sub : {"Folder_z", "apple", ".hiddendir"}) d.mkdir(sub);
  for (const char* f : {"b.zip", "C.zip", "a.webp", ".hidden.zip", "pic.JPEG", "notes.txt", "x.CBZ",
                        "y.png", "g.gif"})
    touch(dir.filePath(f));
  show(dir.path().toStdString());
  auto lib = library();
  std::vector<std::string> names;
  for (const auto& e : lib->entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Folder_z", "a.webp", "b.zip", "C.zip",
                                             "g.gif", "notes.txt", "pic.JPEG", "x.CBZ", "y.png"}));

  struct Look {
    const char* text;
    const char* icon;
    // The text colour while the row is not selected, then the one while it is.
    std::uint32_t color, selected;
  };
  // In the order of the sorted list, since the loop uses the index for both. The extension decides
  // the icon whatever its case, so pic.JPEG and x.CBZ get the looks of their kinds; a.webp counts
  // as an other file, like notes.txt.
  const Look looks[] = {
      {"apple/", "FolderCloseIcon", 0xFFFFFF, 0xFFFFFF},
      {"Folder_z/", "FolderCloseIcon", 0xFFFFFF, 0xFFFFFF},
      {"a.webp", "FileIcon", 0x888888, 0x000000},
      {"b.zip", "ZipFileIcon", 0x00FF00, 0xFFFFFF},
      {"C.zip", "ZipFileIcon", 0x00FF00, 0xFFFFFF},
      {"g.gif", "JpegFileIcon", 0x008000, 0xFFFFFF},
      {"notes.txt", "FileIcon", 0x888888, 0x000000},
      {"pic.JPEG", "JpegFileIcon", 0x008000, 0xFFFFFF},
      {"x.CBZ", "ZipFileIcon", 0x00FF00, 0xFFFFFF},
      {"y.png", "JpegFileIcon", 0x008000, 0xFFFFFF},
  };
  for (int i = 0; i < 10; ++i) {
    const Look& l = looks[i];
    SCOPED_TRACE(l.text);
    // Entry 7 is the first on the second page; from there i % N starts again at row 0.
    if (i == N) act(FB::LISTDOWN);
    const auto& row = lib->rows()[std::size_t(i % N)];
    lib->tapRow(i % N);
    EXPECT_EQ(row->text(), l.text);
    // Stops the test here, as the next line reads through the pointer.
    ASSERT_TRUE(row->icon());
    EXPECT_EQ(row->icon()->name, l.icon);
    EXPECT_EQ(row->textField()->defaultTextFormat().color, l.selected) << "selected";
    EXPECT_EQ(row->backgroundColor(), FB::SELECTED_BACKGROUND);
    // Moves the selection to another row that holds an entry. For each of the ten entries (i + 1)
    // % 3 differs from i % 7: entry 9 is on row 2 and the tap goes to row 1. Staying within the
    // first three rows matters on the second page, which has only three entries.
    lib->tapRow((i + 1) % 3);
    EXPECT_EQ(row->textField()->defaultTextFormat().color, l.color) << "not selected";
  }
  // Rows past the end of the list are empty and white.
  const auto& empty = lib->rows()[3];
  EXPECT_EQ(empty->text(), "");
  EXPECT_FALSE(empty->icon());
  EXPECT_EQ(empty->textField()->defaultTextFormat().color, 0xFFFFFFu);
}

TEST(LibraryRows, AnOtherFileIsRefusedWithTheAlertAndAnEmptyRowOpensNothing) {
  ReadingScreen screen(1080, 1920, 480);
  QTemporaryDir dir;
  touch(dir.filePath("a.webp"));
  show(dir.path().toStdString());
  auto lib = library();
  // The double tap asks to open a file of no supported kind. The library must stay visible, not
  // enter its opening state, and put the alert on itself as a child.
  lib->doubleTapRow(0);
  auto alert = std::dynamic_pointer_cast<AlertPanel>(PanelManager::getInstance().alertPanel());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->parent(), lib.get());
  EXPECT_TRUE(lib->visible());
  EXPECT_FALSE(lib->opening());
  EXPECT_EQ(FileManager::getFilePath(), "");
  screen.tap(500, 500);
  EXPECT_EQ(alert->parent(), nullptr) << "a tap takes the alert away";

  act(FB::NEXT);  // onto the empty second row
  EXPECT_EQ(lib->selectedRow(), 1);
  EXPECT_EQ(lib->selectedName(), "");
  // The name is cleared on an empty row while the path of the last real file stays. OPEN must
  // therefore not go by the path alone, or it would reach for a.webp again.
  EXPECT_EQ(lib->selectedPath(), dir.path().toStdString() + "/a.webp") << "kept";
  // Counted before OPEN, because the alert is shown as a child of the library: one child more
  // would mean that it came back.
  const auto children = lib->numChildren();
  act(FB::OPEN);
  EXPECT_EQ(lib->numChildren(), children) << "no alert";
  EXPECT_TRUE(lib->visible());
  EXPECT_FALSE(lib->opening());
}

TEST(LibraryRows, AFolderNameThatIsNotUtf8ShowsReadablyAndOpens) {
  ReadingScreen screen(1080, 1920, 480);
  QTemporaryDir dir;
  // The byte E9 alone is not valid UTF-8. The row shows the replacement character U+FFFD in its
  // place, but the path used for opening must keep the raw byte, or the folder would not be found.
  const std::string odd = dir.path().toStdString() + "/caf\xE9";
  // Made with the system call, which takes the bytes of the name as they are.
  ASSERT_EQ(::mkdir(odd.c_str(), 0755), 0);
  // Qt names files in UTF-8 only: the archive is written under a plain name, then moved.
  const std::string plain = dir.path().toStdString() + "/plain.cbz";
  ASSERT_TRUE(testsupport::writeArchive(plain, {testsupport::plainPage(60, 80, 0xFF0000)}));
  ASSERT_EQ(::rename(plain.c_str(), (odd + "/inside.cbz").c_str()), 0);
  show(dir.path().toStdString());
  auto lib = library();
  EXPECT_EQ(lib->rows()[0]->text(), "caf\uFFFD/");
  lib->doubleTapRow(0);
  settle();
  EXPECT_EQ(lib->currentFolder(), odd);
  EXPECT_EQ(rowTexts().front(), "inside.cbz");
  lib->doubleTapRow(0);
  EXPECT_TRUE(waitUntil([] { return FileManager::getInstance().hasPages(); }));
  // The whole path must come back byte for byte, through the listing, the walk into the folder and
  // the opening.
  EXPECT_EQ(FileManager::getFilePath(), odd + "/inside.cbz");
  ::unlink((odd + "/inside.cbz").c_str());
  ::rmdir(odd.c_str());
}

// --- recent files ---------------------------------------------------------------------------

TEST(LibraryRecent, RowsOnTheSecondPageReportTheirRecord) {
  std::vector<History> records;
  for (int i = 0; i < 10; ++i)
    records.push_back(localRecord("/books/r" + std::to_string(i) + ".cbz", 100 + i));
  storeLocal(records);  // r9 is the most recent
  ReadingScreen screen(1080, 1920, 480);
  show();
  act(FB::LOG);
  auto lib = library();
  EXPECT_TRUE(lib->recentMode());
  EXPECT_EQ(lib->storageLocation(), FB::LOG);
  EXPECT_TRUE(lib->button(FB::LOG)->toggle());
  EXPECT_FALSE(lib->button(FB::PREVDIR)->toggle());
  EXPECT_EQ(lib->directoryLabel()->text(), "/books/") << "row 0 is selected";
  ASSERT_EQ(lib->entries().size(), 10u);
  EXPECT_EQ(rowTexts().front(), "r9.cbz");
  EXPECT_EQ(lib->rows()[0]->icon()->name, "ZipFileIcon");
  lib->tapRow(1);
  // In the recent list an unselected row is cyan, not the green an archive has in a folder; the
  // row is looked at while selected and again after the selection has moved.
  EXPECT_EQ(lib->rows()[1]->textField()->defaultTextFormat().color, 0xFFFFFFu);
  lib->tapRow(0);
  EXPECT_EQ(lib->rows()[1]->textField()->defaultTextFormat().color, 0x00FFFFu);
  act(FB::LISTDOWN);
  lib->tapRow(1);
  // Record N + 1 is r1 (index 8 from the newest r9).
  EXPECT_EQ(lib->selectedName(), "r1.cbz");
  // The record is found from page and row together: 1 * 7 + 1 = 8. Going by the row alone would
  // give r8 and page 108. The stored 101 counts from 0, so the note shows P.102.
  EXPECT_EQ(lib->selectedRecordPage(), 101);
  EXPECT_EQ(lib->pageNote()->text(), "P.102");
}

TEST(LibraryRecent, AFreshStoreListsNothingAndOpenDoesNothing) {
  ReadingScreen screen(1080, 1920, 480);
  show();
  act(FB::LOG);
  auto lib = library();
  EXPECT_TRUE(lib->entries().empty());
  // Seven blank rows, not an empty list: the rows exist whatever there is to show.
  EXPECT_EQ(rowTexts(), std::vector<std::string>(N, ""));
  EXPECT_EQ(lib->directoryLabel()->text(), FB::RECENT_CAPTION);
  // With no record selected there is nothing to open, so the library neither hides nor starts the
  // opening delay.
  act(FB::OPEN);
  EXPECT_TRUE(lib->visible());
  EXPECT_FALSE(lib->opening());
}

// --- the location and action buttons ---------------------------------------------------------

TEST(LibraryButtons, UpPrevdirLocalSdAndTheFolderChooser) {
  ReadingScreen screen(1080, 1920, 480);
  QTemporaryDir dir;
  const std::string top = dir.path().toStdString();
  QDir(dir.path()).mkpath("a/b");
  std::vector<std::pair<FileDialog::Kind, std::string>> asked;
  // Stands in for the dialog: it notes what was asked and answers at once with the inner folder,
  // so no window waits for a user.
  FileDialog::setPicker([&](FileDialog::Kind k, const std::string& title, FileDialog::Answer a) {
    asked.push_back({k, title});
    a(top + "/a/b");
  });
  show(top + "/a");
  auto lib = library();
  struct Step {
    const char* label;
    std::string folder;
    // The whole back stack expected after the step, then the one location button that must be lit.
    std::vector<std::string> stack;
    const char* lit;
  };
  const std::string home = FolderListing::homeFolder();
  // The steps build on each other, each starting where the one before ended. UP remembers the
  // folder it leaves and PREVDIR takes it back off the stack. Jumps by LOCAL, DIRECTORY and SD add
  // nothing to it. The last PREVDIR finds the stack empty: the folder stays as it was, and only
  // the lit button changes.
  const Step steps[] = {
      {FB::UP, top, {top + "/a"}, FB::PREVDIR},
      {FB::PREVDIR, top + "/a", {}, FB::PREVDIR},
      {FB::LOCAL, home, {}, FB::LOCAL},
      {FB::DIRECTORY, top + "/a/b", {}, FB::LOCAL},
      {FB::SD, FB::removableMediaFolder(), {}, FB::SD},
      {FB::PREVDIR, FB::removableMediaFolder(), {}, FB::PREVDIR},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.label);
    act(st.label);
    EXPECT_EQ(lib->currentFolder(), st.folder);
    EXPECT_EQ(lib->backStack(), st.stack);
    EXPECT_EQ(lib->selectedRow(), 0);
    // Exactly one of the four is lit. The label is made a std::string so that the texts are
    // compared and not the two pointers.
    for (const char* l : {FB::LOCAL, FB::SD, FB::PREVDIR, FB::LOG})
      EXPECT_EQ(lib->button(l)->toggle(), std::string(l) == st.lit) << l;
  }
  // Only the DIRECTORY step may ask for a folder.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, FileDialog::Kind::Directory);
  EXPECT_EQ(asked[0].second, "対象ディレクトリの選択");
  // The picker refers to locals of this test, so it is taken out before they are gone.
  FileDialog::setPicker(nullptr);

  // At the root, UP lists the root again and remembers it.
  show("/");
  act(FB::UP);
  EXPECT_EQ(lib->currentFolder(), "/");
  EXPECT_EQ(lib->backStack().back(), "/");
  EXPECT_EQ(lib->directoryLabel()->text().substr(0, 1), "/");

  // CANCEL puts the controls back.
  act(FB::CANCEL);
  EXPECT_FALSE(lib->visible());
  EXPECT_TRUE(PanelManager::getInstance().controlPanel()->visible());
}

TEST(LibraryButtons, SdListsTheFirstRemovableMediaFolderElseHome) {
  const std::string user = qEnvironmentVariable("USER", "reader").toStdString();
  const bool media = FolderListing::isFolder("/media/" + user);
  const bool runMedia = FolderListing::isFolder("/run/media/" + user);
  // The same order of choice written out by hand, since the folders depend on the machine: the
  // user's folder under /media, then the one under /run/media, then /media itself, then home.
  const std::string expected = media                               ? "/media/" + user
                               : runMedia                          ? "/run/media/" + user
                               : FolderListing::isFolder("/media") ? "/media"
                                                                   : FolderListing::homeFolder();
  EXPECT_EQ(FB::removableMediaFolder(), expected);
  // A user name with no folder of its own rules out the first two choices, so the last two are
  // tested on any machine.
  qputenv("USER", "nobody-with-this-name");
  EXPECT_EQ(FB::removableMediaFolder(),
            FolderListing::isFolder("/media") ? "/media" : FolderListing::homeFolder());
}

// --- opening ---------------------------------------------------------------------------------

TEST(LibraryOpen, AfterTheDelayTheArchiveOpensAtItsStoredPageAndLogOpensItAgain) {
  ReadingScreen screen(1080, 1920, 480);
  QTemporaryDir dir;
  const std::string comic = dir.path().toStdString() + "/comic.cbz";
  // Four plain pages of different colours, so that there is a third page to read on to.
  std::vector<testsupport::Bytes> pages;
  for (std::uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
    pages.push_back(testsupport::plainPage(60, 80, c));
  ASSERT_TRUE(testsupport::writeArchive(comic, pages));
  show(dir.path().toStdString());
  auto lib = library();
  auto indicator =
      std::dynamic_pointer_cast<LoadingIndicator>(PanelManager::getInstance().loadingIndicator());
  auto& fm = FileManager::getInstance();

  lib->doubleTapRow(0);
  // The double tap only starts the opening: the library gives way to the indicator at once, while
  // the file manager still has no file until the delay is over.
  EXPECT_FALSE(lib->visible());
  EXPECT_TRUE(lib->opening());
  EXPECT_TRUE(indicator->visible());
  EXPECT_EQ(indicator->percentage(), 10);
  EXPECT_EQ(lib->backStack().back(), dir.path().toStdString());
  EXPECT_EQ(FileManager::getFilePath(), "") << "nothing opens before the delay";
  // The condition is also used to watch: at each poll it notes the percentage if it differs from
  // the last one noted. A still indicator would leave a single value.
  std::vector<double> seen;
  ASSERT_TRUE(waitUntil([&] {
    if (seen.empty() || seen.back() != indicator->percentage())
      seen.push_back(indicator->percentage());
    return fm.hasPages();
  }));
  EXPECT_GE(seen.size(), 3u) << "the indicator cycles while the delay runs";
  EXPECT_EQ(FileManager::getFilePath(), comic);
  EXPECT_EQ(fm.page(), 0);

  // Read on to the third page, then open it again from the recent files.
  TransportController::getInstance().dispatch(Command::goToPage(2));
  // Waits for the page really shown and not for the number asked for, so that the history update
  // that follows records index 2.
  ASSERT_TRUE(waitUntil([&] { return fm.currentPage().index() == 2; }));
  fm.updateHistoryData();
  show();
  act(FB::LOG);
  EXPECT_EQ(lib->selectedName(), "comic.cbz");
  EXPECT_EQ(lib->selectedRecordPage(), 2);
  act(FB::OPEN);
  EXPECT_FALSE(lib->visible());
  // The index was already 2 before OPEN, so alone it would end the wait at once; only together
  // with the end of the opening does it say that the file was opened again at that page.
  ASSERT_TRUE(waitUntil([&] { return !lib->opening() && fm.currentPage().index() == 2; }));
  EXPECT_EQ(fm.page(), 2);
}

// B asks for a note and marks the page shown; the library's bookmarks list (K) names the comic,
// the page, the note and the date, opens the comic at that page whatever its history says, and
// Delete removes the bookmark selected.
TEST(LibraryBookmarks, AMarkedPageIsListedOpenedAndRemoved) {
  ReadingScreen screen(1080, 1920, 480);
  QTemporaryDir dir;
  const std::string comic = dir.path().toStdString() + "/comic.cbz";
  std::vector<testsupport::Bytes> pages;
  for (std::uint32_t c : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
    pages.push_back(testsupport::plainPage(60, 80, c));
  ASSERT_TRUE(testsupport::writeArchive(comic, pages));
  auto& fm = FileManager::getInstance();
  ASSERT_TRUE(screen.open(comic));
  TransportController::getInstance().dispatch(Command::goToPage(2));
  ASSERT_TRUE(waitUntil([&] { return fm.currentPage().index() == 2; }));

  std::vector<std::string> asked;
  // Answers at once with a fixed note in place of the input window, so the bookmark is stored
  // while the key event is still being handled.
  TextPrompt::setAsker([&](const std::string& title, const std::string&, const std::string&,
                           TextPrompt::Answer answer) {
    asked.push_back(title);
    answer("the duel");
  });
  KeyboardEvent b(KeyboardEvent::KEY_DOWN, Keyboard::B);
  screen.stage->dispatchEvent(b);
  // Removed straight after use, since the function writes into a local of this test.
  TextPrompt::setAsker(nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{Main::BOOKMARK_TITLE});

  // Back to the first page: the history now says page 0, the bookmark page 2.
  TransportController::getInstance().dispatch(Command::goToPage(0));
  ASSERT_TRUE(waitUntil([&] { return fm.currentPage().index() == 0; }));
  fm.updateHistoryData();
  show();
  auto lib = library();
  KeyboardEvent k(KeyboardEvent::KEY_DOWN, Keyboard::K);
  screen.stage->dispatchEvent(k);
  settle();
  ASSERT_TRUE(lib->bookmarksMode());
  const std::string row = rowTexts()[0];
  // Only the beginning is compared, because the date that follows changes from day to day. The
  // page kept as index 2 reads P.3.
  EXPECT_EQ(row.rfind("comic.cbz  P.3  the duel  ", 0), 0u) << row;
  EXPECT_EQ(rowTexts()[1], "");
  act(FB::OPEN);
  // The history says page 0, so arriving at index 2 can only come from the bookmark.
  ASSERT_TRUE(waitUntil([&] { return !lib->opening() && fm.currentPage().index() == 2; }));
  EXPECT_EQ(fm.page(), 2);

  show();
  act(FB::BOOKMARKS);
  // Works on the selected row, which is the first one after the list has just been shown.
  act(FB::REMOVE);
  EXPECT_EQ(rowTexts()[0], "");
  // Asks the store itself as well as the rows, so that a bookmark taken only from the view would
  // be noticed.
  EXPECT_TRUE(TransportController::getInstance().bookmarks()->empty());
  // The recent files are back with LOG.
  act(FB::LOG);
  EXPECT_FALSE(lib->bookmarksMode());
  EXPECT_EQ(lib->selectedName(), "comic.cbz");
}

TEST(LibraryOpen, AResizeRebuildsKeepingTheLitButtonAndTheSelectedRow) {
  ReadingScreen screen(1080, 1920, 480);
  NumberedFolder folder(3 * N);
  show(folder.path());
  auto lib = library();
  act(FB::LISTDOWN);
  lib->tapRow(4);
  act(FB::LOCAL);
  // Asking for a folder by its path counts as the PREVDIR location, whatever button was used
  // before it. That is the state the rebuild has to bring back.
  show(folder.path());
  act(FB::LISTDOWN);
  lib->tapRow(4);
  // Makes the lit button disagree with the storage location, so the checks below show which of the
  // two the rebuild follows.
  lib->button(FB::LOCAL)->toggleOn();  // as if lit by its own tap
  // Still taller than wide, so the layout stays portrait; the changed height alone sets off the
  // rebuild.
  screen.stage->setSize(1080, 1900);
  settle();
  EXPECT_EQ(lib->page(), 0) << "the list starts again from its first page";
  EXPECT_EQ(lib->selectedRow(), 4);
  EXPECT_TRUE(lib->rows()[4]->isSelected());
  EXPECT_TRUE(lib->button(FB::PREVDIR)->toggle()) << "the lit button of the storage location";
  EXPECT_FALSE(lib->button(FB::LOCAL)->toggle());
}

TEST(LibraryLayout, PortraitAndLandscape) {
  ReadingScreen screen(1080, 1920, 480);
  show();
  auto lib = library();
  // The list is 1128 high and a row 144, which gives 7.8; only whole rows count.
  EXPECT_EQ(lib->rowsPerPage(), 7);
  std::vector<std::string> labels;
  for (const auto& b : lib->buttons()) labels.push_back(b->label());
  // The order of the labels is the order in which the buttons are made, and it differs between the
  // two layouts, so tests look buttons up by label and not by index.
  EXPECT_EQ(labels,
            (std::vector<std::string>{"LOCAL", "SD", "PREVDIR", "LOG", "DIRECTORY", "NET", "UP",
                                      "LISTUP", "PREV", "NEXT", "LISTDOWN", "CANCEL", "OPEN"}));
  EXPECT_EQ(lib->button(FB::LOCAL)->y(), 144);
  // Two lines of 144 above the list and two below: 288 + 1128 = 1416, and 1416 + 288 is the full
  // 1704.
  EXPECT_EQ(lib->button(FB::UP)->y(), 144 * 2 + lib->listHeight());
  // Half of the width of 1080.
  EXPECT_EQ(lib->button(FB::OPEN)->buttonWidth(), 540);
  EXPECT_EQ(lib->slider()->x(), 1080 - 144);
  EXPECT_EQ(lib->slider()->sliderHeight(), 1704 - 4 * 144);

  screen.stage->setSize(1920, 1080);
  settle();
  labels.clear();
  for (const auto& b : lib->buttons()) labels.push_back(b->label());
  EXPECT_EQ(labels,
            (std::vector<std::string>{"LOCAL", "SD", "PREVDIR", "LOG", "DIRECTORY", "NET", "CANCEL",
                                      "UP", "LISTUP", "LISTDOWN", "OPEN", "NEXT", "PREV"}));
  // One unit is 48 at the current scale: a scale of 3 gives the 144 of the portrait layout.
  const double u = 48 * Settings::scale;
  // In landscape only one unit is taken off the height, against four in portrait; the cast to int
  // drops a part of a row.
  EXPECT_EQ(lib->rowsPerPage(), int((1080 - Settings::AdHeight() - u) / u));
  EXPECT_EQ(lib->button(FB::UP)->x(), 1920 - 2 * u);
  EXPECT_EQ(lib->button(FB::UP)->iconScale(), 1);
  EXPECT_TRUE(lib->button(FB::CANCEL)->isToggleMode()) << "a location button in landscape";
}

// --- how the reader gets there ----------------------------------------------------------------

TEST(LibraryAccess, HoldingOrRightClickingFileOpensTheLibraryATapTheDialog) {
  struct Case {
    const char* what;
    // The time between press and release in milliseconds; 0 releases at once.
    int holdMs;  // -1: a right click
    bool library, dialog;
  };
  const Case cases[] = {
      {"a tap", 0, false, true},
      {"a hold", 650, true, false},
      {"a right click", -1, true, false},
  };
  ReadingScreen screen(1080, 1920, 480);
  int dialogs = 0;
  FileDialog::setPicker(
      [&](FileDialog::Kind, const std::string&, FileDialog::Answer) { ++dialogs; });
  auto cp = std::dynamic_pointer_cast<ControlPanel>(PanelManager::getInstance().controlPanel());
  std::shared_ptr<BasicIconButton> file;
  // Looks the button up by its label, so the test does not depend on its place in the panel.
  for (const auto& b : cp->buttons())
    if (b->label() == TransportController::FILE) file = b;
  ASSERT_TRUE(file);
  const Point c = file->localToGlobal({file->buttonWidth() / 2, file->buttonHeight() / 2});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from the same state: the one before may have opened the library over the
    // controls, and the count of dialogs would run on.
    library()->setVisible(false);
    cp->setVisible(true);
    dialogs = 0;
    if (k.holdMs < 0) {
      screen.stage->rightClick(c.x, c.y);
    } else {
      screen.stage->pointerDown(c.x, c.y);
      if (k.holdMs > 0) {
        QElapsedTimer t;
        t.start();
        // Waits by polling instead of sleeping, with 100 ms to spare over the hold: 650 gives a
        // limit of 750. The release must come after the wait, or the press would be a tap.
        waitUntil([&] { return t.elapsed() >= k.holdMs; }, k.holdMs + 100);
      }
      screen.stage->pointerUp(c.x, c.y);
    }
    settle();
    EXPECT_EQ(library()->visible(), k.library);
    // Checks the other side too: a hold must not also count as a tap on release and bring up the
    // dialog.
    EXPECT_EQ(dialogs, k.dialog ? 1 : 0);
  }
  // Taken out because it counts in a local variable of this test.
  FileDialog::setPicker(nullptr);
}

TEST(LibraryAccess, TheKeys) {
  ReadingScreen screen(1080, 1920, 480);
  NumberedFolder folder(3 * N);
  auto lib = library();
  // Waits after every key, since some of them start a listing and the checks read the rows
  // straight away.
  auto key = [&](std::uint32_t code) {
    screen.stage->keyDown(code, false);
    settle();
  };
  key(Keyboard::DOWN);
  // Fails only if there is a list and its selection has left row 0; a library that has listed
  // nothing yet also passes.
  EXPECT_FALSE(lib->hasList() && lib->selectedRow() != 0) << "no library keys while hidden";
  key(Keyboard::L);
  EXPECT_TRUE(lib->visible());
  show(folder.path());
  struct Case {
    std::uint32_t key;
    int page, row;
  };
  // One walk through the three pages, each key going on from the last position. Page keys land on
  // row 0 of the new page. The final UP leaves row 0 of page 1 and so ends on the last row of page
  // 0.
  const Case cases[] = {
      {Keyboard::DOWN, 0, 1},      {Keyboard::DOWN, 0, 2},      {Keyboard::UP, 0, 1},
      {Keyboard::PAGE_DOWN, 1, 0}, {Keyboard::PAGE_DOWN, 2, 0}, {Keyboard::PAGE_UP, 1, 0},
      {Keyboard::UP, 0, N - 1},
  };
  for (const auto& c : cases) {
    key(c.key);
    EXPECT_EQ(lib->page(), c.page) << c.key;
    EXPECT_EQ(lib->selectedRow(), c.row) << c.key;
  }
  key(Keyboard::BACKSPACE);
  EXPECT_EQ(lib->backStack().back(), folder.path()) << "Backspace is UP";
  key(Keyboard::ENTER);  // opens the first folder of the parent
  // Two folders left behind: the one Backspace went up from and the parent that Enter walked on
  // from.
  EXPECT_EQ(lib->backStack().size(), 2u);
  key(Keyboard::ESCAPE);
  EXPECT_FALSE(lib->visible());

  auto history = historyPanel();
  key(Keyboard::H);
  EXPECT_TRUE(history->visible());
  key(Keyboard::H);
  EXPECT_FALSE(history->visible());
  // Shown once more, so that Escape has something to close.
  key(Keyboard::H);
  key(Keyboard::ESCAPE);
  EXPECT_FALSE(history->visible());
}

TEST(LibraryAccess, TheNetButtonPlugsInTheRemoteLibrary) {
  int made = 0, reconnected = 0;
  std::shared_ptr<Sprite> browser;
  // The reading screen plugs in the real remote library; this test's one replaces it.
  ReadingScreen screen(1080, 1920, 480);
  // The first function makes the browser and is called when there is none yet; the second is
  // called with the one that exists when NET is pressed again.
  FB::setRemoteLibrary({[&] {
                          ++made;
                          browser = std::make_shared<Sprite>();
                          // Made hidden, so the check that it is visible proves that pressing NET
                          // shows it.
                          browser->setVisible(false);
                          return browser;
                        },
                        [&](DisplayObject&) { ++reconnected; }});
  show();
  auto lib = library();
  ASSERT_TRUE(lib->button(FB::NET));
  EXPECT_EQ(lib->button(FB::NET)->icon1()->name, "LanIcon");
  act(FB::NET);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(browser->parent(), screen.stage.get()) << "on top of the whole display";
  EXPECT_TRUE(browser->visible());
  EXPECT_FALSE(lib->visible());
  EXPECT_EQ(Settings::location, "net");
  show();
  act(FB::NET);
  // Still 1: the second press uses the same browser again.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(reconnected, 1) << "NET refreshes the browser that is shown";
  EXPECT_FALSE(lib->visible());
  // Both functions refer to locals of this test, so they are replaced by empty ones before it
  // ends.
  FB::setRemoteLibrary({});
}

// --- the history panel -------------------------------------------------------------------------

TEST(HistoryPanelView, ListsThePathsAndReadsAgainWhenShown) {
  ReadingScreen screen(1080, 1920, 480);
  auto panel = historyPanel();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->ToString(), "My name is HistroyPanel !");
  TransportController::getInstance().dispatch(Command::toggleHistory());
  // Twenty line ends, one for each record slot: a fresh store gives blank records, not an empty
  // list.
  EXPECT_EQ(panel->listBox()->getText(), std::string(20, '\n')) << "a fresh store";
  EXPECT_EQ(panel->panelWidth(), 1080);
  EXPECT_EQ(panel->panelHeight(), 1920 - Settings::AdHeight());
  // With a panel 1704 high the list takes 1136, and a font size of a twentieth of that, 56.8, goes
  // with its twenty lines. The width leaves out a fifteenth: 1080 - 72 = 1008.
  EXPECT_NEAR(panel->listBox()->height(), panel->panelHeight() * 2 / 3, 1e-9);
  EXPECT_NEAR(panel->listBox()->width(), 1080 - 1080.0 / 15, 1e-9);
  EXPECT_NEAR(panel->listBox()->defaultTextFormat().size, panel->listBox()->height() / 20, 1e-9);
  EXPECT_EQ(panel->noteBox()->y(), panel->listBox()->height());

  // Written while the panel is open; only the hiding and showing that follow make it read the
  // store again.
  storeLocal({localRecord("/books/new.cbz", 0)});
  TransportController::getInstance().dispatch(Command::hideHistory());
  TransportController::getInstance().dispatch(Command::toggleHistory());
  // The desktop names the comic, its page and when it was read, on the dark of the UI.
  const std::string line =
      panel->listBox()->getText().substr(0, panel->listBox()->getText().find('\n'));
  EXPECT_EQ(line.rfind("new.cbz  ·  page 1  ·  ", 0), 0u) << line;
  History counted = localRecord("/books/long.cbz", 11);
  // With a page count the line gives place and total, so index 11 becomes 12 / 200; without one,
  // as in the line above, it says only the page.
  counted.setPages(200);
  EXPECT_EQ(HistoryPanel::lineOf(counted).rfind("long.cbz  ·  12 / 200  ·  ", 0), 0u)
      << HistoryPanel::lineOf(counted);
  EXPECT_NE(line.find(QDateTime::currentDateTime().toString("yyyy-MM-dd").toStdString()),
            std::string::npos)
      << line;
  EXPECT_EQ(panel->listBox()->backgroundColor, 0x000000u);
  EXPECT_EQ(panel->listBox()->defaultTextFormat().color, 0xCCCCCCu);
  // The setting is shared by the whole program, so it is put back right after the check; later
  // tests expect the desktop form.
  Settings::setDesktopBuild(false);
  EXPECT_EQ(HistoryPanel::lineOf(localRecord("/books/new.cbz", 0)), "/books/new.cbz")
      << "the phone lists the paths";
  Settings::setDesktopBuild(true);

  screen.stage->setSize(1920, 1080);
  // In landscape the panel takes half of the 1920 width and the full height, with no strip left
  // free for the ad.
  EXPECT_EQ(panel->panelWidth(), 960);
  EXPECT_EQ(panel->panelHeight(), 1080);
}

// --- where it starts ---------------------------------------------------------------------------

struct StartCase {
  // Also used as the last part of the test's name, where googletest accepts only letters, digits
  // and underscores.
  const char* name;
  // Prepares the store; answers the folder the library must start in.
  std::function<std::string(const std::string& storeFile)> prepare;
  const char* line;  // a diagnostics line that must appear, or null
  // Extra checks once the library has started; left empty by default, and tested for that before
  // the call.
  std::function<void(const std::string& storeFile)> after = {};
};

// Found by googletest through its name and used to print the case in messages; otherwise it would
// show the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class LibraryStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(LibraryStart, TheFolderComesFromTheHistory) {
  const StartCase& c = GetParam();
  // Taken before the case is prepared, so a case that moves the data folder still gets the path of
  // the earlier store.
  const std::string storeFile = SharedObject::directory().toStdString() + "/saveData.json";
  // The store must be in its final state before the screen is built, as the program may read it
  // from then on.
  const std::string folder = c.prepare(storeFile);
  std::vector<std::string> lines;
  // Subscribed before the screen exists, so that lines written while it is being built are caught
  // as well.
  auto sub =
      Diagnostics::subscribe([&](Diagnostics::Kind, const std::string& l) { lines.push_back(l); });
  ReadingScreen screen(1080, 1920, 480);
  show();
  // Ends before the vector it fills goes out of scope.
  Diagnostics::unsubscribe(sub);
  EXPECT_EQ(library()->currentFolder(), folder);
  EXPECT_EQ(Settings::location, "local");
  EXPECT_TRUE(library()->button(FB::PREVDIR)->toggle());
  if (c.line) {
    bool seen = false;
    // Looks for the text anywhere in a line, so whatever else the line holds does not matter.
    for (const auto& l : lines) seen |= l.find(c.line) != std::string::npos;
    EXPECT_TRUE(seen) << c.line;
  }
  if (c.after) c.after(storeFile);
}

// Ignores its argument; it has one so that it can serve directly as a prepare function.
std::string homeFolder(const std::string&) { return FolderListing::homeFolder(); }

INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryStart,
    ::testing::Values(
        StartCase{"FreshStore", homeFolder, "履歴データがありません"},
        StartCase{"LocalRecord",
                  [](const std::string&) {
                    // Static, so that the folder outlives this function: the library lists it only
                    // after the path has been returned.
                    static QTemporaryDir books;
                    storeLocal({localRecord(books.path().toStdString() + "/a.cbz", 3)});
                    return books.path().toStdString();
                  },
                  nullptr},
        StartCase{"RemoteRecord",
                  [](const std::string& f) {
                    auto& dm = DataManager::getInstance();
                    dm.connect();
                    // The newest record belongs to a remote library, and its folder "/srv/" must
                    // not be taken for a local one, so the start is at home.
                    dm.insertFileData(History(0, "a.cbz", "net", "/srv/", "a.cbz"), "net");
                    dm.close();
                    return homeFolder(f);
                  },
                  nullptr},
        // The store's own failure handling: what cannot be parsed is set aside, and the
        // library starts on a fresh store.
        StartCase{"DamagedStoreIsKeptAside",
                  [](const std::string& f) {
                    // The temporary stream is closed at the end of the statement, so the broken
                    // text is on disk before the store is read.
                    std::ofstream(f) << "{ not json";
                    return homeFolder(f);
                  },
                  "履歴データがありません",
                  [](const std::string& f) {
                    EXPECT_TRUE(QFile::exists(QString::fromStdString(f + ".corrupt")));
                    auto& dm = DataManager::getInstance();
                    dm.connect();
                    // The new store answers with its full twenty slots, all the more reason to
                    // look at the first one, which must be blank.
                    EXPECT_EQ(dm.getFileDataList().size(), 20u);
                    EXPECT_EQ(dm.getFileData(0).filePath(), "");
                    dm.close();
                  }},
        // A damaged store that cannot even be set aside (its folder is read-only): the library
        // starts at home on no history, and the file is left as it was.
        StartCase{"DamagedStoreInAReadOnlyFolderIsLeftAlone",
                  [](const std::string& f) {
                    // Static, so that the file system is still there when the check after the
                    // start reads the file.
                    static testsupport::ScratchFilesystem fs("64k");
                    if (!fs.ok()) return homeFolder(f);  // checked below as far as it can be
                    // Written through the writable path first; the store is then pointed at the
                    // read-only view of the same files.
                    std::ofstream((fs.path() + "/saveData.json").toStdString()) << "{ not json";
                    qputenv("PAXU_DATA_DIR", fs.readOnlyPath().toUtf8());
                    return homeFolder(f);
                  },
                  nullptr,
                  [](const std::string&) {
                    const QString dir = SharedObject::directory();
                    // Tells from the data folder whether the preparation got its read-only file
                    // system; if not, the case has tested only an ordinary start at home.
                    if (!dir.contains("/proc/")) return;  // no file system could be mounted
                    QFile kept(dir + "/saveData.json");
                    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                    // The broken text must be there unchanged, with no copy set aside next to it.
                    EXPECT_EQ(kept.readAll(), QByteArray("{ not json"));
                    EXPECT_FALSE(QFile::exists(dir + "/saveData.json.corrupt"));
                  }},
        // A store that cannot be written at all: the home folder (the store says once that
        // it could not save, as for any write).
        StartCase{"FailedReadStartsAtHome",
                  [](const std::string& f) {
                    static QTemporaryDir dir;
                    touch(dir.filePath("file"));
                    // A folder below a regular file cannot be made by any user, so this fails even
                    // where file permissions would not stop the write.
                    qputenv("PAXU_DATA_DIR", (dir.path() + "/file/store").toUtf8());
                    return homeFolder(f);
                  },
                  nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paxu
