/*
 * Asks the reader for a line of text through a Qt dialog, or hands the question to the asker when
 * setAsker has put one in place. Either way the result comes through the answer callback, not as a
 * return value.
 */
#include "platform/TextPrompt.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace paxu {

namespace {
TextPrompt::Asker& asker() {
  static TextPrompt::Asker a;
  return a;
}
}  // namespace

void TextPrompt::setAsker(Asker a) { asker() = std::move(a); }

namespace {
void openDialog(const std::string& title, const std::string& label, const std::string& text,
                TextPrompt::Answer answer, bool secret) {
  // Made on the heap because open() returns at once and the dialog must outlive this call;
  // WA_DeleteOnClose frees it. Cancelling emits no textValueSelected, so answer is not called
  // then.
  auto* dialog = new QInputDialog();
  if (secret) dialog->setTextEchoMode(QLineEdit::Password);
  dialog->setWindowTitle(QString::fromStdString(title));
  dialog->setLabelText(QString::fromStdString(label));
  dialog->setTextValue(QString::fromStdString(text));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QInputDialog::textValueSelected,
                   [answer = std::move(answer)](const QString& v) { answer(v.toStdString()); });
  dialog->open();
}
}  // namespace

void TextPrompt::ask(const std::string& title, const std::string& label, const std::string& text,
                     Answer answer) {
  if (asker()) return asker()(title, label, text, std::move(answer));
  openDialog(title, label, text, std::move(answer), false);
}

void TextPrompt::askSecret(const std::string& title, const std::string& label, Answer answer) {
  if (asker()) return asker()(title, label, "", std::move(answer));
  openDialog(title, label, "", std::move(answer), true);
}

}  // namespace paxu
