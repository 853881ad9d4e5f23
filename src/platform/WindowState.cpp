/*
 * Holds the window's rectangle and full-screen flag, moves them to and from an INI file, and puts
 * the rectangle back on a window. Loading and saving both ask for the file's path on each call, so
 * a path set in between takes effect from the next one. Applying uses only the values already in
 * the object and never reads the file.
 */
#include "platform/WindowState.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>

namespace paxu {

namespace {

QString& fileOverride() {
  static QString path;
  return path;
}

}  // namespace

QString WindowState::file() {
  if (!fileOverride().isEmpty()) return fileOverride();
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/paxu/window.ini";
}

void WindowState::setFile(const QString& path) { fileOverride() = path; }

std::optional<WindowState> WindowState::load() {
  QSettings s(file(), QSettings::IniFormat);
  if (s.status() != QSettings::NoError || !s.contains("window/geometry")) return std::nullopt;
  WindowState state;
  state.geometry = s.value("window/geometry").toRect();
  state.fullScreen = s.value("window/fullScreen", false).toBool();
  // A stored value that is no rectangle converts to a null one, whose width and height of 0 fail
  // this check, so it counts as nothing saved.
  if (!state.geometry.isValid()) return std::nullopt;
  return state;
}

bool WindowState::save() const {
  QDir().mkpath(QFileInfo(file()).absolutePath());
  QSettings s(file(), QSettings::IniFormat);
  s.setValue("window/geometry", geometry);
  s.setValue("window/fullScreen", fullScreen);
  // Written values stay in memory until sync, so status() can tell of a failed write only after
  // it.
  s.sync();
  return s.status() == QSettings::NoError;
}

void WindowState::applyTo(QWindow& window) const {
  // The larger of each dimension wins: a saved 300 x 900 with a minimum of 400 x 400 becomes 400 x
  // 900.
  window.resize(geometry.size().expandedTo(window.minimumSize()));
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(geometry)) {
      window.setPosition(geometry.topLeft());
      return;
    }
  }
}

}  // namespace paxu
