#pragma once
#include <QRasterWindow>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace paxu {

class Stage;

// The desktop window that shows a stage and feeds it the reader's input.
class StageWindow : public QRasterWindow {
 public:
  explicit StageWindow(Stage& stage);
  // Runs when the reader closes the window; the window closes after it.
  std::function<void()> onClose;
  // Runs on the desktop's full-screen key (F11), which the stage does not see.
  std::function<void()> onFullScreenKey;
  // Runs with the native path of a file or folder dropped on the window.
  std::function<void(const std::string& path)> onDrop;

  // Stage pixels per window pixel: the stage is laid out and drawn in device pixels.
  double stageRatio() const;
  // The stage key code of a window key; 0 for a key the stage does not take.
  static std::uint32_t stageKey(int qtKey);
  // The last geometry of the window outside full screen (its place to remember).
  QRect normalGeometry() const;
  // How long the pointer rests on a control before its hint shows.
  static constexpr int TOOLTIP_MS = 600;
  // Runs fn once the next picture of the window has been drawn and sent to the screen, or
  // after AFTER_PAINT_MS if none is drawn by then: for work that must not delay the picture
  // (the title, which waits for the display server).
  void afterNextPaint(std::function<void()> fn);
  static constexpr int AFTER_PAINT_MS = 50;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;

 private:
  void showToolTip();
  void noteNormalGeometry();
  void runAfterPaint();

  Stage& _stage;
  int _wheelRemainder = 0;
  QTimer _toolTipTimer;
  QPointF _pointer;
  QRect _normalGeometry;
  bool _presentQueued = false;
  std::vector<std::function<void()>> _afterPaint;
  QTimer _afterPaintTimer;
};

}  // namespace paxu
