// The headless page listing: paxu --list-pages ARCHIVE.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "support/OtherArchives.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

using namespace pagetest;
using ziptest::ZipBuilder;

// What one run of the program left behind. The two streams are kept apart, so a test can require
// that a failure writes nothing to standard output.
struct Outcome {
  int code;
  QString out, err;
};

// Blocks for up to 30 seconds until the program ends, and reads both streams only then.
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
  // The directory and the text file must not be listed, yet each entry takes a place in
  // dataOffsets, so the second page is at index 2, not 1.
  b.addStored("b/10.jpg", "0123456789");
  b.addDirectory("b/");
  b.addDeflated("B/2.PNG", ziptest::bytesOf("abcabcabcabc"));
  b.addStored("readme.txt", "x");
  ziptest::Zip z = b.build();
  writeFile(dir.filePath("a.cbz"), z.bytes);
  Outcome r = listPages(dir.filePath("a.cbz"));
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // The size listed for a deflated entry is its compressed length, not the 12 bytes it unpacks to.
  const std::uint32_t deflatedSize =
      std::uint32_t(ziptest::deflateRaw(ziptest::bytesOf("abcabcabcabc")).size());
  // Names compare without regard to case and as text: "b/10.jpg" comes before "B/2.PNG" because
  // '1' sorts before '2'. isComp is the ZIP method number, 0 for stored and 8 for deflated.
  QJsonArray expected{
      QJsonObject{
          {"id", "b/10.jpg"}, {"position", qint64(z.dataOffsets[0])}, {"size", 10}, {"isComp", 0}},
      QJsonObject{{"id", "B/2.PNG"},
                  {"position", qint64(z.dataOffsets[2])},
                  {"size", qint64(deflatedSize)},
                  {"isComp", 8}}};
  EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array(), expected) << r.out.toStdString();
  EXPECT_EQ(r.out.count('\n'), 1);
}

TEST(ListPages, EmptyWithoutAnEndRecordAndAnErrorLineForUnreadableArchives) {
  QTemporaryDir dir;
  // A file without an end record counts as an archive with no pages: exit code 0 and an empty
  // array, not an error.
  writeFile(dir.filePath("plain.zip"), ziptest::bytesOf("no end record in here"));
  Outcome r = listPages(dir.filePath("plain.zip"));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "[]\n");

  ZipBuilder past;
  past.addStored("a.jpg", "x");
  // Here the end record exists but points past the end of this tiny file, which is an error.
  past.centralDirOffset = 5000;
  writeFile(dir.filePath("past.zip"), past.build().bytes);
  for (const QString& bad : {dir.filePath("past.zip"), dir.filePath("missing.zip"), dir.path()}) {
    r = listPages(bad);
    EXPECT_EQ(r.code, 1) << bad.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("paxu: ")) << r.err.toStdString();
  }
}

TEST(ListPages, EveryKindTheReaderOpensIsListedInPageOrder) {
  const QString sz = archivetest::sevenZip(), img2pdf = archivetest::tool({"img2pdf"});
  if (sz.isEmpty() || img2pdf.isEmpty())
    GTEST_SKIP() << "7-Zip or img2pdf is missing (scripts/setup installs them)";
  QTemporaryDir dir;
  const QString src = dir.filePath("src");
  for (const char* name : {"10.png", "2.png", "1.png"})
    writeFile(src + "/" + name, png(8, 8, 0xFF000000));
  writeFile(src + "/notes.txt", ziptest::bytesOf("not a page"));
  // Runs in src, so the archives hold bare file names; an empty string from run means success.
  auto made = [&](const QString& program, const QStringList& args) {
    EXPECT_EQ(archivetest::run(program, args, src), "");
  };
  made(sz, {"a", "-ms=on", dir.filePath("a.cb7"), "."});
  made(sz, {"a", "-p1234", dir.filePath("locked.cb7"), "."});
  made("tar", {"cf", dir.filePath("a.cbt"), "."});
  made(img2pdf, {"1.png", "2.png", "10.png", "-o", dir.filePath("a.pdf")});
  archivetest::Rar5Writer rar;
  for (const char* name : {"10.png", "2.png", "1.png"}) rar.add(name, png(8, 8, 0xFF000000));
  writeFile(dir.filePath("a.cbr"), rar.build());
  for (const char* archive : {"a.cb7", "a.cbt", "a.cbr"}) {
    SCOPED_TRACE(archive);
    const Outcome r = listPages(dir.filePath(archive));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList ids;
    for (const auto& v : QJsonDocument::fromJson(r.out.toUtf8()).array())
      ids << v.toObject()["id"].toString();
    // Text order again: '.' sorts before '0', so 1.png precedes 10.png, and '1' before '2' puts
    // 10.png ahead of 2.png.
    EXPECT_EQ(ids, QStringList({"1.png", "10.png", "2.png"}));  // the page order rule
  }
  const Outcome pdf = listPages(dir.filePath("a.pdf"));
  ASSERT_EQ(pdf.code, 0) << pdf.err.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(pdf.out.toUtf8()).array().size(), 3);
  const Outcome locked = listPages(dir.filePath("locked.cb7"));
  EXPECT_EQ(locked.code, 1);
  EXPECT_TRUE(locked.err.contains("password-protected archives are not supported"))
      << locked.err.toStdString();
  EXPECT_EQ(locked.err.count('\n'), 1);
}

}  // namespace
}  // namespace paxu
