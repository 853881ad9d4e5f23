/*
 * Joins a Qt raster window to the stage: the hooks set in the constructor turn the stage's redraw
 * requests into window updates, and the event handlers turn Qt input into stage calls. Qt measures
 * the window in device-independent units and the stage in device pixels, so positions are
 * multiplied by stageRatio() on the way in and divided by it on the way out. A paint request
 * passes through event(), which lets the base class paint and then runs the callbacks waiting for
 * a paint.
 */
#include "platform/StageWindow.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>
#include <optional>

#include "platform/Event.h"
#include "platform/NativeApplication.h"
#include "platform/Renderer.h"
#include "platform/Stage.h"

namespace paxu {

namespace {

// The first local file or folder among the dropped URLs.
QString droppedPath(const QMimeData* mime) {
  // An empty result means there is nothing to accept, and event() then leaves the drag to the base
  // class.
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) return url.toLocalFile();
  return {};
}

}  // namespace

// The stage is held by reference and its hooks capture this window, so neither may be used through
// the other once that one is destroyed.
StageWindow::StageWindow(Stage& stage) : _stage(stage) {
  _toolTipTimer.setSingleShot(true);
  _toolTipTimer.setInterval(TOOLTIP_MS);
  QObject::connect(&_toolTipTimer, &QTimer::timeout, [this] { showToolTip(); });
  _afterPaintTimer.setSingleShot(true);
  _afterPaintTimer.setInterval(AFTER_PAINT_MS);
  QObject::connect(&_afterPaintTimer, &QTimer::timeout, [this] { runAfterPaint(); });
  _stage.onRenderRequest = [this] { update(); };
  _stage.onRenderAreaRequest = [this](const Rectangle& area) {
    const double r = stageRatio();
    // toAlignedRect rounds outwards, so a pixel partly covered is repainted too: at ratio 2, x 5
    // and width 5 become 2.5 to 5, repainted as 2 to 5. The intersection drops what lies outside
    // the window.
    update(QRectF(area.x / r, area.y / r, area.width / r, area.height / r).toAlignedRect() &
           QRect(0, 0, width(), height()));
  };
  _stage.onPresentRequest = [this] {
    if (_presentQueued) return;
    // Several requests during one event share a single queued paint. The flag is cleared before
    // painting, so a request made while painting queues another.
    _presentQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          _presentQueued = false;
          // Leaving before redrawChanges() keeps the changes marked invalid, so they are not lost
          // while the window is hidden.
          if (!isExposed()) return;
          // The same path the platform's update request takes, without its wait; only the
          // areas the changes can show in.
          _stage.redrawChanges();
          QEvent request(QEvent::UpdateRequest);
          QCoreApplication::sendEvent(this, &request);
        },
        Qt::QueuedConnection);
  };
  _stage.onFramePresent = [this] {
    if (!isExposed()) return;
    // The tick has already passed its changes to update(), so the event can be sent without
    // another redrawChanges().
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &request);
  };
  _stage.onDisplayStateChange = [this](const std::string& s) {
    if (s == "normal") {
      showNormal();
    } else {
      // The stage has already changed its display state here, so the move and resize handlers no
      // longer record the geometry; this is the last chance to do so.
      noteNormalGeometry();
      showFullScreen();
    }
  };
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive)
      NativeApplication::instance().activate();
    else if (s == Qt::ApplicationInactive || s == Qt::ApplicationSuspended)
      NativeApplication::instance().deactivate();
  });
}

void StageWindow::afterNextPaint(std::function<void()> fn) {
  _afterPaint.push_back(std::move(fn));
  // The timer runs the callbacks even if no paint comes. It is not restarted by later additions,
  // which would put off the earlier ones.
  if (!_afterPaintTimer.isActive()) _afterPaintTimer.start();
}

void StageWindow::runAfterPaint() {
  _afterPaintTimer.stop();
  // The list is taken out first, so a callback may call afterNextPaint() without disturbing this
  // loop; its addition waits for the next run.
  auto due = std::move(_afterPaint);
  _afterPaint.clear();
  for (auto& fn : due) fn();
}

double StageWindow::stageRatio() const { return devicePixelRatio(); }

void StageWindow::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // What was drawn is now on screen; the next frame draws only if something changes again.
  // A part of the window drawn leaves changes elsewhere for the next frame.
  if (Renderer::paintWindow(p, _stage, e->region(), size(), stageRatio()))
    DisplayObject::consumeInvalid();
}

QRect StageWindow::normalGeometry() const {
  return _normalGeometry.isValid() ? _normalGeometry : geometry();
}

void StageWindow::noteNormalGeometry() {
  // A maximized, minimized or full-screen rectangle must not replace the one to return to.
  if (windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized)) return;
  _normalGeometry = geometry();
}

void StageWindow::moveEvent(QMoveEvent*) {
  if (_stage.displayState() == "normal") noteNormalGeometry();
}

void StageWindow::resizeEvent(QResizeEvent*) {
  if (_stage.displayState() == "normal") noteNormalGeometry();
  const double r = stageRatio();
  _stage.setSize(int(std::lround(width() * r)), int(std::lround(height() * r)));
}

