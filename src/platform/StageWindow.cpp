#include "platform/StageWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "platform/Event.h"
#include "platform/NativeApplication.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

namespace paxu {

StageWindow::StageWindow(Stage& stage) : _stage(stage) {
  _stage.onRenderRequest = [this] { update(); };
  _stage.onPresentRequest = [this] {
    if (_presentQueued) return;
    _presentQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          _presentQueued = false;
          if (!isExposed()) return;
          // The same path the platform's update request takes, without its wait.
          update();
          QEvent request(QEvent::UpdateRequest);
          QCoreApplication::sendEvent(this, &request);
        },
        Qt::QueuedConnection);
  };
  _stage.onDisplayStateChange = [this](const std::string& s) {
    if (s == "normal")
      showNormal();
    else
      showFullScreen();
  };
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive)
      NativeApplication::instance().activate();
    else if (s == Qt::ApplicationInactive || s == Qt::ApplicationSuspended)
      NativeApplication::instance().deactivate();
  });
}

void StageWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), height()), Qt::black);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  Renderer::render(p, _stage);
  // What was drawn is now on screen; the next frame draws only if something changes again.
  DisplayObject::consumeInvalid();
}

void StageWindow::resizeEvent(QResizeEvent*) { _stage.setSize(width(), height()); }

void StageWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::BackButton) {
    _stage.keyDown(Keyboard::BACK, false);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  _stage.pointerDown(e->position().x(), e->position().y());
}

// Qt reports the second press of a double click here; the stage recognises double clicks itself.
void StageWindow::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void StageWindow::mouseMoveEvent(QMouseEvent* e) {
  _stage.pointerMove(e->position().x(), e->position().y());
}

void StageWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _stage.pointerUp(e->position().x(), e->position().y());
}

void StageWindow::wheelEvent(QWheelEvent* e) {
  // One notch (120) is one step; touchpads send smaller parts that add up.
  _wheelRemainder += e->angleDelta().y();
  int steps = _wheelRemainder / 120;
  if (steps == 0) return;
  _wheelRemainder -= steps * 120;
  _stage.wheel(e->position().x(), e->position().y(), steps * 3);
}

void StageWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F11 && !e->isAutoRepeat()) {
    if (onFullScreenKey) onFullScreenKey();
    return;
  }
  std::uint32_t code = 0;
  switch (e->key()) {
    case Qt::Key_Back:
      code = Keyboard::BACK;
      break;
    default:
      if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        code = std::uint32_t(e->key());
      else if (e->key() < 0x01000000)
        code = std::uint32_t(e->key());
      break;
  }
  if (code) _stage.keyDown(code, e->modifiers() & Qt::ControlModifier);
}

bool StageWindow::event(QEvent* e) {
  if (e->type() == QEvent::Leave) _stage.pointerLeave();
  if (e->type() == QEvent::Close) {
    if (onClose) onClose();
  }
  return QRasterWindow::event(e);
}

}  // namespace paxu
