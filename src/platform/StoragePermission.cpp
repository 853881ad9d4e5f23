/*
 * Answers storage permission requests from a process-wide status and an optional error, both of
 * which can be set. A request either throws at once or schedules a PermissionEvent on the Clock,
 * which reaches the listeners later.
 */
#include "platform/StoragePermission.h"

#include <QDir>

#include "platform/Clock.h"

namespace paxu {

namespace {
std::string g_status = StoragePermission::GRANTED;
std::string g_errorName, g_errorMessage;
}  // namespace

StoragePermission::~StoragePermission() {
  // The scheduled task captures this, so it must not outlive the object.
  if (_pending) Clock::instance().cancel(_pending);
}

std::string StoragePermission::userDirectory() { return QDir::homePath().toStdString(); }

std::string StoragePermission::permissionStatus() { return g_status; }

void StoragePermission::setSystemStatus(const std::string& status) { g_status = status; }

void StoragePermission::setRequestError(const std::string& name, const std::string& message) {
  g_errorName = name;
  g_errorMessage = message;
}

void StoragePermission::requestPermission() {
  if (!g_errorName.empty()) throw PermissionError(g_errorName, g_errorMessage);
  // A repeated request replaces the waiting one, so listeners get one answer.
  if (_pending) Clock::instance().cancel(_pending);
  // The system answers from its own dialog, never inside the request.
  _pending = Clock::instance().scheduleIn(0, [this] {
    // Cleared before dispatching, so a listener can request again without cancelling the task that
    // is running. The status is read here, at delivery, and not when the request was made.
    _pending = 0;
    PermissionEvent e(g_status);
    dispatchEvent(e);
  });
}

}  // namespace paxu
