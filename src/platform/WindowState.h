#pragma once
// The window's place between runs: its size and position in the window (not full-screen)
// state, and whether it was full screen. Kept in the platform's settings file, apart from the
// reader's history store.
#include <QRect>
#include <QString>
#include <optional>

class QWindow;

namespace paxu {

struct WindowState {
  QRect geometry;  // the normal window's frame-less geometry, in window pixels
  bool fullScreen = false;

  // The settings file: window.ini in the user's configuration folder for the program, or the
  // file set here (empty restores that).
  static QString file();
  static void setFile(const QString& path);

  // Nothing when no state was saved or it cannot be read.
  static std::optional<WindowState> load();
  // Writes at once; false when the file cannot be written.
  bool save() const;

  // Puts the window at the saved place: the size always, the position only where it lies on a
  // screen, moved and shrunk so that the whole window is on that screen. The full-screen state
  // is for the caller to apply.
  void applyTo(QWindow& window) const;

  // The geometry moved, and shrunk where it is larger, to lie wholly inside the screen's
  // available area, keeping at least the minimum size.
  static QRect keptOn(const QRect& geometry, const QRect& available, const QSize& minimum);
};

}  // namespace paxu
