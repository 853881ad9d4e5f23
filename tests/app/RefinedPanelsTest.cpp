// The refined detector on our hard pages, and the scoring that compares detectors.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "app/PanelsCommand.h"
#include "formats/AnalysisImage.h"
#include "formats/KomaRefined.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/PageViewManager.h"
#include "platform/ImageDecoder.h"

namespace paxu {
namespace {

const QString HARD = PAXU_FIXTURES "/hard";

// One page of the truth file: its name relative to HARD, and its panels in the page's own pixels,
// listed in reading order, because the scoring judges order against this list.
struct TruthPage {
  std::string file;
  std::vector<Rectangle> panels;
};

// Reads the whole truth file. A missing or unreadable file gives an empty list instead of
// stopping, since ASSERT cannot be used in a function that returns a value; the caller has to
// check the size.
std::vector<TruthPage> truthPages() {
  QFile f(HARD + "/truth.json");
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  std::vector<TruthPage> out;
  for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).object()["pages"].toArray()) {
    TruthPage page{v.toObject()["file"].toString().toStdString(), {}};
    for (const QJsonValue& r : v.toObject()["panels"].toArray()) {
      QJsonArray a = r.toArray();
      page.panels.push_back({a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()});
    }
    out.push_back(std::move(page));
  }
  return out;
}

