#pragma once
// The catalogs the reader added: a title, the address of the catalog's first feed and a user
// name, kept in the store; the password is kept apart (SecretStore), never in the store. Also the
// certificates the reader chose to trust, one for each host, kept in the store too.
#include <string>
#include <vector>

namespace paxu {

struct CatalogRecord {
  std::string title, url, user;
};

class OpdsCatalogs {
 public:
  OpdsCatalogs() = delete;

  // Empty when the store cannot be read.
  static std::vector<CatalogRecord> list();
  // A catalog at `url` (http or https) with, when `user` is not "", its login. False with
  // `error` set when the address is not one or nothing could be kept.
  static bool add(const CatalogRecord& catalog, const std::string& password, std::string& error);
  static bool rename(int index, const std::string& title);
  static bool remove(int index);

  // Gives the fetches to the server of `url` the login of the catalog there, if one has one.
  static void useLoginFor(const std::string& url);
  // The stored certificates, handed to the fetches (at start).
  static void loadPinned();
  // Trusts the one certificate `fingerprint` for host:port from now on, and keeps it.
  static bool pin(const std::string& hostPort, const std::string& fingerprint);
};

}  // namespace paxu
