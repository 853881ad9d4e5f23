#pragma once
// What the dispatcher asks of the library panel: show it, and act on one of its button labels.
#include <string>

namespace paxu {

class LibraryView {
 public:
  virtual ~LibraryView() = default;
  // Lists folder when one is given (a native path), else where the library stands.
  virtual void showLibrary(const std::string& folder) = 0;
  // The action of a button label: "UP", "LISTUP", "PREV", "NEXT", "LISTDOWN", "OPEN", "CANCEL".
  virtual void libraryAction(const std::string& label) = 0;
};

}  // namespace paxu
