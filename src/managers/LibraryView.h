#pragma once
// What the dispatcher asks of the library browsers: the local one shows a folder, and the one in
// front acts on a button label.
#include <string>

namespace paxu {

// A browser of either library, shown: it acts on one of its button labels, "UP", "LISTUP",
// "PREV", "NEXT", "LISTDOWN", "OPEN", "CANCEL", which is also how its keys reach it.
class BrowserView {
 public:
  virtual ~BrowserView() = default;
  virtual void libraryAction(const std::string& label) = 0;
};

class LibraryView : public BrowserView {
 public:
  // Lists folder when one is given (a native path), else where the library stands.
  virtual void showLibrary(const std::string& folder) = 0;
};

}  // namespace paxu
