/*
 * Keeps the catalogs as a JSON array in the store, a catalog's index being its place there, and
 * the trusted certificates as a JSON object keyed by host and port. Adding, renaming and removing
 * go through one helper that reads the array, changes it and writes it back. Passwords go to
 * SecretStore under the catalog's address and user name, and are looked up again when an address
 * on the same server is about to be fetched, so the login has to be asked for before that fetch
 * starts.
 */
#include "managers/OpdsCatalogs.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include "managers/DataManager.h"
#include "platform/HttpFetch.h"
#include "platform/SecretStore.h"

namespace paxu {

namespace {

// A missing or non-text key reads as "", so a record written without a user comes back with an
// empty one.
CatalogRecord fromJson(const QJsonObject& o) {
  return {o.value("title").toString().toStdString(), o.value("url").toString().toStdString(),
          o.value("user").toString().toStdString()};
}

QJsonObject toJson(const CatalogRecord& c) {
  QJsonObject o{{"title", QString::fromStdString(c.title)}, {"url", QString::fromStdString(c.url)}};
  if (!c.user.empty()) o.insert("user", QString::fromStdString(c.user));
  return o;
}

// The array is read, changed and set again inside one use of the store; the result is that of the
// use, not whether the change found its index.
bool edit(const char* what, const std::function<void(QJsonArray&)>& change) {
  return DataManager::getInstance().use(what, [&](DataManager& store) {
    QJsonArray all = store.catalogs();
    change(all);
    store.setCatalogs(all);
  });
}

// The server a catalog lives on, as logins are given: scheme, host and port.
std::string serverOf(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  return u.scheme().toStdString() + "://" + HttpFetch::hostPort(u);
}

}  // namespace

std::vector<CatalogRecord> OpdsCatalogs::list() {
  std::vector<CatalogRecord> out;
  DataManager::getInstance().use("catalogs not read", [&](DataManager& store) {
    for (const QJsonValue& v : store.catalogs())
      if (v.isObject()) out.push_back(fromJson(v.toObject()));
  });
  return out;
}

bool OpdsCatalogs::add(const CatalogRecord& catalog, const std::string& password,
                       std::string& error) {
  // Strict parsing refuses an address with stray characters instead of mending it; QUrl lowers the
  // scheme, so capitals in it pass the test below.
  const QUrl url(QString::fromStdString(catalog.url), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
      url.host().isEmpty()) {
    error = "not a catalog address (http:// or https://): " + catalog.url;
    return false;
  }
  CatalogRecord c = catalog;
  if (c.title.empty()) c.title = url.host().toStdString();
  // The password goes first: if it cannot be stored, no record is added. A user without a password
  // is still recorded.
  if (!c.user.empty() && !password.empty() && !SecretStore::store(c.url, c.user, password, error))
    return false;
  if (!edit("catalog not kept", [&](QJsonArray& all) { all.append(toJson(c)); })) {
    error = "the catalog could not be kept";
    return false;
  }
  return true;
}

bool OpdsCatalogs::rename(int index, const std::string& title) {
  bool found = false;
  edit("catalog not renamed", [&](QJsonArray& all) {
    if (index < 0 || index >= all.size()) return;
    QJsonObject o = all[index].toObject();
    o.insert("title", QString::fromStdString(title));
    all[index] = o;
    found = true;
  });
  return found;
}

bool OpdsCatalogs::remove(int index) {
  bool found = false;
  edit("catalog not removed", [&](QJsonArray& all) {
    if (index < 0 || index >= all.size()) return;
    const CatalogRecord c = fromJson(all[index].toObject());
    // The address and user are the key of the password, so it is dropped while the record is still
    // at hand.
    if (!c.user.empty()) SecretStore::remove(c.url, c.user);
    all.removeAt(index);
    found = true;
  });
  return found;
}

void OpdsCatalogs::useLoginFor(const std::string& url) {
  const std::string server = serverOf(url);
  // The first catalog on the server that has a user name wins; those without one are passed over.
  for (const CatalogRecord& c : list())
    if (!c.user.empty() && serverOf(c.url) == server) {
      HttpFetch::setCredentials(QUrl(QString::fromStdString(url)), c.user,
                                SecretStore::lookup(c.url, c.user));
      return;
    }
}

void OpdsCatalogs::loadPinned() {
  DataManager::getInstance().use("trusted certificates not read", [](DataManager& store) {
    const QJsonObject pins = store.pinnedCertificates();
    for (auto it = pins.begin(); it != pins.end(); ++it)
      HttpFetch::setPinned(it.key().toStdString(), it.value().toString().toStdString());
  });
}

bool OpdsCatalogs::pin(const std::string& hostPort, const std::string& fingerprint) {
  if (hostPort.empty() || fingerprint.empty()) return false;
  // Takes effect for this run before the store is touched, so false from here can still mean
  // trusted until exit. A second fingerprint for the same host and port replaces the first.
  HttpFetch::setPinned(hostPort, fingerprint);
  return DataManager::getInstance().use("trusted certificate not kept", [&](DataManager& store) {
    QJsonObject pins = store.pinnedCertificates();
    pins.insert(QString::fromStdString(hostPort), QString::fromStdString(fingerprint));
    store.setPinnedCertificates(pins);
  });
}

}  // namespace paxu
