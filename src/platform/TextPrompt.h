#pragma once
// A one-line text question to the reader, non-blocking. Tests put an answerer of their own in
// place of the dialog.
#include <functional>
#include <string>

namespace paxu {

class TextPrompt {
 public:
  TextPrompt() = delete;
  // Called with the text the reader accepted; not called when the prompt is cancelled.
  using Answer = std::function<void(const std::string& text)>;
  using Asker = std::function<void(const std::string& title, const std::string& label,
                                   const std::string& text, Answer answer)>;
  static void ask(const std::string& title, const std::string& label, const std::string& text,
                  Answer answer);
  // The same for a password: the dialog does not show what is typed. The asker gets "" as text.
  static void askSecret(const std::string& title, const std::string& label, Answer answer);
  // Null restores the real dialog.
  static void setAsker(Asker asker);
};

}  // namespace paxu
