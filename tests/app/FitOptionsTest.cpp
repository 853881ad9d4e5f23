// The fit, zoom and crop options for one run (--fit, --zoom, --crop-margins), read back from
// the headless tree: which layer shows the page and what the page caption's corner says; the
// stored choice is not changed by them.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "support/HeadlessRun.h"

namespace {

using paxu::headless::findNode;
using paxu::headless::PaxuRun;

// On the sample comic.
PaxuRun runPaxu(const QString& dataDir, QStringList args) {
  return paxu::headless::runPaxu(dataDir, args << PAXU_SAMPLE_DIR "/sample.cbz");
}

// The page view's children: the mascot, then layers 0 to 3.
QJsonObject layer(const QJsonObject& tree, int i) {
  const QJsonObject view =
      findNode(tree, [](const QJsonObject& n) { return n["type"] == "PageViewPanel"; });
  return view["children"].toArray().at(1 + i).toObject();
}

bool indicatorSays(const QJsonObject& tree, const QString& text) {
  return !findNode(tree, [&](const QJsonObject& n) {
            return n["type"] == "TextField" && n["text"] == text;
          }).isEmpty();
}

TEST(FitOptions, OneRunShowsThePageSoAndTheStoredChoiceStays) {
  QTemporaryDir data;
  struct Case {
    QStringList args;
    const char* indicator;
  };
  for (const Case& c : {Case{{"--fit", "width"}, "width"}, Case{{"--fit", "original"}, "1:1"},
                        Case{{"--zoom", "200"}, "200%"}}) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const PaxuRun r = runPaxu(data.path(), c.args);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // The window over the page shows, layer 0 (the whole-page fit) is put away.
    EXPECT_TRUE(layer(r.tree, 3)["visible"].toBool());
    EXPECT_FALSE(layer(r.tree, 0)["visible"].toBool());
    EXPECT_TRUE(indicatorSays(r.tree, c.indicator));
  }
  // The next plain run shows the page whole again: nothing was stored.
  const PaxuRun plain = runPaxu(data.path(), {});
  ASSERT_EQ(plain.exitCode, 0) << plain.errors.toStdString();
  EXPECT_TRUE(layer(plain.tree, 0)["visible"].toBool());
  EXPECT_FALSE(layer(plain.tree, 3)["visible"].toBool());
  EXPECT_FALSE(indicatorSays(plain.tree, "width"));
}

TEST(FitOptions, BadValuesAreRefused) {
  QTemporaryDir data;
  for (const QStringList& args :
       {QStringList{"--fit", "wide"}, QStringList{"--zoom", "0"}, QStringList{"--zoom", "lots"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const PaxuRun r = runPaxu(data.path(), args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.errors.contains(args.front())) << r.errors.toStdString();
  }
}

}  // namespace
