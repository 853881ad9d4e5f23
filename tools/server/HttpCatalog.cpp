/*
 * Answers HTTP requests about a folder of comics with OPDS feeds, searches, whole archives and
 * single pages or covers as images. Catalog::answer checks the login, picks a handler from the
 * path and hands it the decoded path parts; the handler returns a Response whose body is either
 * held in memory or fetched through a read callback, and head() turns its status and headers into
 * bytes. Handlers build their own FolderBackend, so an archive opened for one request is not
 * shared with another. What requests do share is the archive facts and the scaled pages, both
 * guarded by _m, which is released while archives are opened and images decoded.
 */
#include "HttpCatalog.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cctype>
#include <deque>

#include "FolderBackend.h"
#include "HttpUsers.h"
#include "ServedArchive.h"
#include "formats/ComicInfo.h"
#include "formats/ImageCheck.h"
#include "formats/RemoteProtocol.h"

namespace fs = std::filesystem;

namespace paxu::server::http {

namespace {

constexpr const char* ATOM_NS = "http://www.w3.org/2005/Atom";
constexpr const char* OPDS_NS = "http://opds-spec.org/2010/catalog";
constexpr const char* PSE_NS = "http://vaemendis.net/opds-pse/ns";
constexpr const char* OPENSEARCH_NS = "http://a9.com/-/spec/opensearch/1.1/";
constexpr const char* NAVIGATION = "application/atom+xml;profile=opds-catalog;kind=navigation";
constexpr const char* ACQUISITION = "application/atom+xml;profile=opds-catalog;kind=acquisition";
constexpr const char* REALM = "paxu-server";
// Scaled pages kept for readers asking the same again (a reader going back, two devices).
constexpr std::size_t SCALED_CACHE_BYTES = 64u * 1024 * 1024;
// A page is scaled down to no less than this.
constexpr int MIN_WIDTH = 16;
// A page claiming more pixels than this is sent as it is rather than decoded to be scaled.
constexpr std::int64_t MAX_SCALED_PIXELS = 40'000'000;

// The product is taken in 64 bits because two int sides can overflow: 50000 x 50000 is
// 2,500,000,000. The limit itself still passes, so 8000 x 5000 is scaled.
bool tooLargeToScale(const QSize& s) {
  return std::int64_t(s.width()) * s.height() > MAX_SCALED_PIXELS;
}

// toupper is undefined for negative values, so bytes above 127 in a UTF-8 name must go through
// unsigned char first.
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes what follows the last dot, in upper case: "a.b.cbz" gives "CBZ". A name with no dot, or
// ending in one, gives an empty string.
std::string extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : upper(name.substr(dot + 1));
}

// Goes by the name alone and never looks at the content. Names that match none of the tests end up
// as tar, so a new archive kind needs its own line here.
std::string archiveType(const std::string& name) {
  const std::string ext = extension(name);
  if (ext == "CBZ" || ext == "ZIP") return ext == "CBZ" ? "application/vnd.comicbook+zip" : "application/zip";
  if (ext == "CBR" || ext == "RAR") return ext == "CBR" ? "application/vnd.comicbook-rar" : "application/vnd.rar";
  if (ext == "CB7") return "application/x-cb7";
  if (ext == "7Z") return "application/x-7z-compressed";
  if (ext == "CBT") return "application/x-cbt";
  return "application/x-tar";
}

// Recognises an image by its first bytes. The tests reach no further than byte 12, so a caller
// need only pass the start of the file; shorter input is fine because each test checks the length
// first.
std::string imageType(const std::uint8_t* p, std::size_t n) {
  auto at = [&](std::size_t off, std::string_view s) {
    return n >= off + s.size() && std::equal(s.begin(), s.end(), p + off,
                                             [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
  };
  if (at(0, "\xFF\xD8\xFF")) return "image/jpeg";
  if (at(0, "\x89PNG")) return "image/png";
  if (at(0, "GIF8")) return "image/gif";
  // Bytes 4 to 7 of a RIFF file hold its length, so the two marks are tested apart.
  if (at(0, "RIFF") && at(8, "WEBP")) return "image/webp";
  if (at(4, "ftypavif") || at(4, "ftypavis")) return "image/avif";
  if (at(0, "\xFF\x0A") || at(4, "JXL ")) return "image/jxl";
  if (at(0, "BM")) return "image/bmp";
  return "application/octet-stream";
}

// Puts a slash before each part, so the result can be appended to "/opds" or "/file" as it is. No
// parts give an empty string, which makes the root's address plain "/opds".
std::string encodePath(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += "/" + percentEncode(p);
  return out;
}

// The text ends in a literal GMT, so the time has to be formatted in UTC.
std::string httpDate(std::int64_t secs) {
  return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC)
      .toString("ddd, dd MMM yyyy hh:mm:ss 'GMT'")
      .toStdString();
}

QString atomDate(std::int64_t secs) {
  return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate);
}

std::vector<std::uint8_t> bytesOf(const QByteArray& b) { return {b.begin(), b.end()}; }

// A Host header fit to be written back into a link: a name or address and a port.
bool plainHost(const std::string& h) {
  // The bound keeps a very long header from being copied into the search description.
  if (h.empty() || h.size() > 255) return false;
  // Colons and brackets are let through for ports and IPv6 addresses, as in "[::1]:8080". Slashes,
  // quotes, spaces and "@" are refused, so the value can't add a path or a user name to the link.
  return std::all_of(h.begin(), h.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
           c == '[' || c == ']';
  });
}

