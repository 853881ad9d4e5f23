/*
 * Builds small comics in a temporary folder, opens them through the shared FileManager and checks
 * what the reader then shows and reports. Archives come from outside tools or from the in-memory
 * writers, and broken ones are made by cutting whole ones short. Each load is followed by settle()
 * before the checks. Pages differ in width, so the width of the shown bitmap tells which page is
 * on screen, while alert lines are collected in the fixture through PanelManager. FileManager,
 * PanelManager and ZipImage are singletons, so what one load leaves behind is there for the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "formats/ComicInfo.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "managers/ReadingHistory.h"
#include "platform/DisplayObject.h"
#include "support/OtherArchives.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

using namespace pagetest;
using namespace archivetest;

struct OtherKindsTest : ::testing::Test {
  QTemporaryDir dir;
  FileManager& fm = FileManager::getInstance();
  Sprite pageView;
  std::vector<std::string> alerts;

  void SetUp() override {
    fm.setPageViewPanel(&pageView);
    PanelManager::getInstance().setAlertShower(
        [this](const std::string& line) { alerts.push_back(line); });
  }
  // The alert callback captures this fixture, and PanelManager outlives it, so the callback is
  // taken out before the fixture is destroyed. Settling first lets late alerts still find the
  // list.
  void TearDown() override {
    settle();
    PanelManager::getInstance().setAlertShower(nullptr);
  }
  QString path(const QString& name) { return dir.filePath(name); }
  // Pages 1.png .. n.png, page k 10 + k pixels wide, in folder `name`.
  QString pages(const QString& name, int n) {
    for (int k = 1; k <= n; ++k)
      writeBytes(path(name + "/" + QString::number(k) + ".png"), png(10 + k, 6, 0xFF000000));
    return path(name);
  }
  // An empty string from run() means success. A failure is recorded without ending the test, and
  // the error text is passed on to the caller.
  std::string tool(const QString& program, const QStringList& args, const QString& in) {
    const std::string error = run(program, args, in);
    EXPECT_EQ(error, "");
    return error;
  }
  // The first `keep` parts of the file's bytes, as a new file.
  std::string cut(const QString& from, const QString& to, double keep) {
    // The size is rounded down: 101 bytes at 0.6 leave the first 60.
    Bytes b = readBytes(from);
    b.resize(std::size_t(double(b.size()) * keep));
    writeBytes(to, b);
    return to.toStdString();
  }
  // Gives 0 when no bitmap is current, which no generated page can match, as the narrowest is 11
  // wide.
  int shownWidth() const {
    auto& bm = ZipImage::getInstance().bmCurrent();
    return bm ? bm->bitmapData()->width() : 0;
  }
};

TEST_F(OtherKindsTest, WhatCannotBeOpenedIsSaidInOneLineAndTheOpenComicStays) {
  const QString sz = sevenZip();
  // The fixture's own tool() hides the lookup function of the same name, hence the qualified
  // calls.
  const QString qpdf = archivetest::tool({"qpdf"}), img2pdf = archivetest::tool({"img2pdf"});
  if (sz.isEmpty() || qpdf.isEmpty() || img2pdf.isEmpty())
    GTEST_SKIP() << "7-Zip, qpdf or img2pdf is missing (scripts/setup installs them)";
  const QString src = pages("src", 3);
  // A password alone encrypts the contents and leaves the file names readable; -mhe=on below
  // encrypts the names too, so the two archives are refused at different stages.
  tool(sz, {"a", "-pSECRET", path("enc.cb7"), "."}, src);
  tool(sz, {"a", "-pSECRET", "-mhe=on", path("hidden.cb7"), "."}, src);
  tool(sz, {"a", path("whole.cb7"), "."}, src);
  tool(sz, {"a", "-tzip", path("whole.cbz"), "."}, src);
  tool(img2pdf, {"1.png", "2.png", "-o", path("whole.pdf")}, src);
  tool(qpdf, {"--encrypt", "user", "owner", "256", "--", path("whole.pdf"), path("locked.pdf")},
       src);
  // Nested folders with no files in them give a valid archive without a page.
  QDir(path("dirs")).mkpath("a/b");
  tool("tar", {"cf", path("folders.cbt"), "a"}, path("dirs"));
  Rar5Writer rar;
  rar.add("1.png", png(11, 6, 0xFF000000));
  rar.add("2.png", png(12, 6, 0xFF000000));
  writeBytes(path("whole.cbr"), rar.build());
  Rar4Writer rar4;
  rar4.add("1.png", png(11, 6, 0xFF000000));
  rar4.encryptedHeaders = true;
  writeBytes(path("hidden4.cbr"), rar4.build());
  // Reset before the second build, or the encrypted headers would hide the unknown method.
  rar4.encryptedHeaders = false;
  rar4.method = 0x3A;  // no such method
  writeBytes(path("method4.cbr"), rar4.build());

  const std::string open = pages("open", 5).toStdString();
  fm.loadSelectedFile(open);
  settle();
  fm.setPage(2);
  fm.loadCurrentPage();
  settle();
  // Page indexes start at 0, so index 2 is 3.png, 10 + 3 pixels wide. The refusals below are
  // compared against this state.
  ASSERT_EQ(shownWidth(), 13);

  const std::string damaged = "damaged or incomplete archive";
  const std::string locked = "password-protected archives are not supported";
  struct Case {
    std::string path, alert;
  };
  // The cut files are written while this table is initialised, so the whole archives must exist by
  // now.
  const Case cases[] = {
      {path("enc.cb7").toStdString(), "enc.cb7: " + locked},
      {path("hidden.cb7").toStdString(), "hidden.cb7: " + locked},
      {cut(path("whole.cb7"), path("cut.cb7"), 0.6), "cut.cb7: " + damaged},
      {cut(path("whole.cbz"), path("cut.cbz"), 0.6), "cut.cbz: " + damaged},
      {cut(path("whole.cbr"), path("cut.cbr"), 0.6), "cut.cbr: " + damaged},
      {path("folders.cbt").toStdString(), "folders.cbt: no pages in this archive"},
      {path("hidden4.cbr").toStdString(), "hidden4.cbr: " + locked},
      {path("method4.cbr").toStdString(),
       "method4.cbr: this archive's format version or compression method is not supported"},
      {path("locked.pdf").toStdString(), "locked.pdf: password-protected PDFs are not supported"},
      {cut(path("whole.pdf"), path("cut.pdf"), 0.5), "cut.pdf: damaged or incomplete PDF"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a size of 1 counts this file's alerts alone.
    alerts.clear();
    fm.loadSelectedFile(c.path);
    settle();
    ASSERT_EQ(alerts.size(), 1u) << c.path;
    EXPECT_EQ(alerts.back(), c.alert);
    EXPECT_EQ(fm.getFilePath(), open + "/3.png");
    EXPECT_EQ(fm.page(), 2);
    EXPECT_EQ(shownWidth(), 13);
  }
  // The whole ones open.
  for (const char* whole : {"whole.cb7", "whole.cbr", "whole.pdf"}) {
    alerts.clear();
    fm.loadSelectedFile(path(whole).toStdString());
    settle();
    EXPECT_TRUE(alerts.empty()) << whole << ": " << (alerts.empty() ? "" : alerts.back());
    EXPECT_EQ(fm.getFilePath(), path(whole).toStdString());
    EXPECT_FALSE(Settings::JpegsMode);
  }
  // Checks the PDF, which was opened last and was made from two images; whole.cb7 has three pages.
  EXPECT_EQ(fm.totalPage(), 2);
}

TEST_F(OtherKindsTest, ComicInfoNamesTheComicInTheTitleAndTheHistoryInEveryKind) {
  const std::string xml =
      "<ComicInfo><Series>Night Train</Series><Number>3</Number><Title>The Moon</Title>"
      "<Manga>YesAndRightToLeft</Manga></ComicInfo>";
  Rar5Writer rar;
  // The metadata comes before the page here and after it in the zip below, so both orders are
  // covered.
  rar.add("ComicInfo.xml", ziptest::bytesOf(xml));
  rar.add("1.png", png(11, 6, 0xFF000000));
  writeBytes(path("named.cbr"), rar.build());
  ziptest::ZipBuilder zip;
  zip.add("1.png", png(11, 6, 0xFF000000));
  zip.addStored("ComicInfo.xml", xml);
  writeBytes(path("named.cbz"), zip.build().bytes);
  Rar5Writer plain;
  plain.add("1.png", png(11, 6, 0xFF000000));
  writeBytes(path("plain.cbr"), plain.build());
  for (const char* name : {"named.cbr", "named.cbz", "plain.cbr"}) {
    SCOPED_TRACE(name);
    const bool named = std::string(name).starts_with("named");
    fm.loadSelectedFile(path(name).toStdString());
    settle();
    ASSERT_EQ(fm.getFilePath(), path(name).toStdString());
    EXPECT_EQ(fm.shownName(), named ? "Night Train #3: The Moon" : "");
    EXPECT_EQ(ZipImage::getInstance().statedDirection(),
              named ? ComicInfo::Direction::RightToLeft : ComicInfo::Direction::Unstated);
    // Flushed first, so that the read sees the comic just opened; it is expected at the front of
    // the list.
    fm.history().flush();
    const auto list = fm.history().read("local");
    ASSERT_FALSE(list->empty());
    EXPECT_EQ(list->front().filePath(), path(name).toStdString());
    // Without metadata shownName() is empty, yet the history entry still carries the file name, as
    // with plain.cbr.
    EXPECT_EQ(list->front().filename(), named ? "Night Train #3: The Moon" : name);
  }
}

}  // namespace
}  // namespace paxu
