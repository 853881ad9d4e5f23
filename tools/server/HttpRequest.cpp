/*
 * Turns the bytes at the front of a connection's buffer into a Request, and converts between
 * percent-encoded text and plain names. parseRequest keeps no state between calls: it starts over
 * from the front each time, finds where the header section ends and only then splits it, so on
 * NeedMore the caller simply calls again with more bytes. The Request holds path and query still
 * encoded; decodePath and Request::param decode them later, both through percentDecode.
 */
#include "HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace paxu::server::http {

namespace {

// The characters HTTP allows in a token, which methods and header names must consist of. The
// argument is unsigned because std::isalnum is undefined for negative values.
bool isTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(char(c)) != std::string_view::npos;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a comma-separated header value holds the token (as Connection does).
bool hasToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    // Each piece is trimmed and lowered but token is not, so token must be given in lower case:
    // "keep-alive, Close" holds "close".
    if (lower(trim(value.substr(0, comma))) == token) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

Parse bad(int code, const char* text, int& status, std::string& why) {
  status = code;
  why = text;
  return Parse::Bad;
}

}  // namespace

// The comparison is exact and parseRequest stores names lowered, so a name passed with capitals
// finds nothing.
std::optional<std::string> Request::header(std::string_view lowerName) const {
  for (const auto& [name, value] : headers)
    if (name == lowerName) return value;
  return std::nullopt;
}

