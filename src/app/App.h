#pragma once
// Process-wide handles. Never instantiated.
#include <memory>

namespace paxu {

class Main;
class ANEAdmob;
class DocumentStorage;

class App {
 public:
  App() = delete;
  static Main* main;
  static std::shared_ptr<ANEAdmob> aneAdmob;
  static std::shared_ptr<DocumentStorage> doc;
};

}  // namespace paxu
