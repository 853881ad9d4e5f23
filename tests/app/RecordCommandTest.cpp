// `paxu --record`: anime mode recorded offscreen in animation time, one file a frame.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Blocks until the process ends or 60 seconds pass. A timeout is recorded with EXPECT, so the
// caller still goes on to check the exit code and output. The pointer returned is the caller's own
// object.
QProcess* run(QProcess& paxu, const QStringList& args) {
  paxu.start(PAXU_BINARY, args);
  EXPECT_TRUE(paxu.waitForFinished(60000));
  return &paxu;
}

TEST(RecordCommand, RecordsTheAnimationTimeAsked) {
  QTemporaryDir tmp;
  // Neither folder level exists yet, so the command has to create both before the first frame.
  const QString dir = tmp.path() + "/new/frames";
  QProcess paxu;
  run(paxu, {"--record", dir, "--anime", PAXU_SAMPLE_DIR "/sample.cbz", "--wait", "1500", "--size",
             "320x240"});
  ASSERT_EQ(paxu.exitCode(), 0) << paxu.readAllStandardError().toStdString();
  // 1.5 s at 60 frames a second, however long this machine took.
  EXPECT_EQ(paxu.readAllStandardOutput().trimmed(), "90");
  const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 90);
  // Numbers start at 0 and are padded to five digits, so sorting by name gives frame order and 90
  // frames end at 89.
  EXPECT_EQ(files.front(), "00000.png");
  EXPECT_EQ(files.back(), "00089.png");
  QImage first(dir + "/" + files.front()), last(dir + "/" + files.back());
  EXPECT_EQ(first.size(), QSize(320, 240));
  EXPECT_NE(first, last) << "the camera has moved";
}

TEST(RecordCommand, AFolderThatCannotBeMadeFailsWithAReason) {
  QTemporaryDir tmp;
  // A plain file stands where a parent folder is needed, so the folder cannot be made whatever
  // rights the user has.
  QFile blocker(tmp.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QProcess paxu;
  run(paxu, {"--record", tmp.path() + "/file/frames", "--anime", PAXU_SAMPLE_DIR "/sample.cbz",
             "--wait", "100", "--size", "320x240"});
  EXPECT_EQ(paxu.exitCode(), 1);
  EXPECT_NE(paxu.readAllStandardError().indexOf("cannot record into"), -1);
}

}  // namespace
