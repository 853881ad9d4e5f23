#pragma once
// Access to the reader's storage as the system grants it. The desktop file system grants the
// reader's own files, so the status is "granted" unless it has been set otherwise (tests set a
// refusal to walk the path a mobile system takes).
#include <stdexcept>
#include <string>

#include "platform/Event.h"
#include "platform/EventDispatcher.h"

namespace paxu {

class PermissionEvent : public Event {
 public:
  static constexpr const char* PERMISSION_STATUS = "permissionStatus";
  explicit PermissionEvent(std::string status)
      : Event(PERMISSION_STATUS), status(std::move(status)) {}
  std::string status;
};

// A refused request: name and message as the system reports them.
class PermissionError : public std::runtime_error {
 public:
  PermissionError(std::string name, const std::string& message)
      : std::runtime_error(message), name(std::move(name)) {}
  std::string name;
};

// One request handle on a folder of the file system.
class StoragePermission : public EventDispatcher {
 public:
  static constexpr const char* GRANTED = "granted";
  static constexpr const char* DENIED = "denied";

  explicit StoragePermission(std::string path) : _path(std::move(path)) {}
  ~StoragePermission() override;

  // The status the system reports for the storage permission.
  static std::string permissionStatus();
  // The system's answer from now on, and an error that requests throw (empty name: none).
  static void setSystemStatus(const std::string& status);
  static void setRequestError(const std::string& name, const std::string& message);

  // The reader's home folder, where the request is made.
  static std::string userDirectory();

  const std::string& path() const { return _path; }
  // Asks the system; the answer arrives later as a PermissionEvent. Throws PermissionError
  // when the system refuses to ask.
  void requestPermission();

 private:
  std::string _path;
  std::uint64_t _pending = 0;
};

}  // namespace paxu
