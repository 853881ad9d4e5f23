#pragma once
// The reading screen as the program builds it: a stage, the root node and the main page with
// all its panels, laid out by a first resize. Real singletons, real clock and event loop.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "panel/SpeedControlPanel.h"
#include "platform/Screen.h"
#include "platform/Stage.h"
#include "platform/TreeDump.h"

namespace paxu::testing {

// Which dot faces show, in the panel's order: "o" unlit, "*" lit, "+" lit while stopped.
inline std::string dots(const SpeedControlPanel& speed) {
  std::string s;
  for (const auto& b : speed.buttons()) {
    if (b->icon1()->visible())
      s += "o";
    else if (b->icon3() && b->icon3()->visible())
      s += "+";
    else if (b->icon2()->visible())
      s += "*";
  }
  return s;
}

// Runs the event loop until done() holds or the time is up; tells which.
inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// A folder of n small numbered pages, each a different grey.
class PageFolder {
 public:
  explicit PageFolder(int n) {
    for (int i = 0; i < n; ++i) {
      QImage img(60, 90, QImage::Format_RGB32);
      img.fill(QColor(40 + i * 8, 40 + i * 8, 40 + i * 8));
      img.save(_dir.filePath(QString("%1.png").arg(i + 1, 3, 10, QChar('0'))));
    }
  }
  std::string path() const { return _dir.path().toStdString(); }

 private:
  QTemporaryDir _dir;
};

class ReadingScreen {
 public:
  ReadingScreen(int w, int h, double dpi, const std::string& lang = "en-US") {
    Screen::setDpi(dpi);
    Screen::setFullScreenSize(w, h);
    Screen::setPreferredLanguage(lang);
    stage = std::make_unique<Stage>(w, h);
    root = std::make_shared<Main>();
    stage->addChild(root);
    Event resize(Event::RESIZE);
    stage->dispatchEvent(resize);
  }
  ~ReadingScreen() { stage->removeChildren(); }

  // Opens a file or folder and waits until its first page is shown.
  bool open(const std::string& path) {
    bool loaded = false;
    auto& fm = FileManager::getInstance();
    auto id = fm.addEventListener(FileManager::PAGE_LOADED, [&](Event&) { loaded = true; });
    auto id2 = fm.addEventListener(FileManager::FILE_LOADED, [&](Event&) {
      if (!Settings::JpegsMode) loaded = true;
    });
    fm.loadSelectedFile(path);
    bool ok = waitUntil([&] { return loaded; });
    fm.removeEventListener(FileManager::PAGE_LOADED, id);
    fm.removeEventListener(FileManager::FILE_LOADED, id2);
    return ok;
  }

  void tap(double x, double y) {
    stage->pointerDown(x, y);
    stage->pointerUp(x, y);
  }

  // The display tree as --dump-tree prints it.
  QJsonObject tree() const {
    return QJsonDocument::fromJson(QByteArray::fromStdString(dumpTree(*stage))).object();
  }

  std::unique_ptr<Stage> stage;
  std::shared_ptr<Main> root;
};

// Every node of the dump under `from` whose type is `type`, in display order.
inline std::vector<QJsonObject> nodesOf(const QJsonObject& from, const std::string& type) {
  std::vector<QJsonObject> out;
  std::function<void(const QJsonObject&)> walk = [&](const QJsonObject& n) {
    if (n["type"].toString().toStdString() == type) out.push_back(n);
    for (const auto& c : n["children"].toArray()) walk(c.toObject());
  };
  walk(from);
  return out;
}

inline QJsonObject firstOf(const QJsonObject& from, const std::string& type) {
  auto all = nodesOf(from, type);
  return all.empty() ? QJsonObject() : all.front();
}

}  // namespace paxu::testing
