#pragma once
// Asks the reader for the remote library's server address and stores it. A text that is no
// address is refused with an alert and stores nothing.
#include <functional>
#include <string>

namespace paxu {

class ServerAddressPrompt {
 public:
  ServerAddressPrompt() = delete;
  static constexpr const char* TITLE = "Server";
  static constexpr const char* LABEL = "Server address (HOST:PORT)";
  // The stored address, or the default when the store cannot be read.
  static std::string current();
  // Stores the address; false (and nothing stored) when it is not one.
  static bool store(const std::string& address);
  // Shows the prompt; `stored` runs with the new address once it is stored.
  static void ask(std::function<void(const std::string&)> stored = {});
};

}  // namespace paxu
