#pragma once
#include <sstream>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/DisplayObject.h"

namespace paxu {

// The diagnostics sink the reader's parts write to: a thin front of the platform's sink, which
// keeps nothing unless someone (the debug configuration's trace panel) subscribes.
class DebugInfoManager {
  class SingletonEnforcer {};

 public:
  explicit DebugInfoManager(SingletonEnforcer) {}
  static DebugInfoManager& getInstance() {
    static DebugInfoManager instance{SingletonEnforcer{}};
    return instance;
  }
  template <class T>
  void out(const std::string& label, const T& value) {
    if (!Diagnostics::listening()) return;
    std::ostringstream line;
    line << label << ": " << value;
    Diagnostics::trace(line.str());
  }
  void outMsg(const std::string& message) { Diagnostics::trace(message); }
  void outNewString(const std::string& text) { Diagnostics::trace(text); }
  void clear() { Diagnostics::clear(); }

  // Set by the debug configuration; nothing else reads them.
  bool isDebugMode = false;
  DisplayObject* traceFieldPanel = nullptr;
};

}  // namespace paxu
