#pragma once
// Process-wide handles. Never instantiated.
#include <memory>
#include <string>

namespace paxu {

class ANEAdmob;
class DisplayObject;
class DocumentStorage;

// What the layers below the shell may ask of the root node.
class AppRoot {
 public:
  virtual ~AppRoot() = default;
  virtual void Exit() = 0;
  virtual void Retry(DisplayObject* alertPanel) = 0;
  virtual void Trace(const std::string& text) = 0;
};

class App {
 public:
  App() = delete;
  static AppRoot* main;
  static std::shared_ptr<ANEAdmob> aneAdmob;
  static std::shared_ptr<DocumentStorage> doc;
};

}  // namespace paxu
