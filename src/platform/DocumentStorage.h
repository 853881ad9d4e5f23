#pragma once
// The document-storage service: documents and folder trees named by URI, read asynchronously.
// Served here from the local file system.
#include "platform/EventDispatcher.h"

namespace paxu {

class DocumentStorage : public EventDispatcher {
 public:
  // Releases the grant; releasing twice does nothing.
  void release() { _released = true; }
  bool released() const { return _released; }

 private:
  bool _released = false;
};

}  // namespace paxu
