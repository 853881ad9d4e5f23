// The headless page listing: paxu --list-pages ARCHIVE.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/PageImages.h"

namespace paxu {
namespace {

using namespace pagetest;
using ziptest::ZipBuilder;

struct Outcome {
  int code;
  QString out, err;
};

Outcome listPages(const QString& archive) {
  QProcess p;
  p.start(PAXU_BINARY, {"--list-pages", archive});
  p.waitForFinished(30000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

TEST(ListPages, PrintsThePagesInPageOrderAsJson) {
  QTemporaryDir dir;
  ZipBuilder b;
  // Of these four entries the folder and the text file must be left out, while the capital .PNG
  // still counts as a page. Sorting by number or by byte value would put B/2.PNG before b/10.jpg;
  // the expected order does not.
  b.addStored("b/10.jpg", "0123456789");
  b.addDirectory("b/");
  b.addDeflated("B/2.PNG", ziptest::bytesOf("abcabcabcabc"));
  b.addStored("readme.txt", "x");
  ziptest::Zip z = b.build();
  writeFile(dir.filePath("a.cbz"), z.bytes);
  Outcome r = listPages(dir.filePath("a.cbz"));
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // The listed size is that of the data as it lies in the archive, so for the deflated page it is
  // the packed length and not the 12 bytes of the original.
  const std::uint32_t deflatedSize =
      std::uint32_t(ziptest::deflateRaw(ziptest::bytesOf("abcabcabcabc")).size());
  // The offsets are numbered by entry, with the folder taking index 1, so the second page uses
  // index 2. isComp carries the ZIP method: 0 for stored, 8 for deflated.
  QJsonArray expected{
      QJsonObject{
          {"id", "b/10.jpg"}, {"position", qint64(z.dataOffsets[0])}, {"size", 10}, {"isComp", 0}},
      QJsonObject{{"id", "B/2.PNG"},
                  {"position", qint64(z.dataOffsets[2])},
                  {"size", qint64(deflatedSize)},
                  {"isComp", 8}}};
  EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array(), expected) << r.out.toStdString();
  // The whole array is printed on one line, for callers that read line by line.
  EXPECT_EQ(r.out.count('\n'), 1);
}

TEST(ListPages, EmptyWithoutAnEndRecordAndAnErrorLineForUnreadableArchives) {
  QTemporaryDir dir;
  writeFile(dir.filePath("plain.zip"), ziptest::bytesOf("no end record in here"));
  Outcome r = listPages(dir.filePath("plain.zip"));
  // A file without an end record counts as an archive with no pages, not as an error.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "[]\n");

  ZipBuilder past;
  past.addStored("a.jpg", "x");
  // Here the end record exists but points to a directory at byte 5000, far past the end of this
  // tiny file. That is an error, unlike the missing record above.
  past.centralDirOffset = 5000;
  writeFile(dir.filePath("past.zip"), past.build().bytes);
  // The last of the three is the folder itself, which exists but cannot be read as an archive.
  for (const QString& bad : {dir.filePath("past.zip"), dir.filePath("missing.zip"), dir.path()}) {
    r = listPages(bad);
    EXPECT_EQ(r.code, 1) << bad.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("paxu: ")) << r.err.toStdString();
  }
}

}  // namespace
}  // namespace paxu
