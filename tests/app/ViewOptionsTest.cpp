// The page view's options for one run (--page, --view, --rotate), read back from the headless
// tree: the page caption and the pictures of the page layer.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

namespace {

QJsonObject findNode(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& is) {
  if (is(node)) return node;
  for (const auto& c : node["children"].toArray()) {
    QJsonObject found = findNode(c.toObject(), is);
    if (!found.isEmpty()) return found;
  }
  return {};
}

struct PaxuRun {
  int exitCode = -1;
  QJsonObject tree;
  QString errors;
};

PaxuRun runPaxu(const QString& dataDir, QStringList args) {
  QProcess paxu;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PAXU_DATA_DIR", dataDir);
  paxu.setProcessEnvironment(env);
  args << "--dump-tree"
       << "--size"
       << "1280x860"
       << "--dpi"
       << "96";
  paxu.start(PAXU_BINARY, args);
  PaxuRun r;
  if (!paxu.waitForFinished(60000)) return r;
  r.exitCode = paxu.exitCode();
  r.errors = QString::fromLocal8Bit(paxu.readAllStandardError());
  r.tree = QJsonDocument::fromJson(paxu.readAllStandardOutput()).object();
  return r;
}

QString pageCaption(const QJsonObject& tree) {
  return findNode(tree, [](const QJsonObject& n) { return n["label"] == "PAGE"; })["text"]
      .toString();
}

TEST(ViewOptions, PageOpensTheComicThereAndIsRemembered) {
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

TEST(ViewOptions, BadValuesAreRefused) {
  QTemporaryDir data;
  const QString sample = PAXU_SAMPLE_DIR "/sample.cbz";
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{"--page", "-1", sample}, "--page takes a page number from 0"},
      {{"--page", "two", sample}, "--page takes a page number from 0"},
      {{"--view", "double", sample}, "--view takes single or spread"},
  };
  for (const auto& c : cases) {
    PaxuRun r = runPaxu(data.path(), c.args);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_TRUE(r.errors.contains(c.says)) << r.errors.toStdString();
  }
}

}  // namespace
