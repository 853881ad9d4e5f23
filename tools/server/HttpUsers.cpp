/*
 * Loads user names with their salted password hashes from a text file and checks HTTP Basic
 * credentials against them. load fills the user table and the key before handing the object out;
 * check then only reads these, without a lock. The mutex guards the two tables that check changes:
 * recently accepted credentials and failures by client address. A check looks in the accepted
 * table first, then at the address's failures, and only then pays for the slow derivation, whose
 * outcome goes into one of the two.
 */
#include "HttpUsers.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace paxu::server::http {

namespace {

constexpr const char* SCHEME = "pbkdf2-sha256";
constexpr int HASH_BYTES = 32;
constexpr int SALT_BYTES = 16;
// Bounds the accepted table and the failure table alike.
constexpr std::size_t MAX_ACCEPTED = 1024;
constexpr auto ACCEPTED_FOR = std::chrono::minutes(10);

QByteArray randomBytes(int n) {
  QByteArray b(n, '\0');
  for (char& c : b) c = char(QRandomGenerator::system()->bounded(256));
  return b;
}

// Equal lengths and bytes, in a time that depends on the length alone.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
  // Lengths may differ openly, as parse admits only hashes of HASH_BYTES.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The output length must stay what parse demands of a stored hash, or lines made by hash() would
// no longer load.
QByteArray derive(const QByteArray& password, const QByteArray& salt, int rounds) {
  return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password, salt, rounds,
                                            HASH_BYTES);
}

}  // namespace

// Writes into out as it goes, so after false the entry may be half filled and must be dropped.
// Base64 has no '$', so a whole value splits into exactly four fields.
bool Users::parse(const QString& value, Entry& out) {
  const QStringList f = value.split('$');
  if (f.size() != 4 || f[0] != SCHEME) return false;
  bool ok = false;
  out.rounds = f[1].toInt(&ok);
  // Every check of this user runs that many rounds, so the count is bounded above as well as
  // below.
  if (!ok || out.rounds < MIN_ROUNDS || out.rounds > 100000000) return false;
  auto salt = QByteArray::fromBase64Encoding(f[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  auto hash = QByteArray::fromBase64Encoding(f[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!salt || !hash || salt.decoded.size() < 8 || hash.decoded.size() != HASH_BYTES) return false;
  out.salt = salt.decoded;
  out.hash = hash.decoded;
  return true;
}

std::unique_ptr<Users> Users::load(const QString& path, QString& error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    error = path + ": " + f.errorString();
    return nullptr;
  }
  auto users = std::unique_ptr<Users>(new Users);
  int lineNo = 0;
  while (!f.atEnd()) {
    ++lineNo;
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype colon = line.indexOf(':');
    Entry e;
    // The first colon ends the name; colon <= 0 covers both a missing colon (-1) and an empty name
    // (0).
    if (colon <= 0 || !parse(line.mid(colon + 1), e)) {
      error = path + ":" + QString::number(lineNo) + ": not a line of `NAME:" + SCHEME +
              "$ROUNDS$SALT$HASH` (make one with paxu-server --hash-password)";
      return nullptr;
    }
    // A name given twice keeps its last line.
    users->_users[line.left(colon).toUtf8()] = e;
  }
  if (users->_users.empty()) {
    error = path + ": names no user";
    return nullptr;
  }
  // A new key for each load: accepted credentials are remembered as digests under it, not as
  // passwords.
  users->_key = randomBytes(32);
  return users;
}

// A fresh salt each time makes two calls with the same password give different strings. The result
// is what follows "NAME:" in the file, and parse refuses it if rounds is below MIN_ROUNDS.
QString Users::hash(const QByteArray& password, int rounds) {
  const QByteArray salt = randomBytes(SALT_BYTES);
  return QString(SCHEME) + "$" + QString::number(rounds) + "$" +
         QString::fromLatin1(salt.toBase64()) + "$" +
         QString::fromLatin1(derive(password, salt, rounds).toBase64());
}

bool Users::check(const std::string& authorization, const std::string& address,
                  bool* throttled) const {
  if (throttled) *throttled = false;
  const QByteArray value = QByteArray::fromStdString(authorization).trimmed();
  if (value.size() < 6 || value.left(6).toLower() != "basic ") return false;
  const auto decoded = QByteArray::fromBase64Encoding(value.mid(6).trimmed(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return false;
  const QByteArray& pair = decoded.decoded;
  const qsizetype colon = pair.indexOf(':');
  if (colon < 0) return false;
  // Split at the first colon, so a password may contain more: "reader:a:b" is name "reader" with
  // password "a:b".
  const QByteArray name = pair.left(colon), password = pair.mid(colon + 1);

  const QByteArray digest =
      QMessageAuthenticationCode::hash(pair, _key, QCryptographicHash::Sha256);
  const auto now = std::chrono::steady_clock::now();
  {
    // Comes before the failure check, so credentials accepted within ACCEPTED_FOR still pass from
    // an address that is being throttled. A hit does not extend the time.
    std::lock_guard lock(_m);
    auto it = _accepted.find(digest);
    if (it != _accepted.end()) {
      if (it->second > now) return true;
      _accepted.erase(it);
    }
  }
  {
    std::lock_guard lock(_m);
    auto it = _failures.find(address);
    if (it != _failures.end()) {
      if (it->second.until <= now) {
        _failures.erase(it);
      } else if (it->second.count >= MAX_FAILURES) {
        if (throttled) *throttled = true;
        return false;
      }
    }
  }
  // An unknown name costs a derivation too, so that a name's existence cannot be timed.
  static const Entry unknown{DEFAULT_ROUNDS, QByteArray(SALT_BYTES, 'x'), QByteArray(HASH_BYTES, 'x')};
  const auto found = _users.find(name);
  const Entry& e = found == _users.end() ? unknown : found->second;
  // The derivation stands first in the condition so that it runs for unknown names too. It runs
  // outside the lock, so slow checks on other threads do not wait for each other.
  const bool ok = sameBytes(derive(password, e.salt, e.rounds), e.hash) && found != _users.end();
  if (ok) {
    std::lock_guard lock(_m);
    if (_accepted.size() >= MAX_ACCEPTED) {
      for (auto it = _accepted.begin(); it != _accepted.end();)
        it = it->second <= now ? _accepted.erase(it) : std::next(it);
      // Clearing everything costs each user just one more derivation.
      if (_accepted.size() >= MAX_ACCEPTED) _accepted.clear();
    }
    _accepted[digest] = now + ACCEPTED_FOR;
  } else {
    std::lock_guard lock(_m);
    // Only expired entries are removed here, since clearing the table would lose counts still in
    // progress.
    if (_failures.size() >= MAX_ACCEPTED) {
      for (auto it = _failures.begin(); it != _failures.end();)
        it = it->second.until <= now ? _failures.erase(it) : std::next(it);
    }
    if (_failures.size() < MAX_ACCEPTED || _failures.count(address)) {
      Failures& f = _failures[address];
      ++f.count;
      // Each counted failure restarts the period, so the count is forgotten only after
      // FAILURES_FORGOTTEN without another.
      f.until = now + FAILURES_FORGOTTEN;
    }
  }
  return ok;
}

}  // namespace paxu::server::http
