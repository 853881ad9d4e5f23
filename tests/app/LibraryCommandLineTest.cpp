// `paxu --library FOLDER` with the headless tree: the library's two layouts as a reader sees
// them on a phone held upright and on a desktop monitor.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

namespace {

// Searches depth first, the node itself before its children, and returns the first match. An empty
// object means none was found; a match cannot be empty, since it has at least its type.
QJsonObject libraryOf(const QJsonObject& node) {
  if (node["type"] == "FileBrowserPanel") return node;
  for (const auto& c : node["children"].toArray()) {
    QJsonObject found = libraryOf(c.toObject());
    if (!found.isEmpty()) return found;
  }
  return {};
}

TEST(LibraryCommandLine, StartsWithTheLibraryOnTheFolderInBothLayouts) {
  QTemporaryDir folder, data;
  for (int i = 0; i < 30; ++i) {
    // Two digits with a leading zero make the order of names the order of numbers, book02 before
    // book10. Thirty files are more than either layout has rows for, so the row count tests the
    // layout and not the folder. They stay empty, as only their names are looked at.
    QFile f(folder.filePath(QString("book%1.cbz").arg(i, 2, 10, QChar('0'))));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // The buttons are listed in the order of the tree's children. Both layouts have the same
  // thirteen, in a different order.
  struct Case {
    const char* size;
    const char* dpi;
    int rows;
    QStringList buttons;
  };
  const Case cases[] = {
      {"1080x1920",
       "480",
       7,
       {"LOCAL", "SD", "PREVDIR", "LOG", "DIRECTORY", "NET", "UP", "LISTUP", "PREV", "NEXT",
        "LISTDOWN", "CANCEL", "OPEN"}},
      {"1920x1080",
       "96",
       12,
       {"LOCAL", "SD", "PREVDIR", "LOG", "DIRECTORY", "NET", "CANCEL", "UP", "LISTUP", "LISTDOWN",
        "OPEN", "NEXT", "PREV"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    QProcess paxu;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child process keeps the inherited environment except for its data folder, which is a
    // temporary one shared by both cases.
    env.insert("PAXU_DATA_DIR", data.path());
    paxu.setProcessEnvironment(env);
    paxu.start(PAXU_BINARY,
               {"--library", folder.path(), "--dump-tree", "--size", c.size, "--dpi", c.dpi});
    ASSERT_TRUE(paxu.waitForFinished(60000));
    ASSERT_EQ(paxu.exitCode(), 0) << paxu.readAllStandardError().toStdString();
    QJsonObject lib = libraryOf(QJsonDocument::fromJson(paxu.readAllStandardOutput()).object());
    ASSERT_FALSE(lib.isEmpty());
    EXPECT_TRUE(lib["visible"].toBool());
    QStringList buttons, rows;
    for (const auto& n : lib["children"].toArray()) {
      QJsonObject o = n.toObject();
      if (o["type"] == "BasicIconButton") buttons << o["label"].toString();
      if (o["type"] == "BasicLabel") rows << o["text"].toString();
    }
    EXPECT_EQ(buttons, c.buttons);
    // This has to stop the test on a mismatch, because front() and back() below must not be called
    // on an empty list.
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.front(), "book00.cbz");
    // The list starts at book00, so 7 rows end at book06.cbz and 12 rows at book11.cbz.
    EXPECT_EQ(rows.back(), QString("book%1.cbz").arg(c.rows - 1, 2, 10, QChar('0')));
  }
}

TEST(LibraryCommandLine, ANameThatIsNoFolderIsRefused) {
  QProcess paxu;
  paxu.start(PAXU_BINARY, {"--library", "/no/such/folder", "--dump-tree"});
  ASSERT_TRUE(paxu.waitForFinished(60000));
  // A bad argument gives 2.
  EXPECT_EQ(paxu.exitCode(), 2);
  EXPECT_TRUE(paxu.readAllStandardError().contains("no such folder"));
}

}  // namespace