// A number from a query parameter: nullopt when absent or empty (a template left unfilled),
// -1 when not a number.
std::optional<long> number(const Request& r, std::string_view name) {
  const auto v = r.param(name);
  if (!v || v->empty()) return std::nullopt;
  // Nine digits at most, 999999999, fit even a 32-bit long, so stol below can't throw. A minus
  // sign is not a digit, so "-3" comes back as -1 too, and callers need only test for a negative
  // value.
  if (v->size() > 9 ||
      !std::all_of(v->begin(), v->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  return std::stol(*v);
}

}  // namespace

const char* statusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

// Builds the status line and headers, up to and including the empty line that ends them.
// Content-Length and Connection are added here, so handlers must not put them in r.headers, or
// they would be sent twice.
std::vector<std::uint8_t> head(const Response& r, bool keepAlive) {
  std::string h = "HTTP/1.1 " + std::to_string(r.status) + " " + statusText(r.status) + "\r\n";
  h += "Server: paxu-server\r\n";
  for (const auto& [name, value] : r.headers) h += name + ": " + value + "\r\n";
  // A "not modified" has no body, and its length would be the page's.
  if (r.status != 304) h += "Content-Length: " + std::to_string(r.length()) + "\r\n";
  h += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  h += "\r\n";
  return {h.begin(), h.end()};
}

// The client gets only the status and its text; the reason goes into log, so details such as why
// an archive failed to open stay out of the body.
Response error(int status, std::string why) {
  Response r;
  r.status = status;
  const std::string text = std::to_string(status) + " " + statusText(status) + "\n";
  r.body.assign(text.begin(), text.end());
  r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  // HTTP requires a 405 to name the methods that are allowed.
  if (status == 405) r.headers.emplace_back("Allow", "GET, HEAD");
  r.log = std::move(why);
  return r;
}

// One row of a feed, filled by describe() and turned into XML by write(). The defaults stand for a
// path that could not be looked up, which is still listed by its name.
struct Catalog::Entry {
  std::vector<std::string> parts;
  bool folder = false;
  // In whole seconds; facts() compares nanoseconds instead.
  std::int64_t mtime = 0;
  std::uint64_t size = 0;
  int pages = 0;  // 0: not readable as pages
  bool located = false;  // says the folder it lies in (a search result)
  std::string title;     // what its metadata calls it, when it does
};

// canonical throws when the root doesn't exist, so a Catalog is never built on a missing folder. A
// null users means that no login is asked for.
Catalog::Catalog(fs::path root, std::shared_ptr<const Users> users)
    : _root(fs::canonical(root)), _users(std::move(users)) {}
Catalog::~Catalog() = default;

// The login comes before any routing, so without it even an unknown path gets a 401 and tells
// nothing about what exists.
Response Catalog::answer(const Request& r) const {
  if (_users) {
    const auto auth = r.header("authorization");
    bool throttled = false;
    if (!auth || !_users->check(*auth, r.peer, &throttled)) {
      // A request with no credentials leaves the log reason empty: it is the normal first step of
      // a client that waits to be asked. Only a login that was tried and refused is given a
      // reason.
      Response no = error(401, !auth      ? std::string()
                               : throttled ? "refused: too many wrong logins from this address"
                                           : "refused: wrong name or password");
      no.headers.emplace_back("WWW-Authenticate",
                              std::string("Basic realm=\"") + REALM + "\", charset=\"UTF-8\"");
      return no;
    }
  }
  Response out;
  std::string_view path = r.path;
  // Matches the prefix alone or followed by a slash: "/opds" and "/opds/a" match with rest "" and
  // "a", while "/opdsx" does not. rest is a view into r.path, so it is valid only as long as the
  // request.
  auto route = [&](std::string_view prefix, std::string_view& rest) {
    if (path == prefix) {
      rest = {};
      return true;
    }
    if (path.substr(0, prefix.size()) == prefix && path.size() > prefix.size() &&
        path[prefix.size()] == '/') {
      rest = path.substr(prefix.size() + 1);
      return true;
    }
    return false;
  };
  std::string_view rest;
  std::vector<std::string> parts;
  if (path == "/") {
    out.status = 301;
    out.headers.emplace_back("Location", "/opds");
  } else if (route("/opds", rest)) {
    // Empty parts are allowed here, as they mean the root folder; the routes for files, pages and
    // covers require at least one.
    out = decodePath(rest, parts) ? feed(r, parts) : error(404);
  } else if (path == "/search") {
    out = search(r);
  } else if (path == "/search.xml") {
    out = openSearch(r);
  } else if (route("/file", rest)) {
    out = decodePath(rest, parts) && !parts.empty() ? file(r, parts) : error(404);
  } else if (route("/page", rest)) {
    const auto index = number(r, "page");
    // The width may be missing or left unfilled, which becomes 0 and means the page as it is
    // stored. A larger value is cut to 65536 before it is narrowed to int.
    const auto width = number(r, "width");
    if (!decodePath(rest, parts) || parts.empty())
      out = error(404);
    else if (!index || *index < 0 || (width && *width < 0))
      out = error(400, "bad page number or width");
    else
      out = page(r, parts, *index, width ? int(std::min<long>(*width, 1 << 16)) : 0);
  } else if (route("/cover", rest) || route("/thumbnail", rest)) {
    // The page its metadata marks as the front cover, else the first.
    const bool cover = path.substr(0, 6) == "/cover";
    if (decodePath(rest, parts) && !parts.empty()) {
      const fs::path real = FolderBackend(_root).resolve(parts);
      // When the path does not resolve there are no facts to read; page 0 is passed and page()
      // itself answers 404.
      out = page(r, parts, real.empty() ? 0 : facts(real, parts.back()).cover,
                 cover ? COVER_WIDTH : THUMBNAIL_WIDTH);
    } else {
      out = error(404);
    }
  } else {
    out = error(404);
  }
  return out;
}

// Opening an archive for its page count and metadata is costly, so the result is kept per real
// path and reused while inode, size and modification time all stay the same. A file that can't be
// stat'ed gives empty facts, which are not kept.
Catalog::Facts Catalog::facts(const fs::path& real, const std::string& name) const {
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return {};
  // Nanoseconds, so that a file rewritten within the same second is still seen as changed where
  // the file system records it.
  const std::int64_t mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  {
    // Held for the lookup only. The archive is opened without the lock, so one slow file does not
    // hold up the other requests.
    std::lock_guard lock(_m);
    auto it = _facts.find(real.string());
    if (it != _facts.end() && it->second.ino == std::int64_t(st.st_ino) &&
        it->second.size == st.st_size && it->second.mtimeNs == mtimeNs)
      return it->second;
  }
  // Starts out as the facts of an unreadable archive: no pages, no title, cover 0. They are stored
  // below even when opening fails, so a broken file is not tried again at each listing until it
  // changes.
  Facts f{std::int64_t(st.st_ino), st.st_size, mtimeNs, 0, {}, 0};
  std::string error;
  if (const auto archive = ServedArchive::open(real.string(), name, error)) {
    // Capped at 1073741824 so that the count fits an int.
    f.pages = int(std::min<std::size_t>(archive->pageCount(), 1 << 30));
    if (!archive->comicInfo().empty()) {
      const ComicInfo info = parseComicInfo(archive->comicInfo());
      f.title = info.shownName();
      const int cover = info.frontCover();
      // Metadata can name a page that isn't there: with 20 pages, a cover of 25 is ignored and
      // page 0 stays the cover.
      if (cover > 0 && cover < f.pages) f.cover = cover;
    }
  }
  std::lock_guard lock(_m);
  // Bounds the memory by dropping everything at once; entries still wanted are read again on their
  // next use.
  if (_facts.size() > 65536) _facts.clear();
  _facts[real.string()] = f;
  return f;
}

// Looks up one feed row. For an archive this can mean opening it, so callers describe only the
// entries of the feed page they are about to send.
Catalog::Entry Catalog::describe(const std::vector<std::string>& parts, bool folder) const {
  FolderBackend backend(_root);
  Entry e;
  e.parts = parts;
  e.folder = folder;
  const fs::path real = backend.resolve(parts);
  struct stat st {};
  if (!real.empty() && ::stat(real.c_str(), &st) == 0) {
    e.mtime = st.st_mtim.tv_sec;
    e.size = std::uint64_t(st.st_size);
    if (!folder) {
      const Facts f = facts(real, parts.back());
      e.pages = f.pages;
      e.title = f.title;
    }
  }
  return e;
}

// entries holds just the rows of this feed page, while total counts them all and first is the
// index of the first row shown. Callers pass a multiple of PAGE_ENTRIES as first, as the page
// number is worked out from it.
std::vector<std::uint8_t> Catalog::write(const std::string& title,
                                         const std::string& selfPath, const std::string& upPath,
                                         const std::vector<Entry>& entries, std::size_t total,
                                         std::size_t first,
                                         const std::string& pageQuery) const {
  // One archive among the entries makes the whole feed an acquisition feed; only folders, or
  // nothing at all, make it a navigation feed.
  const bool acquisition =
      std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.folder; });
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  // Declared before the first element is started, so that the declarations land on "feed".
  // Otherwise the writer would make up prefixes of its own.
  w.writeDefaultNamespace(ATOM_NS);
  w.writeNamespace(OPDS_NS, "opds");
  w.writeNamespace(PSE_NS, "pse");
  w.writeNamespace(OPENSEARCH_NS, "opensearch");
  w.writeStartElement(ATOM_NS, "feed");
  const QString self = QString::fromStdString(selfPath);
  // A version 5 UUID is computed from its input, so the same path has the same id on each request
  // and after a restart. The query is not part of it: all pages of one feed share the id.
  w.writeTextElement(ATOM_NS, "id",
                     QUuid::createUuidV5(QUuid(), "paxu-feed:" + self).toString(QUuid::WithoutBraces)
                         .prepend("urn:uuid:"));
  w.writeTextElement(ATOM_NS, "title", QString::fromStdString(title));
  std::int64_t newest = 0;
  // A feed is dated by its newest entry on this page; with no entries the date is the start of
  // 1970.
  for (const Entry& e : entries) newest = std::max(newest, e.mtime);
  w.writeTextElement(ATOM_NS, "updated", atomDate(newest ? newest : 0));
  w.writeStartElement(ATOM_NS, "author");
  w.writeTextElement(ATOM_NS, "name", "paxu-server");
  w.writeEndElement();
  // For links that need just these three attributes. Links with more are written out by hand, as
  // attributes must follow directly on their element.
  auto link = [&](const char* rel, const QString& href, const char* type) {
    w.writeEmptyElement(ATOM_NS, "link");
    w.writeAttribute("rel", rel);
    w.writeAttribute("href", href);
    w.writeAttribute("type", type);
  };
  const char* kind = acquisition ? ACQUISITION : NAVIGATION;
  const std::size_t pageNo = first / PAGE_ENTRIES;
  // Page 0 gets no page parameter, so the first page has a single address. With pageQuery "q=bat",
  // page 0 gives "?q=bat" and page 2 gives "?q=bat&page=2"; with no query, page 0 is the bare
  // path.
  auto pageHref = [&](std::size_t n) {
    std::string q = pageQuery;
    if (n > 0) q += (q.empty() ? "" : "&") + std::string("page=") + std::to_string(n);
    return QString::fromStdString(selfPath + (q.empty() ? "" : "?" + q));
  };
  link("self", pageHref(pageNo), kind);
  link("start", "/opds", NAVIGATION);
  if (!upPath.empty()) link("up", QString::fromStdString(upPath), NAVIGATION);
  link("search", "/search.xml", "application/opensearchdescription+xml");
  // Only when entries remain after this page: a total of exactly PAGE_ENTRIES has no next page.
  if (first + PAGE_ENTRIES < total) link("next", pageHref(pageNo + 1), kind);
  if (pageNo > 0) link("previous", pageHref(pageNo - 1), kind);
  if (pageNo > 0) link("first", pageHref(0), kind);
  w.writeTextElement(OPENSEARCH_NS, "totalResults", QString::number(total));
  w.writeTextElement(OPENSEARCH_NS, "itemsPerPage", QString::number(PAGE_ENTRIES));
  // OpenSearch counts from 1, while first counts from 0.
  w.writeTextElement(OPENSEARCH_NS, "startIndex", QString::number(first + 1));

  for (const Entry& e : entries) {
    const QString path = QString::fromStdString(encodePath(e.parts));
    const QString name = QString::fromUtf8(e.parts.back());
    w.writeStartElement(ATOM_NS, "entry");
    QString shown = e.title.empty() ? name : QString::fromStdString(e.title);
    // Only a file name standing in for a title loses its extension: "Bone 01.cbz" is shown as
    // "Bone 01". A folder called "Vol.2" keeps its full name, and so does a title from the
    // metadata.
    if (!e.folder && e.title.empty()) {
      const qsizetype dot = shown.lastIndexOf('.');
      if (dot > 0) shown.truncate(dot);
    }
    w.writeTextElement(ATOM_NS, "title", shown);
    // The prefix differs for folders and files, so an archive later replaced by a folder of the
    // same name gets a new id.
    w.writeTextElement(ATOM_NS, "id",
                       QUuid::createUuidV5(QUuid(), (e.folder ? "paxu-folder:" : "paxu-file:") + path)
                           .toString(QUuid::WithoutBraces)
                           .prepend("urn:uuid:"));
    w.writeTextElement(ATOM_NS, "updated", atomDate(e.mtime));
    // Tells equal names in different folders apart: for a/b/x.cbz the text is "/a/b". A result
    // lying directly in the root has no folder to name.
    if (e.located && e.parts.size() > 1) {
      std::string where;
      for (std::size_t i = 0; i + 1 < e.parts.size(); ++i) where += "/" + e.parts[i];
      w.writeStartElement(ATOM_NS, "content");
      w.writeAttribute("type", "text");
      w.writeCharacters(QString::fromStdString(where));
      w.writeEndElement();
    }
    if (e.folder) {
      link("subsection", "/opds" + path, NAVIGATION);
    } else {
      const std::string type = archiveType(e.parts.back());
      w.writeEmptyElement(ATOM_NS, "link");
      w.writeAttribute("rel", "http://opds-spec.org/acquisition");
      w.writeAttribute("href", "/file" + path);
      w.writeAttribute("type", QString::fromStdString(type));
      w.writeAttribute("length", QString::number(e.size));
      // An archive whose pages can't be read still gets its download link above, but no cover and
      // no page streaming.
      if (e.pages > 0) {
        link("http://opds-spec.org/image", "/cover" + path, "image/jpeg");
        link("http://opds-spec.org/image/thumbnail", "/thumbnail" + path, "image/jpeg");
        w.writeEmptyElement(ATOM_NS, "link");
        w.writeAttribute("rel", "http://vaemendis.net/opds-pse/stream");
        w.writeAttribute("type", "image/jpeg");
        // The braces are placeholders that the reader program fills in, so they must be sent
        // literally and not percent-encoded. A width it leaves empty is taken as none by number().
        w.writeAttribute("href", "/page" + path + "?page={pageNumber}&width={maxWidth}");
        w.writeAttribute(PSE_NS, "count", QString::number(e.pages));
      }
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return bytesOf(xml);
}

Response Catalog::feed(const Request& r, const std::vector<std::string>& parts) const {
  FolderBackend backend(_root);
  std::vector<std::string> names;
  std::string why;
  // With "/" as the separator, list() marks folders by a trailing slash, which is how they are
  // told apart below.
  if (backend.kind(parts) != FolderBackend::Kind::Folder || !backend.list(parts, "/", names, why))
    return error(404);
  const auto pageNo = number(r, "page");
  if (pageNo && *pageNo < 0) return error(400, "bad feed page");
  const std::size_t first = std::size_t(pageNo.value_or(0)) * PAGE_ENTRIES;
  // A page past the end is a 404, but the first page of an empty folder is a valid feed with no
  // entries.
  if (first > 0 && first >= names.size()) return error(404);
  std::vector<Entry> entries;
  for (std::size_t i = first; i < names.size() && i < first + PAGE_ENTRIES; ++i) {
    std::string name = names[i];
    const bool folder = !name.empty() && name.back() == '/';
    if (folder) name.pop_back();
    std::vector<std::string> p = parts;
    p.push_back(name);
    entries.push_back(describe(p, folder));
  }
  const std::string self = "/opds" + encodePath(parts);
  std::string up;
  // The parent is the path without its last part, so for "a" it is plain "/opds". The root gets no
  // up link.
  if (!parts.empty()) up = "/opds" + encodePath({parts.begin(), parts.end() - 1});
  const std::string title = parts.empty() ? _root.filename().string() : parts.back();
  Response out;
  out.body = write(title, self, up, entries, names.size(), first, {});
  // Uses the same rule as write(), so the header and the feed's own self link name the same kind.
  out.headers.emplace_back("Content-Type", std::string("application/atom+xml;profile=opds-catalog;kind=") +
                                               (std::any_of(entries.begin(), entries.end(),
                                                            [](const Entry& e) { return !e.folder; })
                                                    ? "acquisition"
                                                    : "navigation") +
                                               ";charset=utf-8");
  return out;
}

// Tells a reader program how to form search addresses; the results themselves come from search().
Response Catalog::openSearch(const Request& r) const {
  const auto host = r.header("host");
  // The address is absolute when the Host header is fit to repeat, and otherwise relative to the
  // server.
  const std::string base = host && plainHost(*host) ? "http://" + *host : std::string();
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeDefaultNamespace(OPENSEARCH_NS);
  w.writeStartElement(OPENSEARCH_NS, "OpenSearchDescription");
  w.writeTextElement(OPENSEARCH_NS, "ShortName", "paxu-server");
  w.writeTextElement(OPENSEARCH_NS, "Description", "Comics and folders by name");
  w.writeTextElement(OPENSEARCH_NS, "InputEncoding", "UTF-8");
  w.writeTextElement(OPENSEARCH_NS, "OutputEncoding", "UTF-8");
  w.writeEmptyElement(OPENSEARCH_NS, "Url");
  w.writeAttribute("type", ACQUISITION);
  w.writeAttribute("template", QString::fromStdString(base + "/search?q={searchTerms}"));
  w.writeEndElement();
  w.writeEndDocument();
  Response out;
  out.body = bytesOf(xml);
  out.headers.emplace_back("Content-Type", "application/opensearchdescription+xml; charset=utf-8");
  return out;
}

// Each request walks the tree anew; no index is kept. Folder and result limits bound the work, so
// in a very large tree the total reported is what was found before stopping.
Response Catalog::search(const Request& r) const {
  const auto q = r.param("q");
  // The limit of 256 counts bytes, not characters.
  if (!q || q->empty() || q->size() > 256) return error(400, "no search terms");
  const auto pageNo = number(r, "page");
  if (pageNo && *pageNo < 0) return error(400, "bad feed page");
  const QString terms = QString::fromUtf8(*q).trimmed();
  if (terms.isEmpty()) return error(400, "no search terms");
  // Breadth first through the tree, in each folder's own order.
  FolderBackend backend(_root);
  std::vector<std::vector<std::string>> found;
  std::vector<bool> foundFolder;
  // Starts with one empty path, which is the root itself.
  std::deque<std::vector<std::string>> folders{{}};
  std::size_t walked = 0;
  while (!folders.empty() && walked < SEARCH_FOLDERS && found.size() < SEARCH_RESULTS) {
    const std::vector<std::string> dir = std::move(folders.front());
    folders.pop_front();
    // Counted before listing, so folders that can't be read use up the limit too.
    ++walked;
    std::vector<std::string> names;
    std::string why;
    if (!backend.list(dir, "/", names, why)) continue;
    for (std::string name : names) {
      const bool folder = !name.empty() && name.back() == '/';
      if (folder) name.pop_back();
      std::vector<std::string> p = dir;
      p.push_back(name);
      // Matches the last name only, extension included, and not the folders above it. The result
      // limit is tested again here because a single folder may hold more matches than are still
      // allowed.
      if (QString::fromUtf8(name).contains(terms, Qt::CaseInsensitive) &&
          found.size() < SEARCH_RESULTS) {
        found.push_back(p);
        foundFolder.push_back(folder);
      }
      // Must come after the copy into found, as p is moved away. A folder is searched whether or
      // not its own name matches.
      if (folder) folders.push_back(std::move(p));
    }
  }
  // Unlike in feed(), a page past the end gives a feed without entries.
  const std::size_t first = std::size_t(pageNo.value_or(0)) * PAGE_ENTRIES;
  std::vector<Entry> entries;
  for (std::size_t i = first; i < found.size() && i < first + PAGE_ENTRIES; ++i) {
    entries.push_back(describe(found[i], foundFolder[i]));
    entries.back().located = true;
  }
  Response out;
  // The terms go into the title as typed, where the XML writer escapes them, but percent-encoded
  // into the links to further pages.
  out.body = write("Search: " + *q, "/search", "/opds", entries, found.size(), first,
                   "q=" + percentEncode(*q));
  out.headers.emplace_back("Content-Type", std::string(ACQUISITION) + ";charset=utf-8");
  return out;
}

// Sends an archive as it is on disk, whole or as one byte range. The data is not loaded here: the
// Response carries a callback that reads it piece by piece.
Response Catalog::file(const Request& r, const std::vector<std::string>& parts) const {
  FolderBackend backend(_root);
  if (backend.kind(parts) != FolderBackend::Kind::Archive) return error(404);
  std::string why;
  std::shared_ptr<ArchiveFile> f = ArchiveFile::open(backend.resolve(parts).string(), why);
  if (!f) return error(404, "archive not sent: " + why);
  struct stat st {};
  ::stat(backend.resolve(parts).c_str(), &st);
  // Changes when the file is replaced, resized or written to: inode 12, 3000 bytes and a time of 7
  // s and 5 ns give "12-3000-7.5". A download can so be resumed only on the same content.
  const std::string etag = "\"" + std::to_string(st.st_ino) + "-" + std::to_string(f->size()) +
                           "-" + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + "\"";
  Response out;
  // Checks unchanged() after the read, so a file altered during a download makes it fail instead
  // of joining bytes of two versions. The captured pointer keeps the file open until the Response
  // is gone.
  out.read = [f](std::uint64_t pos, std::size_t n, std::uint8_t* o) {
    return f->read(pos, n, o) && f->unchanged();
  };
  out.keep = f;
  out.size = f->size();
  out.headers.emplace_back("Content-Type", archiveType(parts.back()));
  out.headers.emplace_back("Accept-Ranges", "bytes");
  out.headers.emplace_back("ETag", etag);
  out.headers.emplace_back("Last-Modified", httpDate(st.st_mtim.tv_sec));
  out.headers.emplace_back("Content-Disposition",
                           "attachment; filename*=UTF-8''" + percentEncode(parts.back()));
  // One range of bytes, as a download resumes; several ranges are answered with the whole.
  const auto range = r.header("range");
  const auto ifRange = r.header("if-range");
  // With an If-Range that is not exactly this tag, a date included, the range is ignored and the
  // whole file is sent, since the client's part may belong to older content.
  if (range && (!ifRange || *ifRange == etag) && range->substr(0, 6) == "bytes=" &&
      range->find(',') == std::string::npos) {
    const std::string spec = range->substr(6);
    const std::size_t dash = spec.find('-');
    // At most 19 digits, and 9999999999999999999 still fits 64 bits, so stoull can't throw.
    auto digits = [](const std::string& s) {
      return !s.empty() && s.size() < 20 &&
             std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash != std::string::npos) {
      const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
      const std::uint64_t size = f->size();
      std::uint64_t from = 0, to = 0;
      bool valid = true;
      if (digits(a)) {
        from = std::stoull(a);
        // An end past the file is cut to its last byte: of 1000 bytes, both "200-" and "200-5000"
        // give 200 to 999.
        to = digits(b) ? std::min<std::uint64_t>(std::stoull(b), size ? size - 1 : 0) : size - 1;
        valid = b.empty() || digits(b);
        // An end before the start, as in "500-200", makes the range invalid; it is then ignored
        // and the whole file is sent with status 200.
        if (valid && digits(b) && std::stoull(b) < from) valid = false;
      } else if (a.empty() && digits(b)) {
        // "-300" asks for the last 300 bytes: of 1000, that is 700 to 999. Asking for more than
        // there is gives the whole file from 0.
        const std::uint64_t n = std::min<std::uint64_t>(std::stoull(b), size);
        from = size - n;
        to = size - 1;
        if (n == 0) from = size;  // nothing is the last 0 bytes
      } else {
        valid = false;
      }
      if (valid) {
        // Also catches an empty file, for which size - 1 has wrapped around; the end must not be
        // used before this test.
        if (from >= size) {
          Response no = error(416);
          no.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
          return no;
        }
        out.status = 206;
        out.from = from;
        // Both ends are inclusive, so 200 to 999 is 800 bytes.
        out.size = to - from + 1;
        out.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                      std::to_string(to) + "/" +
                                                      std::to_string(size));
      }
    }
  }
  return out;
}