void StageWindow::mousePressEvent(QMouseEvent* e) {
  _stage.setCtrlHeld(e->modifiers() & Qt::ControlModifier);
  // The mouse's back and forward buttons turn pages, as the keys they stand for.
  if (e->button() == Qt::BackButton || e->button() == Qt::ForwardButton) {
    _stage.keyDown(
        e->button() == Qt::BackButton ? Keyboard::BROWSER_BACK : Keyboard::BROWSER_FORWARD, false);
    return;
  }
  if (e->button() == Qt::RightButton) {
    const double r = stageRatio();
    _stage.rightClick(e->position().x() * r, e->position().y() * r);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  QToolTip::hideText();
  _toolTipTimer.stop();
  const double r = stageRatio();
  _stage.pointerDown(e->position().x() * r, e->position().y() * r);
}

// Qt reports the second press of a double click here; the stage recognises double clicks itself.
void StageWindow::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void StageWindow::mouseMoveEvent(QMouseEvent* e) {
  _stage.setCtrlHeld(e->modifiers() & Qt::ControlModifier);
  const double r = stageRatio();
  // Kept in stage pixels because the tooltip timer fires later, with no event to take a position
  // from.
  _pointer = e->position() * r;
  _stage.pointerMove(_pointer.x(), _pointer.y());
  if (e->buttons() != Qt::NoButton) return;
  // A hint already up follows the pointer from control to control; otherwise it waits.
  if (QToolTip::isVisible())
    showToolTip();
  else
    _toolTipTimer.start();
}

void StageWindow::showToolTip() {
  const std::string tip = _stage.toolTipAt(_pointer.x(), _pointer.y());
  if (tip.empty()) {
    QToolTip::hideText();
    return;
  }
  const double r = stageRatio();
  QToolTip::showText(mapToGlobal((_pointer / r).toPoint()), QString::fromStdString(tip));
}

void StageWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _stage.setCtrlHeld(e->modifiers() & Qt::ControlModifier);
  const double r = stageRatio();
  _stage.pointerUp(e->position().x() * r, e->position().y() * r);
}

void StageWindow::wheelEvent(QWheelEvent* e) {
  // One notch (120) is one step; touchpads send smaller parts that add up.
  _wheelRemainder += e->angleDelta().y();
  // Division truncates towards zero, so both directions behave alike: three deltas of 50 give one
  // step and leave 30, three of -50 give minus one and leave -30.
  int steps = _wheelRemainder / 120;
  if (steps == 0) return;
  _wheelRemainder -= steps * 120;
  const double r = stageRatio();
  _stage.setCtrlHeld(e->modifiers() & Qt::ControlModifier);
  _stage.wheel(e->position().x() * r, e->position().y() * r, steps * 3);
}

std::uint32_t StageWindow::stageKey(int key) {
  switch (key) {
    case Qt::Key_Back:
      return Keyboard::BACK;
    case Qt::Key_Left:
      return Keyboard::LEFT;
    case Qt::Key_Right:
      return Keyboard::RIGHT;
    case Qt::Key_Up:
      return Keyboard::UP;
    case Qt::Key_Down:
      return Keyboard::DOWN;
    case Qt::Key_PageUp:
      return Keyboard::PAGE_UP;
    case Qt::Key_PageDown:
      return Keyboard::PAGE_DOWN;
    case Qt::Key_Home:
      return Keyboard::HOME;
    case Qt::Key_End:
      return Keyboard::END;
    case Qt::Key_Escape:
      return Keyboard::ESCAPE;
    case Qt::Key_Backspace:
      return Keyboard::BACKSPACE;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Keyboard::ENTER;
    case Qt::Key_Tab:
      return Keyboard::TAB;
    case Qt::Key_Backtab:
      return Keyboard::BACKTAB;
    default:
      // Letters, digits and the space bar keep their character codes.
      return key > 0 && key < 0x01000000 ? std::uint32_t(key) : 0;
  }
}

void StageWindow::keyPressEvent(QKeyEvent* e) {
  // A held F11 switches once: its repeats fall through to stageKey(), which gives 0, and are
  // dropped.
  if (e->key() == Qt::Key_F11 && !e->isAutoRepeat()) {
    if (onFullScreenKey) onFullScreenKey();
    return;
  }
  const std::uint32_t code = stageKey(e->key());
  if (code) _stage.keyDown(code, e->modifiers() & Qt::ControlModifier);
}

bool StageWindow::event(QEvent* e) {
  if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types.
    auto* d = static_cast<QDragMoveEvent*>(e);
    if (!droppedPath(d->mimeData()).isEmpty()) {
      d->acceptProposedAction();
      return true;
    }
  }
  if (e->type() == QEvent::Drop) {
    auto* d = static_cast<QDropEvent*>(e);
    const QString path = droppedPath(d->mimeData());
    if (!path.isEmpty()) {
      d->acceptProposedAction();
      if (onDrop) onDrop(QFileInfo(path).absoluteFilePath().toStdString());
      return true;
    }
  }
  if (e->type() == QEvent::Leave) {
    _toolTipTimer.stop();
    _stage.pointerLeave();
  }
  if (e->type() == QEvent::Close) {
    if (onClose) onClose();
  }
  if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Expose) {
    // The picture is drawn and flushed inside the platform's handling of these.
    const bool handled = QRasterWindow::event(e);
    // Running these after the base class has returned means the picture they waited for has been
    // flushed.
    if (!_afterPaint.empty()) runAfterPaint();
    return handled;
  }
  return QRasterWindow::event(e);
}

}  // namespace paxu
