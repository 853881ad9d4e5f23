// paxu-thumbnailer as a file manager runs it, writing into the desktop's thumbnail folder: the
// reader's own lookup finds the cover there, and no longer once the comic changes.
#include <gtest/gtest.h>
#include <utime.h>

#include <QProcess>
#include <QTemporaryDir>

#include "platform/ThumbnailCache.h"
#include "support/PageArchive.h"

namespace paxu {
namespace {

int runThumbnailer(const QStringList& args) {
  QProcess p;
  p.start(PAXU_THUMBNAILER, args);
  if (!p.waitForFinished(30000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(Thumbnailer, ItsCoverIsFoundByTheReadersLookupUntilTheComicChanges) {
  QTemporaryDir dir;
  const std::string comic = dir.filePath("Night Train 1.cbz").toStdString();
  // A tall red cover, then a green page.
  ASSERT_TRUE(testsupport::writeArchive(comic, {testsupport::plainPage(600, 900, 0xD02020),
                                                testsupport::plainPage(600, 900, 0x20D020)}));
  const std::string uri = ThumbnailCache::fileUri(comic);
  const std::string out = ThumbnailCache::coverPath(uri, 256);
  // A file manager names its input by URI and makes the folder itself.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(out)).absolutePath()));
  ASSERT_EQ(runThumbnailer({QString::fromStdString(uri), QString::fromStdString(out), "256"}), 0);

  const QImage found = ThumbnailCache::lookupCover(comic, 256);
  ASSERT_FALSE(found.isNull());
  EXPECT_EQ(found.height(), 256);
  EXPECT_EQ(found.width(), 170);
  const QRgb middle = found.pixel(85, 128);
  EXPECT_GT(qRed(middle), 180);
  EXPECT_LT(qGreen(middle), 80);

  // Rewritten later: the thumbnail is stale for the reader as for the desktop.
  utimbuf later{time(nullptr) + 120, time(nullptr) + 120};
  ASSERT_EQ(utime(comic.c_str(), &later), 0);
  EXPECT_TRUE(ThumbnailCache::lookupCover(comic, 256).isNull());
}

TEST(Thumbnailer, BadArgumentsAndFilesAreRefused) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out.png");
  EXPECT_EQ(runThumbnailer({}), 2);
  EXPECT_EQ(runThumbnailer({PAXU_SAMPLE_DIR "/sample.cbz", out, "0"}), 2);
  EXPECT_EQ(runThumbnailer({dir.filePath("missing.cbz"), out, "128"}), 1);
  QFile text(dir.filePath("notes.cbz"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a comic");
  text.close();
  EXPECT_EQ(runThumbnailer({text.fileName(), out, "128"}), 1);
  EXPECT_FALSE(QFile::exists(out));
}

}  // namespace
}  // namespace paxu
