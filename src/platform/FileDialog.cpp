#include "platform/FileDialog.h"

#include <QFileDialog>

namespace paxu {

namespace {

FileDialog::Picker& injected() {
  static FileDialog::Picker p;
  return p;
}

void showQtDialog(FileDialog::Kind kind, const std::string& title, FileDialog::Answer answer) {
  auto* dialog = new QFileDialog(nullptr, QString::fromStdString(title));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (kind == FileDialog::Kind::Directory) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(QFileDialog::ExistingFile);
  }
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [answer](const QString& path) { answer(path.toStdString()); });
  dialog->open();
}

}  // namespace

void FileDialog::browse(Kind kind, const std::string& title, Answer answer) {
  if (injected())
    injected()(kind, title, std::move(answer));
  else
    showQtDialog(kind, title, std::move(answer));
}

void FileDialog::setPicker(Picker picker) { injected() = std::move(picker); }

}  // namespace paxu
