#pragma once
// The desktop's open-file and folder dialogs, non-blocking. Tests put a picker of their own in
// place of the dialog.
#include <cstddef>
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
  // A picker that is also told the folder the dialog would open in.
  using FolderPicker = std::function<void(Kind kind, const std::string& title,
                                          const std::string& folder, Answer answer)>;

  // Shows the dialog, opened in startFolder when it exists (else the home folder), and returns
  // at once; the answer comes from the event loop. The file dialog offers the "Comics" filter
  // (COMIC_FILTER) and "All files".
  static void browse(Kind kind, const std::string& title, Answer answer,
                     const std::string& startFolder = {});
  static constexpr const char* COMIC_FILTER =
      "Comics (*.cbz *.zip *.cbr *.rar *.cb7 *.7z *.cbt *.tar *.pdf *.jpg *.jpeg *.png *.gif *.webp "
      "*.avif *.jxl)";
  static constexpr const char* ALL_FILTER = "All files (*)";
  // The folder the dialog opens in: startFolder when it is a folder, else the home folder.
  static std::string folderToOpen(const std::string& startFolder);
  // Null restores the real dialog.
  static void setPicker(Picker picker);
  static void setPicker(FolderPicker picker);
  static void setPicker(std::nullptr_t) { setPicker(FolderPicker{}); }
  // Whether one of our dialogs is open (the reader's keys wait for it).
  static bool isOpen();
};

}  // namespace paxu
