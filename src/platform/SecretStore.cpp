// libsecret's GLib headers come before Qt's, whose keyword macros they would trip over.
#include <libsecret/secret.h>
// clang-format off
#include "platform/SecretStore.h"
// clang-format on

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace paxu {

namespace {

// Keeps one password per catalog address and user name, in the desktop's Secret Service or in a
// JSON file. Storing tries the service first and turns to the file when the service is unreachable
// or refuses; lookup asks in the same order, so an entry in the service wins over one in the file.
// Removal clears both places. Each change to the file reads the whole object, alters one key and
// replaces the file.
bool g_serviceEnabled = true;
// Points only at string literals, so the pointer handed out stays valid; it is empty until a first
// store succeeds.
const char* g_lastPlace = "";

const SecretSchema* schema() {
  // The attribute names must match those passed in the store, lookup and clear calls below; the
  // entry with a null name ends the list.
  static const SecretSchema s = {"org.paxu.Reader.Catalog",
                                 SECRET_SCHEMA_NONE,
                                 {{"url", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Only a session bus can have a Secret Service on it; without one, asking would only wait.
bool serviceReachable() {
  return g_serviceEnabled && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

QString key(const std::string& url, const std::string& user) {
  // User "ann" and address "host/books" give the key "ann@host/books".
  return QString::fromStdString(user) + "@" + QString::fromStdString(url);
}

QJsonObject readFile() {
  QFile f(QString::fromStdString(SecretStore::fallbackFile()));
  // A file that is missing or does not parse as a JSON object gives an empty object, so callers
  // need no separate case for the first password.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.read(1 << 20)).object();
}

// Written whole to a temporary file made 0600 from its creation, then renamed over the old one.
bool writeFile(const QJsonObject& all, std::string& error) {
  const QString path = QString::fromStdString(SecretStore::fallbackFile());
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile::setPermissions(QFileInfo(path).absolutePath(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray tmp = QFile::encodeName(path + ".new");
  const QByteArray bytes = QJsonDocument(all).toJson(QJsonDocument::Compact);
  ::unlink(tmp.constData());
  // With O_EXCL the open fails if the name exists, hence the unlink before it: the descriptor is
  // always a new file, never one left with other permissions.
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot write " + path.toStdString();
    return false;
  }
  // A short write counts as failure, and the sync comes before the rename so that the new name
  // never stands for data still unwritten.
  const bool ok = ::fchmod(fd, 0600) == 0 &&
                  ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() &&
                  ::fsync(fd) == 0;
  ::close(fd);
  // Until the rename succeeds the old file is untouched, so a failure loses only the new data.
  if (!ok || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(tmp.constData());
    error = "cannot write " + path.toStdString();
    return false;
  }
  return true;
}

}  // namespace

std::string SecretStore::fallbackFile() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
          "/paxu/catalog-passwords")
      .toStdString();
}

void SecretStore::setServiceEnabled(bool on) { g_serviceEnabled = on; }
const char* SecretStore::lastPlace() { return g_lastPlace; }

bool SecretStore::store(const std::string& url, const std::string& user,
                        const std::string& password, std::string& error) {
  if (serviceReachable()) {
    GError* e = nullptr;
    const std::string label = "paxu catalog " + user + "@" + url;
    if (secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   password.c_str(), nullptr, &e, "url", url.c_str(), "user",
                                   user.c_str(), nullptr)) {
      g_lastPlace = "secret service";
      return true;
    }
    // The service's error is dropped, not reported, because the file is tried next.
    if (e) g_error_free(e);
  }
  QJsonObject all = readFile();
  all.insert(key(url, user), QString::fromStdString(password));
  if (!writeFile(all, error)) return false;
  g_lastPlace = "file";
  return true;
}

std::string SecretStore::lookup(const std::string& url, const std::string& user) {
  if (serviceReachable()) {
    GError* e = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &e, "url", url.c_str(), "user",
                                               user.c_str(), nullptr);
    if (e) g_error_free(e);
    // Null means either no match or a failed call; both go on to the file.
    if (found) {
      std::string out(found);
      secret_password_free(found);
      return out;
    }
  }
  return readFile().value(key(url, user)).toString().toStdString();
}

void SecretStore::remove(const std::string& url, const std::string& user) {
  if (serviceReachable()) {
    GError* e = nullptr;
    secret_password_clear_sync(schema(), nullptr, &e, "url", url.c_str(), "user", user.c_str(),
                               nullptr);
    if (e) g_error_free(e);
  }
  // Without this check, removing a password would create a file holding an empty object.
  if (!QFile::exists(QString::fromStdString(fallbackFile()))) return;
  QJsonObject all = readFile();
  all.remove(key(url, user));
  std::string ignored;
  writeFile(all, ignored);
}

}  // namespace paxu
