#pragma once
#include <string>

namespace paxu {

// The diagnostics sink. Release builds accept every line and keep none of it.
class DebugInfoManager {
  class SingletonEnforcer {};

 public:
  explicit DebugInfoManager(SingletonEnforcer) {}
  static DebugInfoManager& getInstance() {
    static DebugInfoManager instance{SingletonEnforcer{}};
    return instance;
  }
  template <class T>
  void out(const std::string&, const T&) {}
  void outMsg(const std::string&) {}
  void outNewString(const std::string&) {}
  void clear() {}
};

}  // namespace paxu