// Sends one page, scaled down when maxWidth is above 0. The caller must have ruled out a negative
// index; the upper bound is tested here. Whenever scaling is not possible or not worthwhile, the
// stored image is sent instead of an error.
Response Catalog::page(const Request& r, const std::vector<std::string>& parts, long index,
                       int maxWidth) const {
  FolderBackend backend(_root);
  if (backend.kind(parts) != FolderBackend::Kind::Archive) return error(404);
  // A page is known by its archive as it is now, its number and the width asked: a reader that
  // has it already gets a "not modified" and no bytes.
  const fs::path real = backend.resolve(parts);
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return error(404);
  const std::string etag = "\"" + std::to_string(st.st_ino) + "-" + std::to_string(st.st_size) +
                           "-" + std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + "-" + std::to_string(index) +
                           "-" + std::to_string(maxWidth) + "\"";
  auto cacheHeaders = [&](Response& out) {
    out.headers.emplace_back("ETag", etag);
    out.headers.emplace_back("Cache-Control", "private, max-age=3600");
  };
  // The header may list several tags, so ours is searched for within it. This comes before the
  // archive is opened, which makes the answer cheap.
  if (const auto known = r.header("if-none-match");
      known && (known->find(etag) != std::string::npos || *known == "*")) {
    Response same;
    same.status = 304;
    cacheHeaders(same);
    return same;
  }
  std::int32_t count = 0;
  std::uint64_t size = 0;
  std::string why;
  // Has to succeed before page() is called on the same backend, as it sets the archive that pages
  // are then read from.
  if (!backend.openPages(parts, count, size, why)) return error(404, "pages not served: " + why);
  if (index >= count) return error(404);
  remote::PageBytes bytes;
  switch (backend.page(std::int32_t(index), bytes, why)) {
    case FolderBackend::PageRead::Ok:
      break;
    case FolderBackend::PageRead::NoSuchPage:
      return error(404);
    case FolderBackend::PageRead::Unreadable:
      return error(500, "page not sent: " + why);
  }
  // Its start tells its kind.
  std::uint8_t head[16] = {};
  const std::size_t headSize = std::min(bytes.size, sizeof head);
  // A page comes either in memory, with data set, or through read; both cases have to be handled
  // wherever its bytes are needed.
  if (bytes.data)
    std::copy(bytes.data, bytes.data + headSize, head);
  else if (!bytes.read(0, headSize, head))
    return error(500, "page not sent: read failed");
  const std::string type = imageType(head, headSize);

  // The page as stored, and the fallback for each way scaling can fail. A page not in memory is
  // passed on as a callback, together with the keep that belongs to it.
  auto original = [&] {
    Response out;
    out.headers.emplace_back("Content-Type", type);
    cacheHeaders(out);
    if (bytes.data) {
      out.body.assign(bytes.data, bytes.data + bytes.size);
    } else {
      out.read = bytes.read;
      out.keep = bytes.keep;
      out.size = bytes.size;
    }
    return out;
  };
  if (maxWidth <= 0) return original();
  maxWidth = std::max(maxWidth, MIN_WIDTH);
  // The tag already holds the file's state, page number and width, so an altered archive never
  // finds its old scaled pages; those drop out as the cache fills.
  const std::string key = real.string() + "\n" + etag;
  auto scaledAnswer = [&](const Scaled& s) {
    Response out;
    out.headers.emplace_back("Content-Type", s.type);
    cacheHeaders(out);
    out.body = *s.bytes;
    return out;
  };
  {
    std::lock_guard lock(_m);
    for (auto it = _scaled.begin(); it != _scaled.end(); ++it)
      if (it->key == key) {
        // Moves the entry to the front, which keeps the list in order of last use. splice leaves
        // the iterator valid, so it can still be read for the answer.
        _scaled.splice(_scaled.begin(), _scaled, it);
        return scaledAnswer(*it);
      }
  }
  std::vector<std::uint8_t> whole;
  if (!bytes.data) {
    whole.resize(bytes.size);
    if (!bytes.read(0, whole.size(), whole.data())) return error(500, "page not sent: read failed");
  }
  const std::uint8_t* data = bytes.data ? bytes.data : whole.data();
  // What the file declares is held against what it holds before a decoder trusts it; one
  // that lies, or claims too many pixels to decode here, goes as it is.
  if (!ImageCheck::check(data, bytes.size).empty()) return original();
  // fromRawData does not copy, so bytes and whole have to outlive the reader; both live until the
  // method returns.
  QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(bytes.size));
  QBuffer inBuf(&in);
  inBuf.open(QIODevice::ReadOnly);
  QImageReader reader(&inBuf);
  const QSize s = reader.size();
  // size() asks for the dimensions without decoding the picture, so oversized ones are turned away
  // early. Pages already narrow enough are never enlarged.
  if (!s.isValid() || s.width() <= maxWidth || tooLargeToScale(s)) return original();
  // Keeps the proportions: 2000 x 3000 at width 800 becomes 1200 high. A very flat image, 20000 x
  // 10 at width 100, would round down to 0, hence the minimum of 1.
  const int height = std::max(1, int(std::int64_t(s.height()) * maxWidth / s.width()));
  // Set before read(), so that formats able to do so scale while decoding, which saves time and
  // memory.
  reader.setScaledSize(QSize(maxWidth, height));
  QImage image = reader.read();
  if (image.isNull()) return original();
  if (image.width() != maxWidth)
    image = image.scaled(maxWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray encoded;
  QBuffer outBuf(&encoded);
  outBuf.open(QIODevice::WriteOnly);
  // JPEG has no transparency, so an image with an alpha channel is written as PNG.
  const bool alpha = image.hasAlphaChannel();
  QImageWriter writer(&outBuf, alpha ? "png" : "jpeg");
  if (!alpha) writer.setQuality(85);
  if (!writer.write(image)) return original();
  Scaled made{key, std::make_shared<const std::vector<std::uint8_t>>(bytesOf(encoded)),
              alpha ? "image/png" : "image/jpeg"};
  // Taken again only now that the slow work is done. The list and its byte count must change under
  // the same lock, or the limit below would be measured wrongly.
  std::lock_guard lock(_m);
  _scaled.push_front(made);
  _scaledBytes += made.bytes->size();
  // Drops the least recently used pages from the back. A single page larger than the whole limit
  // removes itself as well; the answer still works, since made holds its own reference to the
  // bytes.
  while (_scaledBytes > SCALED_CACHE_BYTES && !_scaled.empty()) {
    _scaledBytes -= _scaled.back().bytes->size();
    _scaled.pop_back();
  }
  return scaledAnswer(made);
}

}  // namespace paxu::server::http
