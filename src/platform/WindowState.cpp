/*
 * Stores the normal window geometry and the full-screen flag in an INI file and fits a stored
 * geometry onto a present screen. Loading and saving both resolve their path through file(), so an
 * override given to setFile() redirects both.
 */
#include "platform/WindowState.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>
#include <algorithm>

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
  // A file that does not exist still reports NoError, so the key check is what catches a first
  // run.
  if (s.status() != QSettings::NoError || !s.contains("window/geometry")) return std::nullopt;
  WindowState state;
  state.geometry = s.value("window/geometry").toRect();
  state.fullScreen = s.value("window/fullScreen", false).toBool();
  // A value that is no rectangle converts to a null one, which fails here, as does an empty size.
  if (!state.geometry.isValid()) return std::nullopt;
  return state;
}

bool WindowState::save() const {
  QDir().mkpath(QFileInfo(file()).absolutePath());
  QSettings s(file(), QSettings::IniFormat);
  s.setValue("window/geometry", geometry);
  s.setValue("window/fullScreen", fullScreen);
  // Writes now, so that the status below covers the write itself.
  s.sync();
  return s.status() == QSettings::NoError;
}

QRect WindowState::keptOn(const QRect& geometry, const QRect& available, const QSize& minimum) {
  // The minimum is applied last and wins over the screen: a minimum width of 800 stays 800 on a
  // screen 600 wide.
  const QSize size =
      geometry.size().boundedTo(available.size()).expandedTo(minimum);
  // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919, a window 800
  // wide saved at x 1500 moves to 1120. The inner max keeps clamp's bounds in order when the
  // window is wider than the screen.
  const int x = std::clamp(geometry.x(), available.left(),
                           std::max(available.left(), available.right() + 1 - size.width()));
  const int y = std::clamp(geometry.y(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - size.height()));
  return {QPoint(x, y), size};
}

void WindowState::applyTo(QWindow& window) const {
  for (QScreen* screen : QGuiApplication::screens()) {
    // The first screen touched wins, even if another holds more of the window.
    if (screen->availableGeometry().intersects(geometry)) {
      const QRect kept = keptOn(geometry, screen->availableGeometry(), window.minimumSize());
      window.resize(kept.size());
      window.setPosition(kept.topLeft());
      return;
    }
  }
  window.resize(geometry.size().expandedTo(window.minimumSize()));
}

}  // namespace paxu
