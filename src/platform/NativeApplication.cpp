/*
 * Holds the one application object, which turns activation changes into events and passes an exit
 * request to Qt's event loop.
 */
#include "platform/NativeApplication.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace paxu {

NativeApplication& NativeApplication::instance() {
  static NativeApplication app;
  return app;
}

void NativeApplication::exit(int code) {
  // Recorded first, so the request can be read even when no QCoreApplication exists.
  _exitRequested = true;
  _exitCode = code;
  if (auto* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void NativeApplication::activate() {
  // _active starts true, so activate() sends nothing until a deactivate().
  if (_active) return;
  _active = true;
  Event e(Event::ACTIVATE);
  dispatchEvent(e);
}

void NativeApplication::deactivate() {
  if (!_active) return;
  _active = false;
  Event e(Event::DEACTIVATE);
  dispatchEvent(e);
}

}  // namespace paxu
