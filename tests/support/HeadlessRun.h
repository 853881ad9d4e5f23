#pragma once
// The reader run headless for one look: `paxu ARGS --dump-tree` at a fixed size and density,
// on its own data folder, and the display tree it printed.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <functional>

namespace paxu::headless {

// The first node, depth first, that `is` picks; empty when none.
inline QJsonObject findNode(const QJsonObject& node,
                            const std::function<bool(const QJsonObject&)>& is) {
  if (is(node)) return node;
  for (const auto& c : node["children"].toArray()) {
    QJsonObject found = findNode(c.toObject(), is);
    if (!found.isEmpty()) return found;
  }
  return {};
}

struct PaxuRun {
  int exitCode = -1;  // -1: it did not finish in time
  QJsonObject tree;
  QString errors;
};

inline PaxuRun runPaxu(const QString& dataDir, QStringList args) {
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

}  // namespace paxu::headless
