#pragma once
// HTTP/1.1 requests as the catalog side reads them: one request at a time from the front of what
// a client sent, with bounded lines and headers, and request paths decoded into the names they
// stand for. Only GET and HEAD exist here; a request with a body is refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace paxu::server::http {

// The request line, and the request line and headers together.
constexpr std::size_t MAX_REQUEST_LINE_BYTES = 8 * 1024;
constexpr std::size_t MAX_HEADER_BYTES = 32 * 1024;
constexpr std::size_t MAX_HEADER_FIELDS = 100;

struct Request {
  std::string method;
  std::string path;   // the target's path, still percent-encoded
  std::string query;  // after '?', still encoded; empty when none
  int minorVersion = 1;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  bool keepAlive = true;
  std::string peer;  // the client's address, as the server tells it

  // The value of a header (the first one of that name), or nullopt.
  std::optional<std::string> header(std::string_view lowerName) const;
  // The value of a query parameter, decoded ('+' is a space), or nullopt.
  std::optional<std::string> param(std::string_view name) const;
};

enum class Parse { NeedMore, Done, Bad };

// Reads one request from the front of in. Done: the request and the bytes it took (consumed).
// Bad: the status to answer with (400, 405, 413, 414, 431, 501, 505) and why.
Parse parseRequest(std::string_view in, Request& out, std::size_t& consumed, int& status,
                   std::string& why);

// The names a path below a route stands for: each segment percent-decoded once. False for any
// segment that is empty (but a final slash), "." or "..", hidden, or that decodes to a slash,
// a backslash, a NUL or a bad escape: such a path names nothing.
bool decodePath(std::string_view encoded, std::vector<std::string>& names);

// Percent-decodes s; false on a bad escape.
bool percentDecode(std::string_view s, std::string& out, bool plusIsSpace = false);
// Percent-encodes every byte but the unreserved ones (and '/' when keepSlash).
std::string percentEncode(std::string_view s, bool keepSlash = false);

}  // namespace paxu::server::http
