/*
 * Lets the reader choose a comic and hands the chosen path or URI to the `_open` callback. On the
 * desktop a file dialog calls back directly; elsewhere the shared document storage announces the
 * choice as an event, heard by at most one listener whose id is in `_picked`.
 */
#include "managers/FilePickers.h"

#include <QFileInfo>

#include "config/App.h"
#include "config/Settings.h"
#include "managers/DebugInfoManager.h"
#include "managers/FileManager.h"
#include "managers/ReadingHistory.h"
#include "platform/DocumentStorage.h"
#include "platform/FileDialog.h"

namespace paxu {

namespace {
DocumentStorage& documentStorage() {
  if (!App::doc) App::doc = std::make_shared<DocumentStorage>();
  return *App::doc;
}
}  // namespace

FilePickers::FilePickers(ReadingHistory& history, Open open)
    : _history(history), _open(std::move(open)) {}

FilePickers::~FilePickers() = default;

void FilePickers::pickFile() {
  DebugInfoManager::getInstance().clear();
  if (Settings::isDesktopBuild())
    FileDialog::browse(
        FileDialog::Kind::OpenFile, "Select image-archived file",
        [this](const std::string& path) { _open(path); }, dialogFolder(FileManager::getFilePath()));
  else
    pickDocument(false);
}

void FilePickers::pickFolder() {
  if (Settings::isDesktopBuild())
    FileDialog::browse(
        FileDialog::Kind::Directory, "Select folder",
        [this](const std::string& path) { _open(path); }, dialogFolder(FileManager::getFilePath()));
  else
    pickDocument(true);
}

// Takes the first folder that still exists: the current path's, then those of the history records
// in list order.
std::string FilePickers::dialogFolder(const std::string& currentPath) {
  // The parent, even when the path is itself a folder: "/comics/a" and "/comics/a.cbz" both give
  // "/comics". A parent that is gone gives an empty string, so the search goes on.
  auto holder = [](const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    QString dir = info.absolutePath();
    return QFileInfo(dir).isDir() ? dir.toStdString() : std::string();
  };
  if (!currentPath.empty()) {
    std::string dir = holder(currentPath);
    if (!dir.empty()) return dir;
  }
  for (const History& h : *_history.read("")) {
    if (h.filePath().empty()) continue;
    std::string dir = holder(h.filePath());
    if (!dir.empty()) return dir;
  }
  return {};
}

// An id of 0 means no listener, so repeated calls do nothing.
void FilePickers::stopListening() {
  if (_picked && App::doc) App::doc->removeEventListener(DocumentStorage::PICKED, _picked);
  _picked = 0;
}

void FilePickers::pickDocument(bool directory) {
  DocumentStorage& doc = documentStorage();
  // Must precede the new registration, which overwrites `_picked`; a listener left from an
  // unanswered pick would open the next choice twice.
  stopListening();
  _picked = doc.on<DocumentEvent>(DocumentStorage::PICKED, [this](DocumentEvent& e) {
    // Ends before `_open` runs, so a pick started from there keeps its own listener.
    stopListening();
    _open(e.uri);
  });
  if (directory)
    doc.pickDirectory();
  else
    doc.pickDocument("*/*");
}

}  // namespace paxu
