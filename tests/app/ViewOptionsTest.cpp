// The page view's options for one run (--page, --view, --rotate), read back from the headless
// tree: the page caption and the pictures of the page layer.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "support/HeadlessRun.h"

namespace {

using paxu::headless::findNode;
using paxu::headless::PaxuRun;
using paxu::headless::runPaxu;

// The caption counts pages from 1 while --page counts from 0, so a run with --page 5 reads back as
// "6 / 13" here.
QString pageCaption(const QJsonObject& tree) {
  return findNode(tree, [](const QJsonObject& n) { return n["label"] == "PAGE"; })["text"]
      .toString();
}

TEST(ViewOptions, PageOpensTheComicThereAndIsRemembered) {
  // The three runs share this data folder on purpose: the last one can find the page left by the
  // second only because both use the same store.
  QTemporaryDir data;
  const QString sample = PAXU_SAMPLE_DIR "/sample.cbz";
  PaxuRun atFive = runPaxu(data.path(), {"--page", "5", sample});
  ASSERT_EQ(atFive.exitCode, 0) << atFive.errors.toStdString();
  EXPECT_EQ(pageCaption(atFive.tree), "6 / 13");
  // A page beyond the comic opens its last page.
  PaxuRun beyond = runPaxu(data.path(), {"--page", "99", sample});
  ASSERT_EQ(beyond.exitCode, 0) << beyond.errors.toStdString();
  EXPECT_EQ(pageCaption(beyond.tree), "13 / 13");
  // Without --page, the comic opens where the last run left it.
  PaxuRun again = runPaxu(data.path(), {sample});
  EXPECT_EQ(pageCaption(again.tree), "13 / 13");
}

// Layer 0, the page layer: the second child of the page view (after the mascot).
QJsonObject pageLayer(const QJsonObject& tree) {
  // The view is found by its type, but its layer by position, so a child added before the layer
  // breaks this lookup. A missing child yields an empty object, whose width and height read as 0
  // and fail the size checks.
  const QJsonObject view =
      findNode(tree, [](const QJsonObject& n) { return n["type"] == "PageViewPanel"; });
  return view["children"].toArray().at(1).toObject();
}

// The indicator is recognised by its text. The pattern is anchored at both ends, so it takes
// "spread", "90°" or "spread 270°" but not the page caption "2 / 13". It cannot match an empty
// text, so a result of "" means that no indicator was found.
QString modeIndicator(const QJsonObject& tree) {
  const QJsonObject caption = findNode(tree, [](const QJsonObject& n) {
    return n["type"] == "TextField" &&
           n["text"].toString().contains(QRegularExpression("^(spread|spread \\d+°|\\d+°)$"));
  });
  return caption["text"].toString();
}

TEST(ViewOptions, ViewAndRotateHoldForOneRunOnly) {
  // The cases run one after another on the same data folder, so a view or rotation that outlived
  // its run would show up in the next one: after the spread cases, --rotate 90 alone must give
  // "90°" and a single page.
  QTemporaryDir data;
  const QString sample = PAXU_SAMPLE_DIR "/sample.cbz";
  // The sample's pages are 530 x 752 fitted into the 992 x 752 page view of this window.
  const struct {
    QStringList args;
    // In a spread the first page stands alone and the later ones go in pairs, so --page 1 and
    // --page 2 both give pages 2 and 3, while --page 0 gives "1 / 13".
    const char* caption;
    const char* indicator;
    // The picture is fitted whole, so the tighter side decides. Two pages side by side are about
    // 1060 wide and shrink to 992, leaving a height near 702. A page turned by 90° lies 752 wide
    // and 530 high and grows by 992/752, to a height near 700. A turned pair is about 1504 wide,
    // which brings its height down to 350.
    int width, height;
  } cases[] = {
      {{"--page", "1"}, "2 / 13", "", 530, 752},
      {{"--page", "1", "--view", "spread"}, "2\u20133 / 13", "spread", 992, 702},
      {{"--page", "2", "--view", "spread"}, "2\u20133 / 13", "spread", 992, 702},
      {{"--page", "0", "--view", "spread"}, "1 / 13", "spread", 530, 752},
      {{"--page", "1", "--rotate", "90"}, "2 / 13", "90°", 992, 700},
      {{"--page", "1", "--rotate", "180"}, "2 / 13", "180°", 530, 752},
      {{"--page", "1", "--view", "spread", "--rotate", "270"},
       "2\u20133 / 13",
       "spread 270°",
       992,
       350},
      {{"--page", "1", "--view", "single"}, "2 / 13", "", 530, 752},
  };
  for (const auto& c : cases) {
    const QString what = c.args.join(' ');
    // The case is const, so the sample is appended to a copy of its arguments.
    PaxuRun r = runPaxu(data.path(), QStringList(c.args) << sample);
    ASSERT_EQ(r.exitCode, 0) << what.toStdString() << r.errors.toStdString();
    EXPECT_EQ(pageCaption(r.tree), QString::fromUtf8(c.caption)) << what.toStdString();
    EXPECT_EQ(modeIndicator(r.tree), QString::fromUtf8(c.indicator)) << what.toStdString();
    const QJsonObject layer = pageLayer(r.tree);
    EXPECT_EQ(layer["width"].toInt(), c.width) << what.toStdString();
    EXPECT_EQ(layer["height"].toInt(), c.height) << what.toStdString();
  }
}

// What is checked here is the standard output, one line for the starting page and one for each of
// the three turns. The first turn leaves the lone first page and moves on by one; the later ones
// move by two, hence 0, 1, 3, 5.
TEST(ViewOptions, TurnPagesTurnByTheSpread) {
  QTemporaryDir data;
  QProcess paxu;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PAXU_DATA_DIR", data.path());
  paxu.setProcessEnvironment(env);
  paxu.start(PAXU_BINARY, {"--turn-pages", "3", "--view", "spread", "--size", "1280x860", "--dpi",
                           "96", PAXU_SAMPLE_DIR "/sample.cbz"});
  // This is false both when the program cannot start and when it runs past 60 s; the exit code
  // means something only after it has finished.
  ASSERT_TRUE(paxu.waitForFinished(60000));
  ASSERT_EQ(paxu.exitCode(), 0) << paxu.readAllStandardError().toStdString();
  EXPECT_EQ(QString::fromLocal8Bit(paxu.readAllStandardOutput()),
            "page 0\npage 1\npage 3\npage 5\n");
}

// --view continuous shows the comic as a strip at the view's width (the sample's portrait pages
// are narrower than the view when fitted whole), for this run only.
TEST(ViewOptions, ContinuousShowsTheStripAtTheViewsWidth) {
  QTemporaryDir data;
  const QString sample = PAXU_SAMPLE_DIR "/sample.cbz";
  auto widestShownPicture = [](const QJsonObject& tree) {
    double widest = 0;
    // The lambda calls itself for the children, so it needs a named std::function that it can
    // capture by reference. Only a bitmap's own visible flag is asked: the children of a hidden
    // node are walked too.
    std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& n) {
      if (n["type"] == "Bitmap" && n["visible"].toBool() && n["name"] != "zubbo")
        widest = std::max(widest, n["width"].toDouble());
      for (const auto& c : n["children"].toArray()) walk(c.toObject());
    };
    walk(tree);
    return widest;
  };
  PaxuRun strip = runPaxu(data.path(), {"--view", "continuous", sample});
  ASSERT_EQ(strip.exitCode, 0) << strip.errors.toStdString();
  EXPECT_EQ(pageCaption(strip.tree), "1 / 13");
  PaxuRun single = runPaxu(data.path(), {sample});
  // A page fitted whole is about 530 wide in a view of about 992, so the strip should be nearly
  // 1.9 times as wide; 1.5 leaves room for margins. The single run comes second on the same data
  // folder, so it also shows that the strip view was not kept.
  EXPECT_GT(widestShownPicture(strip.tree), 1.5 * widestShownPicture(single.tree));
}

TEST(ViewOptions, BadValuesAreRefused) {
  QTemporaryDir data;
  const QString sample = PAXU_SAMPLE_DIR "/sample.cbz";
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{"--page", "-1", sample}, "--page takes a page number from 0"},
      {{"--page", "two", sample}, "--page takes a page number from 0"},
      {{"--view", "double", sample}, "--view takes single, spread or continuous"},
      {{"--rotate", "45", sample}, "--rotate takes 0, 90, 180 or 270"},
      {{"--rotate", "360", sample}, "--rotate takes 0, 90, 180 or 270"},
  };
  // Exit code 2 stands for a refused argument. The message is matched in part, so other text
  // around it does no harm. Even 360, a full turn, is refused rather than taken as 0.
  for (const auto& c : cases) {
    PaxuRun r = runPaxu(data.path(), c.args);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_TRUE(r.errors.contains(c.says)) << r.errors.toStdString();
  }
}

}  // namespace
