#pragma once
// What the catalog side answers: an OPDS catalog of the served tree (a feed for each folder,
// paged; an entry for each archive with its acquisition, cover and page-stream links), name
// search with its OpenSearch description, the archives themselves (with byte ranges) and their
// pages one at a time. Read-only and confined to the root as the protocol side is: a request
// path is decoded once into names, and names go through the same folder view.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HttpRequest.h"

namespace paxu::server::http {

class Users;

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
  // A body read from a file while it goes out, in place of body: bytes [from, from + size).
  std::function<bool(std::uint64_t pos, std::size_t n, std::uint8_t* out)> read;
  std::shared_ptr<const void> keep;
  std::uint64_t from = 0, size = 0;
  bool close = false;
  std::string log;  // said in the server's log, when something went wrong

  std::uint64_t length() const { return read ? size : body.size(); }
};

// The status line and headers of a response, with its length and whether the connection stays.
std::vector<std::uint8_t> head(const Response& r, bool keepAlive);
const char* statusText(int status);
// A small text answer for a status.
Response error(int status, std::string why = {});

class Catalog {
 public:
  // Entries in one feed page.
  static constexpr std::size_t PAGE_ENTRIES = 100;
  // Widths of the cover and the thumbnail (the first page, scaled down).
  static constexpr int COVER_WIDTH = 600, THUMBNAIL_WIDTH = 200;
  // Search walks this many folders and gives this many results at most.
  static constexpr std::size_t SEARCH_FOLDERS = 20000, SEARCH_RESULTS = 1000;

  // users: null serves everyone.
  Catalog(std::filesystem::path root, std::shared_ptr<const Users> users);
  ~Catalog();
  // Thread-safe: answers are made on workers.
  Response answer(const Request& request) const;

 private:
  struct Entry;
  Response feed(const Request& r, const std::vector<std::string>& parts) const;
  Response search(const Request& r) const;
  Response openSearch(const Request& r) const;
  Response file(const Request& r, const std::vector<std::string>& parts) const;
  Response page(const Request& r, const std::vector<std::string>& parts, long index,
                int maxWidth) const;
  Entry describe(const std::vector<std::string>& parts, bool folder) const;
  std::vector<std::uint8_t> write(const std::string& title,
                                  const std::string& selfPath, const std::string& upPath,
                                  const std::vector<Entry>& entries, std::size_t total,
                                  std::size_t first, const std::string& pageQuery) const;
  // What an archive's entry says of it, kept while the file stays as it was.
  struct Facts {
    std::int64_t ino = 0, size = 0, mtimeNs = 0;
    int pages = 0;      // 0: not readable as pages
    std::string title;  // from its ComicInfo.xml; empty when it names nothing
    int cover = 0;      // the page marked as its front cover, else the first
  };
  Facts facts(const std::filesystem::path& real, const std::string& name) const;

  std::filesystem::path _root;
  std::shared_ptr<const Users> _users;
  mutable std::mutex _m;
  mutable std::map<std::string, Facts> _facts;
  // Pages scaled down for a width, the most recent first.
  struct Scaled {
    std::string key;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string type;
  };
  mutable std::list<Scaled> _scaled;
  mutable std::size_t _scaledBytes = 0;
};

}  // namespace paxu::server::http
