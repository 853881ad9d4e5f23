/*
 * Hands the question to the installed asker if there is one; otherwise opens a dialog that replies
 * through a callback.
 */
#include "platform/TextPrompt.h"

#include <QInputDialog>
#include <QTimer>

namespace paxu {

namespace {
TextPrompt::Asker& asker() {
  static TextPrompt::Asker a;
  return a;
}
}  // namespace

void TextPrompt::setAsker(Asker a) { asker() = std::move(a); }

void TextPrompt::ask(const std::string& title, const std::string& label, const std::string& text,
                     Answer answer) {
  if (asker()) return asker()(title, label, text, std::move(answer));
  // On the heap because open() returns at once, while the dialog must live until it is closed;
  // WA_DeleteOnClose then frees it.
  auto* dialog = new QInputDialog();
  dialog->setWindowTitle(QString::fromStdString(title));
  dialog->setLabelText(QString::fromStdString(label));
  dialog->setTextValue(QString::fromStdString(text));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QInputDialog::textValueSelected,
                   [answer = std::move(answer)](const QString& v) { answer(v.toStdString()); });
  dialog->open();
}

}  // namespace paxu