// The page's panels as the reader finds them (fitted into 1080 x 1500, reduced to 400 rows),
// in the page's pixels.
std::vector<Rectangle> refinedPanels(const std::string& file) {
  QFile f(HARD + "/" + QString::fromStdString(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray b = f.readAll();
  auto decoded = ImageDecoder::decodeImage(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                           std::size_t(b.size()));
  EXPECT_TRUE(decoded.bitmap);
  // EXPECT does not stop the function, so this return keeps the null bitmap from being used below.
  // The page then scores as having no panels found and fails there too.
  if (!decoded.bitmap) return {};
  auto fit =
      PageViewManager::fitSize(decoded.bitmap->width(), decoded.bitmap->height(), 1080, 1500);
  auto fitted =
      ResizeMethod::fitWithMethod(ResizeMethod::NO_FILTER_QUALITY, *decoded.bitmap, fit.scale,
                                  int(fit.width), int(fit.height), nullptr, DrawQuality::Best);
  auto reduced = AnalysisImage::reduce(*fitted, 400);
  // The page was scaled twice, so a box goes back to page pixels by dividing by both scales. With
  // a fit scale of 0.75 and a reduction of 400/1500, the product is 0.2 and toPage is 5: a box at
  // x 40 in the reduced image lies at x 200 on the page.
  const double toPage = 1 / (reduced.scale * fit.scale);
  std::vector<Rectangle> found = panelsOf(KomaRefined::analyze(*reduced.bitmap, {}));
  for (Rectangle& r : found) r = {r.x * toPage, r.y * toPage, r.width * toPage, r.height * toPage};
  return found;
}

// Every hard page, one per kind of trouble: every true panel found, nothing else, in order.
TEST(RefinedPanels, EachHardPageComesOutWholeAndInReadingOrder) {
  const std::vector<TruthPage> pages = truthPages();
  // Without this check an unreadable truth file would give an empty list, and the loop below would
  // pass without looking at a page.
  ASSERT_GE(pages.size(), 11u);
  for (const TruthPage& page : pages) {
    SCOPED_TRACE(page.file);
    const PanelScore s = scorePage(page.panels, refinedPanels(page.file));
    // The two counts work together: found equal to truth rules out extra boxes, matched equal to
    // truth rules out missed or badly placed ones.
    EXPECT_EQ(s.found, s.truth);
    EXPECT_EQ(s.matched, s.truth);
    EXPECT_TRUE(s.rightOrder);
  }
}

TEST(PanelScore, MatchesByOverlapAndJudgesTheOrder) {
  // Two panels side by side over a wide one, listed right to left. The near misses are chosen
  // around half overlap: the box at x 150 shares 5000 of the 15000 square pixels it covers
  // together with the first panel, a third, and the merged 210 x 100 box shares 10000 of 21000
  // with either upper panel, just under half. The "slightly off" boxes stay far above that.
  const std::vector<Rectangle> truth = {{100, 0, 100, 100}, {0, 0, 100, 100}, {0, 100, 200, 100}};
  struct Row {
    const char* what;
    std::vector<Rectangle> found;
    int matched;
    bool right;
  } rows[] = {
      {"exact", truth, 3, true},
      {"slightly off", {{104, 3, 98, 95}, {0, 0, 96, 100}, {0, 104, 200, 90}}, 3, true},
      {"left before right", {truth[1], truth[0], truth[2]}, 3, false},
      {"a panel missing", {truth[0], truth[2]}, 2, false},
      {"an extra box", {truth[0], truth[1], truth[2], {50, 50, 20, 20}}, 3, false},
      {"two panels as one", {{0, 0, 210, 100}, truth[2]}, 1, false},
      {"under half overlap", {{150, 0, 100, 100}, truth[1], truth[2]}, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PanelScore s = scorePage(truth, row.found);
    EXPECT_EQ(s.truth, 3);
    EXPECT_EQ(s.found, int(row.found.size()));
    EXPECT_EQ(s.matched, row.matched);
    // rightOrder speaks for the whole page, not just for the sequence: it is false in the rows
    // with a missing or an extra box even though the matched panels there follow each other
    // correctly.
    EXPECT_EQ(s.rightOrder, row.right);
  }
}

struct ProcessResult {
  int code;
  QByteArray out, err;
};

// Runs the real binary and waits up to 60 seconds. The two output streams are kept apart so that a
// test can check that a diagnostic went to the error stream and left the other empty.
ProcessResult paxu(const QStringList& args) {
  QProcess p;
  p.start(PAXU_BINARY, args);
  p.waitForFinished(60000);
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(PanelsScoreCommand, PrintsPrecisionRecallAndPagesRightPerDetector) {
  // The truth file comes first, then the folder its page names are looked up in. Precision and
  // recall of 1.000 say nothing about reading order, so the count of pages right is checked as
  // well.
  ProcessResult refined =
      paxu({"--panels-score", HARD + "/truth.json", HARD, "--detector", "refined"});
  ASSERT_EQ(refined.code, 0) << refined.err.toStdString();
  EXPECT_TRUE(refined.out.contains("precision: 1.000")) << refined.out.toStdString();
  EXPECT_TRUE(refined.out.contains("recall: 1.000"));
  EXPECT_TRUE(refined.out.contains("pages right: 11 of 11"));
  EXPECT_TRUE(refined.out.contains("01-slanted.png: 6 panels, 6 found, 6 matched, in order"));
  // The exact detector, the default, is scored by the same rule and does worse here.
  ProcessResult exact = paxu({"--panels-score", HARD + "/truth.json", HARD});
  ASSERT_EQ(exact.code, 0) << exact.err.toStdString();
  EXPECT_TRUE(exact.out.contains("detector: exact"));
  // This only asks that the exact detector misses at least one page, so changes to it do not break
  // the test until it gets all 11 right.
  EXPECT_FALSE(exact.out.contains("pages right: 11 of 11"));
}

TEST(PanelsScoreCommand, BadTruthOrDetectorGivesADiagnostic) {
  QTemporaryDir dir;
  QFile bad(dir.filePath("truth.json"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Valid JSON, but the panel has three numbers where four are needed, so it gets past the parser
  // and must be caught by the check of its shape.
  bad.write("{\"pages\": [{\"file\": \"a.png\", \"panels\": [[1, 2, 3]]}]}");
  bad.close();
  ProcessResult r = paxu({"--panels-score", bad.fileName(), HARD});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("a panel is not [x, y, width, height]")) << r.err.toStdString();
  // No partial score may be printed before the failure, or a script reading the output could take
  // it for a result.
  EXPECT_TRUE(r.out.isEmpty());

  ProcessResult missing = paxu({"--panels-score", dir.filePath("none.json"), HARD});
  EXPECT_EQ(missing.code, 1);
  EXPECT_FALSE(missing.err.isEmpty());

  ProcessResult detector = paxu({"--panels", HARD, "--detector", "clever"});
  // A wrong option value exits with 2, while unusable input, as in the two runs above, exits with
  // 1.
  EXPECT_EQ(detector.code, 2);
  EXPECT_TRUE(detector.err.contains("--detector takes exact or refined"));
}

TEST(PanelsScoreCommand, PanelsWithTheRefinedDetectorPrintsTheSameJson) {
  ProcessResult r = paxu({"--panels", HARD, "--page", "9", "--detector", "refined"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QJsonObject o = QJsonDocument::fromJson(r.out).object();
  QJsonArray arr = o["komaDataArr"].toArray();
  ASSERT_EQ(arr.size(), 3) << r.out.toStdString();  // the tall-left page
  // The printed length repeats the size of the array and has to agree with it.
  EXPECT_EQ(o["komaSeqLength"].toInt(), 3);
  // Upper right, lower right, then the tall panel on the left.
  EXPECT_GT(arr[0].toObject()["x"].toDouble(), arr[2].toObject()["x"].toDouble());
  EXPECT_LT(arr[0].toObject()["y"].toDouble(), arr[1].toObject()["y"].toDouble());
}

}  // namespace
}  // namespace paxu
