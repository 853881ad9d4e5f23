#pragma once
#include <QRasterWindow>
#include <functional>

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

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool event(QEvent*) override;

 private:
  Stage& _stage;
  int _wheelRemainder = 0;
  bool _presentQueued = false;
};

}  // namespace paxu
