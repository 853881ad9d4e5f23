/*
 * Shows a Qt file or folder dialog without blocking, or passes the request to an injected picker
 * instead. The start folder is settled first, and the choice arrives through the answer callback.
 * The picker and the count of open dialogs are process-wide.
 */
#include "platform/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace paxu {

namespace {

FileDialog::FolderPicker& injected() {
  static FileDialog::FolderPicker p;
  return p;
}

// Counts Qt dialogs only; an injected picker leaves it alone.
int g_open = 0;

void showQtDialog(FileDialog::Kind kind, const std::string& title, const std::string& folder,
                  FileDialog::Answer answer) {
  auto* dialog =
      new QFileDialog(nullptr, QString::fromStdString(title), QString::fromStdString(folder));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (kind == FileDialog::Kind::Directory) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({FileDialog::COMIC_FILTER, FileDialog::ALL_FILTER});
  }
  // Cancelling does not emit fileSelected, so the answer is then never called.
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [answer](const QString& path) { answer(path.toStdString()); });
  ++g_open;
  // The dialog deletes itself on closing, so the count falls after a choice and after a cancel
  // alike.
  QObject::connect(dialog, &QObject::destroyed, [] { --g_open; });
  dialog->open();
}

}  // namespace

std::string FileDialog::folderToOpen(const std::string& startFolder) {
  if (!startFolder.empty() && QFileInfo(QString::fromStdString(startFolder)).isDir())
    return QFileInfo(QString::fromStdString(startFolder)).absoluteFilePath().toStdString();
  return QDir::homePath().toStdString();
}

void FileDialog::browse(Kind kind, const std::string& title, Answer answer,
                        const std::string& startFolder) {
  const std::string folder = folderToOpen(startFolder);
  if (injected())
    injected()(kind, title, folder, std::move(answer));
  else
    showQtDialog(kind, title, folder, std::move(answer));
}

void FileDialog::setPicker(Picker picker) {
  // An empty picker must not be wrapped: the lambda around it would count as set, and browse would
  // call it instead of showing the dialog.
  if (!picker) return setPicker(nullptr);
  injected() = [picker = std::move(picker)](Kind kind, const std::string& title, const std::string&,
                                            Answer answer) {
    picker(kind, title, std::move(answer));
  };
}

void FileDialog::setPicker(FolderPicker picker) { injected() = std::move(picker); }

bool FileDialog::isOpen() { return g_open > 0; }

}  // namespace paxu
