#pragma once
// The document-storage service: documents and folder trees named by URI, picked by the
// reader, read asynchronously. Served here from the local file system; URIs are file URLs.
// One handle serves the whole process: each user sets the current URI before each query.
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteSource.h"
#include "platform/EventDispatcher.h"
#include "platform/FileDialog.h"

namespace paxu {

class DocumentEvent : public Event {
 public:
  DocumentEvent(std::string type, std::string uri) : Event(std::move(type)), uri(std::move(uri)) {}
  std::string uri;
  ByteSourcePtr bytes;  // BYTES_READ
  std::string message;  // IO_ERROR
};

class DocumentStorage : public EventDispatcher {
 public:
  // A document or tree was picked (uri).
  static constexpr const char* PICKED = "documentPicked";
  // All bytes of a document are there (bytes), or reading failed (message).
  static constexpr const char* BYTES_READ = "bytesRead";
  static constexpr const char* IO_ERROR = "ioError";

  DocumentStorage();
  ~DocumentStorage() override;

  void setUri(const std::string& uri) { _uri = uri; }
  const std::string& uri() const { return _uri; }

  bool isDirectory() const;
  bool exists() const;
  std::string mimeType() const;  // "" when unknown
  std::string displayName() const;
  std::string parentUri() const;
  // The URIs of the current directory's entries, as listed (no order promised).
  std::vector<std::string> children() const;

  // Reads the current document; BYTES_READ or IO_ERROR follows from the event loop.
  void readAllBytes();

  // Lets the reader pick a document of the given type ("*/*") or a directory tree; PICKED
  // follows when one was chosen, nothing when the picker was cancelled.
  void pickDocument(const std::string& mimeType = "*/*");
  void pickDirectory();

  // Gives up the grants; releasing twice does nothing.
  void release() { _released = true; }
  bool released() const { return _released; }

  static std::string uriFromPath(const std::string& path);
  // "" for a URI that names no local file.
  static std::string pathFromUri(const std::string& uri);

 private:
  void answerPick(const std::string& path);
  std::string _uri;
  bool _released = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
