#pragma once
// The children of a folder by native path, for a file browser: hidden entries dropped, folders
// first, each group in case-insensitive name order. Paths stay the file system's own bytes, so
// a name that is not valid UTF-8 still opens; the display name is always readable UTF-8.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace paxu {

struct FolderEntry {
  std::string path;  // native path, the file system's bytes
  std::string name;  // the last component, decoded for display
  bool isFolder = false;
};

class FolderListing {
 public:
  FolderListing() = delete;

  // The listing of folder; nullopt (and a reason in error) when it cannot be read.
  static std::optional<std::vector<FolderEntry>> list(const std::string& folder,
                                                      std::string* error = nullptr);
  // The same on a worker thread; done runs on the event thread.
  using Done = std::function<void(std::optional<std::vector<FolderEntry>> entries)>;
  static void listAsync(const std::string& folder, Done done);
  // Runs work on the listing worker, then done on the event thread.
  static void runOnWorker(std::function<void()> work, std::function<void()> done);

  // A file-system name as readable text: valid UTF-8 as it is, each stray byte as U+FFFD.
  static std::string displayName(const std::string& bytes);
  // The text after the last "/", or the whole text.
  static std::string lastComponent(const std::string& path);
  static bool isFolder(const std::string& path);
  static bool exists(const std::string& path);
  static std::string homeFolder();
};

}  // namespace paxu
