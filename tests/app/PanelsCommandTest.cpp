// The headless detection command, run as a reader's script would run it.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <vector>

namespace {

struct ProcessResult {
  int code;
  QByteArray out, err;
};

ProcessResult paxu(const QStringList& args) {
  QProcess p;
  p.start(PAXU_BINARY, args);
  p.waitForFinished(30000);
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// A 2 x 2 grid of framed panels on white, black and white only, 400 pixels high.
QString drawGrid(const QTemporaryDir& dir) {
  QImage img(280, 400, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QPen(Qt::black, 3));
  p.setBrush(Qt::NoBrush);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) p.drawRect(15 + c * 130, 15 + r * 190, 115, 175);
  p.end();
  QString path = dir.filePath("grid.png");
  img.save(path);
  return path;
}

TEST(PanelsCommand, GridComesOutRightToLeftTopToBottom) {
  QTemporaryDir dir;
  ProcessResult r = paxu({"--panels-bw", drawGrid(dir)});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QJsonObject o = QJsonDocument::fromJson(r.out).object();
  QJsonArray arr = o["komaDataArr"].toArray();
  ASSERT_EQ(arr.size(), 4) << r.out.toStdString();
  auto x = [&](int i) { return arr[i].toObject()["x"].toDouble(); };
  auto y = [&](int i) { return arr[i].toObject()["y"].toDouble(); };
  EXPECT_GT(x(0), x(1));  // right panel first
  EXPECT_EQ(y(0), y(1));
  EXPECT_GT(y(2), y(0));  // then the lower row
  EXPECT_GT(x(2), x(3));
  EXPECT_EQ(o["komaSeqLength"].toInt(), 4);
  EXPECT_TRUE(o["contentBox"].isObject());
}

// The panel order follows --direction, else the stored reading direction, for both detectors
// and for a page image as for a black-and-white analysis image.
TEST(PanelsCommand, DirectionOrdersTheRowsPanels) {
  QTemporaryDir dir;
  const QString grid = drawGrid(dir);
  struct Case {
    const char* stored;  // the store's leftToRight, or none
    QStringList args;
    bool leftFirst;
  };
  const std::vector<Case> cases{
      {nullptr, {}, false},
      {"false", {}, false},
      {"true", {}, true},
      {"false", {"--direction", "ltr"}, true},
      {"true", {"--direction", "rtl"}, false},
  };
  for (const char* detector : {"exact", "refined"})
    for (const char* command : {"--panels", "--panels-bw"})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(detector) + " " + command + " stored " +
                     (c.stored ? c.stored : "none") + " " + c.args.join(' ').toStdString());
        QTemporaryDir data;
        if (c.stored) {
          QFile store(data.filePath("saveData.json"));
          ASSERT_TRUE(store.open(QIODevice::WriteOnly));
          store.write(QByteArray("{\"leftToRight\": ") + c.stored + "}");
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PAXU_DATA_DIR", data.path());
        p.setProcessEnvironment(env);
        p.start(PAXU_BINARY, QStringList{command, grid, "--detector", detector} + c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const QJsonArray arr =
            QJsonDocument::fromJson(p.readAllStandardOutput()).object()["komaDataArr"].toArray();
        ASSERT_EQ(arr.size(), 4);
        const auto at = [&](int i, const char* k) { return arr[i].toObject()[k].toDouble(); };
        // Rows from the top either way; within a row the first panel is left or right.
        EXPECT_EQ(at(0, "y"), at(1, "y"));
        EXPECT_GT(at(2, "y"), at(0, "y"));
        EXPECT_EQ(at(0, "x") < at(1, "x"), c.leftFirst);
        EXPECT_EQ(at(2, "x") < at(3, "x"), c.leftFirst);
      }
  QTemporaryDir data;
  QProcess p;
  p.start(PAXU_BINARY, {"--panels", grid, "--direction", "up"});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardError().contains("--direction takes ltr or rtl"));
}

TEST(PanelsCommand, BadInputGivesOneDiagnosticAndExitOne) {
  QTemporaryDir dir;
  QFile junk(dir.filePath("junk.png"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  for (const QString& path : {junk.fileName(), dir.filePath("missing.png")}) {
    ProcessResult r = paxu({"--panels-bw", path});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  }
  EXPECT_EQ(paxu({"--panels-bw", drawGrid(dir), "--screen-size", "big"}).code, 2);
}

}  // namespace

namespace {

TEST(PanelsCommand, SampleFourPanelPageBecomesTheTwoColumnGrid) {
  QTemporaryDir dir;
  QString bw = dir.filePath("bw.png");
  ProcessResult r =
      paxu({"--panels", PAXU_SAMPLE_DIR "/sample.cbz", "--page", "5", "--dump-analysis", bw});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QJsonArray arr = QJsonDocument::fromJson(r.out).object()["komaDataArr"].toArray();
  ASSERT_EQ(arr.size(), 8) << r.out.toStdString();
  EXPECT_GT(arr[0].toObject()["x"].toDouble(), arr[4].toObject()["x"].toDouble());
  for (const auto& k : arr) EXPECT_EQ(k.toObject()["flags"].toInt(), 8);
  // The dumped analysis image is the reader's: 400 pixels high, black and white only.
  QImage img(bw);
  ASSERT_EQ(img.height(), 400);
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7) {
      QRgb p = img.pixel(x, y) & 0xFFFFFF;
      ASSERT_TRUE(p == 0 || p == 0xFFFFFF || p == 0xAAAAAA) << std::hex << p;
    }
  // Detection on the dumped image alone gives the same panels.
  ProcessResult again = paxu({"--panels-bw", bw});
  EXPECT_EQ(again.out, r.out);
}

TEST(PanelsCommand, MissingPageOrFileIsOneDiagnostic) {
  // A long strip fits a few pixels high; its analysis copy would exceed the bitmap limit.
  QTemporaryDir dir;
  QImage strip(4000, 10, QImage::Format_RGB32);
  strip.fill(Qt::white);
  ASSERT_TRUE(strip.save(dir.filePath("strip.png")));
  for (const QStringList& args :
       {QStringList{"--panels", PAXU_SAMPLE_DIR "/sample.cbz", "--page", "99"},
        QStringList{"--panels", "/nonexistent/book.cbz"},
        QStringList{"--panels", dir.filePath("strip.png")}}) {
    ProcessResult r = paxu(args);
    EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
    EXPECT_EQ(r.err.count("paxu:"), 1) << r.err.toStdString();
  }
}

}  // namespace
