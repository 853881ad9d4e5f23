#pragma once
// Where the catalogs' passwords are kept: the desktop's Secret Service when one answers, else a
// file in the user's configuration folder that only the user may read or write (0600). Never in
// the history store. A password is found by its catalog's address and user name.
#include <string>

namespace paxu {

class SecretStore {
 public:
  SecretStore() = delete;

  // False, with `error` set, when neither place took it.
  static bool store(const std::string& url, const std::string& user, const std::string& password,
                    std::string& error);
  // "" when none is kept.
  static std::string lookup(const std::string& url, const std::string& user);
  static void remove(const std::string& url, const std::string& user);

  // The file used without a Secret Service.
  static std::string fallbackFile();
  // Tests keep the Secret Service out of it (it is the user's own).
  static void setServiceEnabled(bool on);
  // Where the last store() went: "secret service" or "file".
  static const char* lastPlace();
};

}  // namespace paxu
