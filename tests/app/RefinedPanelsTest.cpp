// The refined detector on our hard pages, and the scoring that compares detectors.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>

#include "app/PanelsCommand.h"
#include "formats/AnalysisImage.h"
#include "formats/KomaRefined.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "platform/ImageDecoder.h"

namespace paxu {
namespace {

// Holds truth.json and the page images it names. The command tests also hand this folder to the
// program as a book.
const QString HARD = PAXU_FIXTURES "/hard";

// The panels are in the page's own pixels and listed in reading order, since scorePage judges
// order as well as overlap.
struct TruthPage {
  std::string file;
  std::vector<Rectangle> panels;
};

// Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. If the
// file does not open, the list comes back empty and the caller's size check ends the test.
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
// in the page's pixels, by either detector.
std::vector<Rectangle> panelsFound(const std::string& file, const std::string& detector) {
  QFile f(HARD + "/" + QString::fromStdString(file));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray b = f.readAll();
  auto decoded = ImageDecoder::decodeImage(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                           std::size_t(b.size()));
  EXPECT_TRUE(decoded.bitmap);
  // The EXPECT above records the failure but does not stop, so this return keeps the null bitmap
  // from being dereferenced below.
  if (!decoded.bitmap) return {};
  auto fit =
      PageViewManager::fitSize(decoded.bitmap->width(), decoded.bitmap->height(), 1080, 1500);
  auto fitted =
      ResizeMethod::fitWithMethod(ResizeMethod::NO_FILTER_QUALITY, *decoded.bitmap, fit.scale,
                                  int(fit.width), int(fit.height), nullptr, DrawQuality::Best);
  auto reduced = AnalysisImage::reduce(*fitted, 400);
  // Undoes both reductions at once. A 2160 x 3000 page is fitted at scale 0.5 to 1080 x 1500, then
  // reduced by 400/1500, so one analysis pixel is 7.5 page pixels and a box at x = 40 lies at x =
  // 300 on the page.
  const double toPage = 1 / (reduced.scale * fit.scale);
  std::vector<Rectangle> found =
      panelsOf(PagePipeline::detectOnAnalysis(*reduced.bitmap, detector, {}));
  for (Rectangle& r : found) r = {r.x * toPage, r.y * toPage, r.width * toPage, r.height * toPage};
  return found;
}

// The drawn hard pages, one per kind of trouble, as regression cases: on each the refined
// detector finds at least as many true panels as the exact one and at least what it finds now,
// with no more extra boxes than now; the pages it reads whole stay whole and in order.
TEST(RefinedPanels, HardPagesKeepWhatTheyReach) {
  struct Floor {
    const char* file;
    int matched;  // at least
    int found;    // at most
    bool whole;
  };
  // Rows are paired with the pages of truth.json by position, so a page added there needs a row at
  // the same place here. For 03-lines.png, the detector must match at least 3 panels and may
  // return at most 13 boxes.
  const std::vector<Floor> floors{
      {"01-slanted.png", 5, 6, false},  {"02-balloons.png", 5, 6, false},
      {"03-lines.png", 3, 13, false},   {"04-black.png", 5, 8, false},
      {"05-tone.png", 1, 3, false},     {"06-grey.png", 3, 4, false},
      {"07-narrow.png", 6, 6, true},    {"08-bleed.png", 4, 4, true},
      {"09-splash.png", 1, 1, true},    {"10-tall-left.png", 2, 4, false},
      {"11-tone-rows.png", 5, 5, true},
  };
  const std::vector<TruthPage> pages = truthPages();
  // Must be fatal: the loop indexes floors by the page's position.
  ASSERT_EQ(pages.size(), floors.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const TruthPage& page = pages[i];
    const Floor& floor = floors[i];
    SCOPED_TRACE(page.file);
    ASSERT_EQ(page.file, floor.file);
    const PanelScore refined = scorePage(page.panels, panelsFound(page.file, "refined"));
    const PanelScore exact = scorePage(page.panels, panelsFound(page.file, "exact"));
    EXPECT_GE(refined.matched, exact.matched);
    EXPECT_GE(refined.matched, floor.matched);
    EXPECT_LE(refined.found, floor.found);
    // Only pages marked whole are held to this. rightOrder is false when a panel is missing or a
    // box is extra, so it demands more than order; a page marked false may become whole without
    // failing here.
    if (floor.whole) {
      EXPECT_TRUE(refined.rightOrder);
    }
  }
}

TEST(PanelScore, MatchesByOverlapAndJudgesTheOrder) {
  // Right to left: the upper right panel, the upper left one, then a wide panel below both.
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
    // found counts every box handed in, matched or not.
    EXPECT_EQ(s.found, int(row.found.size()));
    EXPECT_EQ(s.matched, row.matched);
    EXPECT_EQ(s.rightOrder, row.right);
  }
}

// The streams stay raw bytes, so the output of two runs can be compared exactly.
struct ProcessResult {
  int code;
  QByteArray out, err;
};

ProcessResult paxu(const QStringList& args) {
  QProcess p;
  p.start(PAXU_BINARY, args);
  p.waitForFinished(60000);
  return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The figure after a label in the score's output, or -1.
double figure(const QByteArray& out, const char* label) {
  for (const QByteArray& line : out.split('\n'))
    if (line.startsWith(label)) return line.mid(int(std::strlen(label))).trimmed().toDouble();
  return -1;
}

TEST(PanelsScoreCommand, PrintsPrecisionRecallAndPagesRightPerDetector) {
  // The direction is given outright, so the order verdicts do not depend on a reading direction
  // stored on the machine.
  ProcessResult refined = paxu({"--panels-score", HARD + "/truth.json", HARD, "--detector",
                                "refined", "--direction", "rtl"});
  ASSERT_EQ(refined.code, 0) << refined.err.toStdString();
  EXPECT_TRUE(refined.out.contains("07-narrow.png: 6 panels, 6 found, 6 matched, in order"))
      << refined.out.toStdString();
  // Only the true panel count is fixed for this page; how many are found may change without
  // failing here.
  EXPECT_TRUE(refined.out.contains("01-slanted.png: 6 panels, "));
  EXPECT_TRUE(refined.out.contains("detector: refined"));
  EXPECT_TRUE(refined.out.contains("direction: right to left"));
  EXPECT_TRUE(refined.out.contains("pages right: "));
  // The exact detector, the default, is scored by the same rule and finds fewer here.
  ProcessResult exact = paxu({"--panels-score", HARD + "/truth.json", HARD, "--direction", "rtl"});
  ASSERT_EQ(exact.code, 0) << exact.err.toStdString();
  EXPECT_TRUE(exact.out.contains("detector: exact"));
  EXPECT_GT(figure(refined.out, "recall:"), figure(exact.out, "recall:"));
  EXPECT_GT(figure(refined.out, "precision:"), figure(exact.out, "precision:"));
  // A missing recall line would read as -1 and let the recall comparison above pass, so the exact
  // detector's figure must also be above zero.
  EXPECT_GT(figure(exact.out, "recall:"), 0);
}

// A truth file may also give the panels by file name, as an object.
TEST(PanelsScoreCommand, TruthByFileNameScoresTheSame) {
  QFile f(HARD + "/truth.json");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // QJsonObject keeps its keys sorted, so the pages come out by file name. The listed file has
  // them in that order too, which lets the two outputs be compared whole.
  QJsonObject byName;
  for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).object()["pages"].toArray())
    byName[v.toObject()["file"].toString()] = v.toObject()["panels"];
  QTemporaryDir dir;
  QFile out(dir.filePath("truth.json"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(QJsonDocument(QJsonObject{{"pages", byName}}).toJson());
  out.close();
  const QStringList rest{HARD, "--detector", "refined", "--direction", "rtl"};
  ProcessResult listed = paxu(QStringList{"--panels-score", HARD + "/truth.json"} + rest);
  ProcessResult named = paxu(QStringList{"--panels-score", out.fileName()} + rest);
  ASSERT_EQ(named.code, 0) << named.err.toStdString();
  // Equal to the byte, page lines and totals alike, so the output cannot depend on the truth
  // file's path.
  EXPECT_EQ(named.out, listed.out);
}

TEST(PanelsScoreCommand, BadTruthOrDetectorGivesADiagnostic) {
  QTemporaryDir dir;
  QFile bad(dir.filePath("truth.json"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Valid JSON, but the panel has three numbers instead of four. The run must stop with exit code
  // 1 and print no partial score.
  bad.write("{\"pages\": [{\"file\": \"a.png\", \"panels\": [[1, 2, 3]]}]}");
  bad.close();
  ProcessResult r = paxu({"--panels-score", bad.fileName(), HARD});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.contains("a panel is not [x, y, width, height]")) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());

  ProcessResult missing = paxu({"--panels-score", dir.filePath("none.json"), HARD});
  EXPECT_EQ(missing.code, 1);
  EXPECT_FALSE(missing.err.isEmpty());

  // A bad option value exits with 2, unlike the unusable truth files above, which exit with 1.
  ProcessResult detector = paxu({"--panels", HARD, "--detector", "clever"});
  EXPECT_EQ(detector.code, 2);
  EXPECT_TRUE(detector.err.contains("--detector takes exact or refined"));
}

TEST(PanelsScoreCommand, PanelsWithTheRefinedDetectorPrintsTheSameJson) {
  // Pages count from 0, so page 6 is the seventh image, 07-narrow.png.
  ProcessResult r =
      paxu({"--panels", HARD, "--page", "6", "--detector", "refined", "--direction", "rtl"});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  QJsonObject o = QJsonDocument::fromJson(r.out).object();
  QJsonArray arr = o["komaDataArr"].toArray();
  ASSERT_EQ(arr.size(), 6) << r.out.toStdString();  // the narrow-panels page
  EXPECT_EQ(o["komaSeqLength"].toInt(), 6);
  EXPECT_TRUE(o["contentBox"].isObject());
  // Two rows of three, each from the right.
  const auto at = [&](int i, const char* k) { return arr[i].toObject()[k].toDouble(); };
  // Panels 0 to 2 are the upper row and 3 to 5 the lower, so y must grow between 2 and 3, where x
  // starts again from the right.
  EXPECT_GT(at(0, "x"), at(1, "x"));
  EXPECT_GT(at(1, "x"), at(2, "x"));
  EXPECT_LT(at(2, "y"), at(3, "y"));
  EXPECT_GT(at(3, "x"), at(4, "x"));
}

}  // namespace
}  // namespace paxu
