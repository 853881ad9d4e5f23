#pragma once
// The desktop's open-file and folder dialogs, non-blocking. Tests put a picker of their own in
// place of the dialog.
#include <functional>
#include <string>

namespace paxu {

class FileDialog {
 public:
  FileDialog() = delete;
  enum class Kind { OpenFile, Directory };
  // Called with the chosen native path; not called when the dialog is cancelled.
  using Answer = std::function<void(const std::string& path)>;
  using Picker = std::function<void(Kind kind, const std::string& title, Answer answer)>;

  // Shows the dialog and returns at once; the answer comes from the event loop.
  static void browse(Kind kind, const std::string& title, Answer answer);
  // Null restores the real dialog.
  static void setPicker(Picker picker);
};

}  // namespace paxu
