#pragma once
// The system's pickers for a file or a folder: the desktop's dialogs, opening in the folder of
// the comic being read, else of the last one in the history; on the document-storage branch
// the storage service's picker. What is picked goes to the open given; a cancelled picker
// opens nothing.
#include <functional>
#include <string>

#include "platform/EventDispatcher.h"

namespace paxu {

class ReadingHistory;

class FilePickers {
 public:
  using Open = std::function<void(const std::string& path)>;
  FilePickers(ReadingHistory& history, Open open);
  ~FilePickers();

  void pickFile();
  void pickFolder();
  // Where the dialogs open: the folder holding `currentPath`, else the one holding the last
  // comic in the combined history, else nothing (the dialog takes the home folder).
  std::string dialogFolder(const std::string& currentPath);

 private:
  void pickDocument(bool directory);
  void stopListening();

  ReadingHistory& _history;
  Open _open;
  ListenerId _picked = 0;
};

}  // namespace paxu