std::optional<std::string> Request::param(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    const std::size_t amp = q.find('&');
    const std::string_view pair = q.substr(0, amp);
    const std::size_t eq = pair.find('=');
    std::string key;
    // A key that does not decode is passed over. The first matching key decides: "q" alone gives
    // an empty string, "q=a+b" gives "a b", and "q=%zz" gives nullopt even if a later pair has a
    // good q.
    if (percentDecode(pair.substr(0, eq), key, true) && key == name) {
      std::string value;
      if (eq == std::string_view::npos) return value;
      if (percentDecode(pair.substr(eq + 1), value, true)) return value;
      return std::nullopt;
    }
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

Parse parseRequest(std::string_view in, Request& out, std::size_t& consumed, int& status,
                   std::string& why) {
  // Empty lines before a request are allowed (a client's stray CRLF after a previous one).
  std::size_t start = 0;
  while (start < in.size() && (in[start] == '\r' || in[start] == '\n')) ++start;
  // What cannot begin a method is refused at once, not after the limits fill up.
  for (std::size_t i = start; i < in.size() && in[i] != ' '; ++i)
    if (!isTokenChar(static_cast<unsigned char>(in[i])) || i - start > 16)
      return bad(400, "not an HTTP request", status, why);

  const std::size_t lineEnd = in.find('\n', start);
  if (lineEnd == std::string_view::npos) {
    // The limit also holds for a line still arriving, so one that never ends is refused instead of
    // waited for.
    if (in.size() - start > MAX_REQUEST_LINE_BYTES)
      return bad(414, "request line too long", status, why);
    return Parse::NeedMore;
  }
  if (lineEnd - start > MAX_REQUEST_LINE_BYTES)
    return bad(414, "request line too long", status, why);
  // The header section ends with an empty line.
  std::size_t end = std::string_view::npos, pos = lineEnd + 1;
  for (;;) {
    const std::size_t next = in.find('\n', pos);
    if (next == std::string_view::npos) break;
    const std::string_view line = in.substr(pos, next - pos);
    // Lines may end in CRLF or a bare LF, so the empty line shows up here as nothing or as a lone
    // CR.
    if (line.empty() || line == "\r") {
      end = next + 1;
      break;
    }
    pos = next + 1;
  }
  if (end == std::string_view::npos) {
    if (in.size() - start > MAX_HEADER_BYTES)
      return bad(431, "request headers too large", status, why);
    return Parse::NeedMore;
  }
  if (end - start > MAX_HEADER_BYTES) return bad(431, "request headers too large", status, why);

  auto chomp = [](std::string_view l) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
  };
  // Cleared only once the whole section is present, so NeedMore leaves out as it was. Fields the
  // caller sets itself, such as peer, must be set after this call.
  out = Request{};
  const std::string_view requestLine = chomp(in.substr(start, lineEnd - start));
  const std::size_t sp1 = requestLine.find(' ');
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
  // Exactly two spaces are required: "GET /a b HTTP/1.1" has a third and is refused, so a space in
  // a path must come as %20. When sp1 is missing, sp2 is npos too and the same test catches it.
  if (sp1 == 0 || sp2 == std::string_view::npos ||
      requestLine.find(' ', sp2 + 1) != std::string_view::npos)
    return bad(400, "malformed request line", status, why);
  out.method = std::string(requestLine.substr(0, sp1));
  std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = requestLine.substr(sp2 + 1);
  // Only "HTTP/1." and one digit pass. "HTTP/2" and "HTTP/1.10" still start with "HTTP/" and get
  // 505; anything else gets 400.
  if (version.size() != 8 || version.substr(0, 7) != "HTTP/1." || version[7] < '0' ||
      version[7] > '9')
    return version.substr(0, 5) == "HTTP/" ? bad(505, "HTTP version not supported", status, why)
                                           : bad(400, "malformed request line", status, why);
  out.minorVersion = version[7] - '0';
  for (char c : target)
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
      return bad(400, "malformed request target", status, why);
  // The absolute form names this server too: its path is what counts.
  if (target.substr(0, 7) == "http://" || target.substr(0, 8) == "https://") {
    const std::size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target.empty() || target.front() != '/')
    return bad(400, "request target is not a path", status, why);
  const std::size_t qmark = target.find('?');
  out.path = std::string(target.substr(0, qmark));
  if (qmark != std::string_view::npos) out.query = std::string(target.substr(qmark + 1));
  if (const std::size_t hash = out.query.find('#'); hash != std::string::npos)
    out.query.resize(hash);

  pos = lineEnd + 1;
  while (pos < end) {
    // Always finds a line end, because end lies just past a '\n' and pos is still before it.
    const std::size_t next = in.find('\n', pos);
    const std::string_view line = chomp(in.substr(pos, next - pos));
    pos = next + 1;
    if (line.empty()) break;
    // A leading space or tab would continue the previous header's value. Joining such lines is not
    // supported, so the request is refused rather than read differently from what was sent.
    if (line.front() == ' ' || line.front() == '\t')
      return bad(400, "folded header line", status, why);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      return bad(400, "malformed header line", status, why);
    for (char c : line.substr(0, colon))
      if (!isTokenChar(static_cast<unsigned char>(c)))
        return bad(400, "malformed header name", status, why);
    if (out.headers.size() >= MAX_HEADER_FIELDS)
      return bad(431, "too many header fields", status, why);
    // Repeated names are kept as separate entries in the order they came; header() returns the
    // first.
    out.headers.emplace_back(lower(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  }
  // Counts from the start of in, so the empty lines skipped before the request are removed with
  // it.
  consumed = end;

  const auto connection = out.header("connection");
  // HTTP/1.1 connections stay open unless the client says "close"; HTTP/1.0 ones close unless it
  // says "keep-alive".
  out.keepAlive = out.minorVersion >= 1 ? !(connection && hasToken(*connection, "close"))
                                        : (connection && hasToken(*connection, "keep-alive"));
  if (out.minorVersion >= 1 && !out.header("host"))
    return bad(400, "no Host header", status, why);
  if (out.method != "GET" && out.method != "HEAD")
    return bad(405, "only GET and HEAD are served", status, why);
  // Nothing here takes a body; one that came could not be told from the next request.
  if (out.header("transfer-encoding")) return bad(501, "request bodies are not taken", status, why);
  // A length of 0 announces no body, so what follows the headers is still the next request and it
  // may pass.
  if (const auto length = out.header("content-length"); length && trim(*length) != "0")
    return bad(413, "request bodies are not taken", status, why);
  return Parse::Done;
}

// Bytes are decoded in a single pass and the result is not looked at again: "%2541" gives "%41",
// not "A". On false, out holds what was decoded before the bad escape.
bool percentDecode(std::string_view s, std::string& out, bool plusIsSpace) {
  out.clear();
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      // Both digits must lie within s: in "%4" at i = 0, 2 >= 2 fails, while "%41" has size 3 and
      // passes.
      if (i + 2 >= s.size()) return false;
      const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      // For "%2F" this is 2 * 16 + 15 = 47, the slash.
      out.push_back(char(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes. A space,
// 0x20, becomes "%20", never '+', so the result decodes the same whether or not plusIsSpace is
// set.
std::string percentEncode(std::string_view s, bool keepSlash) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/')) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

bool decodePath(std::string_view encoded, std::vector<std::string>& names) {
  names.clear();
  // Drops one final slash only: "a/" names the same as "a", while "a//" leaves an empty segment
  // and is refused. An empty path or "/" succeeds with no names.
  if (!encoded.empty() && encoded.back() == '/') encoded.remove_suffix(1);
  if (encoded.empty()) return true;
  while (true) {
    const std::size_t slash = encoded.find('/');
    std::string name;
    // Splitting comes before decoding, so an encoded slash cannot create a segment: "a%2Fb" is one
    // name, "a/b", which the check below refuses. On false, names may already hold earlier
    // segments and must not be used.
    if (!percentDecode(encoded.substr(0, slash), name)) return false;
    if (name.empty() || name.front() == '.') return false;  // "", ".", "..", hidden names
    // The length 3 is given explicitly because the set contains a NUL, where a plain C string
    // would end.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return false;
    names.push_back(std::move(name));
    if (slash == std::string_view::npos) return true;
    encoded.remove_prefix(slash + 1);
  }
}

}  // namespace paxu::server::http
