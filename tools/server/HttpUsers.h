#pragma once
// The catalog side's users: a file of "name:pbkdf2-sha256$ROUNDS$SALT$HASH" lines (salt and hash
// in base64), made with `paxu-server --hash-password`. A password is never kept, only its
// salted hash; a login is compared in constant time, and once accepted it is remembered by a
// keyed digest for a while, so that a reader's next page costs no key derivation.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace paxu::server::http {

class Users {
 public:
  static constexpr int DEFAULT_ROUNDS = 100000;
  static constexpr int MIN_ROUNDS = 10000;
  // Null with the reason (and the line) in error when the file cannot be read, holds a line
  // that is not a user, or names no user.
  static std::unique_ptr<Users> load(const QString& path, QString& error);
  // The line's part after "name:" for a password, with a fresh random salt.
  static QString hash(const QByteArray& password, int rounds = DEFAULT_ROUNDS);

  // Wrong logins from one address before it is refused without a look, for a while: each look
  // costs a key derivation, and guessing is slowed to a few tries a minute.
  static constexpr int MAX_FAILURES = 5;
  static constexpr std::chrono::seconds FAILURES_FORGOTTEN{60};

  // Whether an Authorization header's value is Basic with a known name and its password, sent
  // from address. throttled: set when the address had too many wrong logins to be looked at.
  bool check(const std::string& authorization, const std::string& address,
             bool* throttled = nullptr) const;
  std::size_t size() const { return _users.size(); }

 private:
  struct Entry {
    int rounds = 0;
    QByteArray salt, hash;
  };
  static bool parse(const QString& value, Entry& out);
  std::map<QByteArray, Entry> _users;
  QByteArray _key;  // keys the digests of accepted logins; new for every run
  // Accepted logins by digest, with when they expire.
  mutable std::mutex _m;
  mutable std::map<QByteArray, std::chrono::steady_clock::time_point> _accepted;
  // Wrong logins by address: how many, and when the count is forgotten.
  struct Failures {
    int count = 0;
    std::chrono::steady_clock::time_point until;
  };
  mutable std::map<std::string, Failures> _failures;
};

}  // namespace paxu::server::http
