/*
 * Runs the server's side of one connection as a state machine that does no socket work itself.
 * feed collects the client's bytes in _in, and step handles one complete message for the current
 * _phase, leaving replies, log lines and the wish to close in Output. The order is version,
 * challenge echo, request, separator, then a length the client must acknowledge before its payload
 * follows. A folder list pauses the session in Listing: the caller takes listJob, runs buildList
 * and hands the result to listed. Page requests instead go round between PageIndex and Ok until
 * the session ends.
 */
#include "formats/RemoteServerSession.h"

#include <algorithm>

#include "formats/RemoteProtocol.h"

namespace paxu::remote {

// Splits a client's path into names below the root: "/a/b/" gives a and b with isFolder set, and
// "/" gives no parts with isFolder set. Any failure empties parts, so a caller never holds half a
// path.
bool splitClientPath(std::string_view path, std::string_view separator,
                     std::vector<std::string>& parts, bool& isFolder, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    parts.clear();
    return false;
  };
  parts.clear();
  if (separator != "/" && separator != "\\") return fail("unknown separator");
  if (path.size() > MAX_PATH_BYTES) return fail("path too long");
  if (path.empty() || path.substr(0, 1) != separator) return fail("path not below the root");
  // A NUL would end the path early in any C string interface, which would then name something
  // other than what was checked here.
  if (path.find('\0') != std::string_view::npos) return fail("NUL in path");
  isFolder = path.back() == separator[0];
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    const std::size_t cut = rest.find(separator[0]);
    const std::string_view part = rest.substr(0, cut);
    if (part.empty()) return fail("empty path part");
    if (part == "." || part == "..") return fail("dot part in path");
    if (part.front() == '.') return fail("hidden name in path");
    // The path was cut at its own separator, so this catches the other one, as in "a\b" when the
    // separator is "/".
    if (part.find('/') != std::string_view::npos || part.find('\\') != std::string_view::npos)
      return fail("separator inside a name");
    parts.emplace_back(part);
    if (cut == std::string_view::npos) break;
    rest = rest.substr(cut + 1);
  }
  return true;
}

RemoteServerSession::RemoteServerSession(RemoteServerBackend& backend,
                                         std::vector<std::uint8_t> challenge)
    : _backend(backend), _challenge(std::move(challenge)) {
  // An empty challenge would count as echoed before the client had sent anything, so there is
  // always at least one byte to wait for.
  if (_challenge.empty()) _challenge.push_back(0);
}

std::vector<std::uint8_t> RemoteServerSession::greeting() const {
  std::vector<std::uint8_t> out;
  putInt32(out, VERSION);
  return out;
}

// Ends the session for good: feed ignores everything after Done. The reason goes to the log only,
// and bytes already placed in out stay there.
void RemoteServerSession::drop(Output& out, const std::string& why) {
  _phase = Phase::Done;
  _in.clear();
  out.close = true;
  out.log.push_back("dropped: " + why);
}

void RemoteServerSession::feed(const std::uint8_t* data, std::size_t size, Output& out) {
  if (_phase == Phase::Done) return;
  if (size) _in.insert(_in.end(), data, data + size);
  while (_phase != Phase::Done && step(out)) {
  }
  // Checked after the steps, so only bytes that no step could use yet count, such as those piling
  // up during Listing.
  if (_phase != Phase::Done && _in.size() > MAX_PENDING_BYTES) drop(out, "too many bytes");
}

RemoteServerSession::ListJob RemoteServerSession::listJob() const {
  ListJob job{_parts, _separator, _separator};
  // Parts a and b with "/" give "/a/b/", and no parts give "/", so the path ends with the
  // separator in both cases.
  for (const std::string& p : _parts) job.directoryPath += p + _separator;
  return job;
}

void RemoteServerSession::listed(std::vector<std::uint8_t> payload, const std::string& error,
                                 Output& out) {
  // The session may have ended while the list was being built; a late result is then ignored.
  if (_phase != Phase::Listing) return;
  if (!error.empty()) return drop(out, "list failed: " + error);
  _payload = std::move(payload);
  // Only the length goes out now. The payload waits in _payload until the client acknowledges it,
  // and its EOT is already counted, since encodeList appended it.
  putUint32(out.bytes, std::uint32_t(_payload.size()));
  _phase = Phase::Ok;
  // Bytes the client sent ahead (its acknowledgement) are handled now.
  feed(nullptr, 0, out);
}

// Works from its arguments and touches no session state, so it can run while the session goes on
// taking bytes. The result goes back through listed.
bool RemoteServerSession::buildList(RemoteServerBackend& backend, const ListJob& job,
                                    std::vector<std::uint8_t>& payload, std::string& note,
                                    std::string& error) {
  std::vector<std::string> names;
  if (!backend.list(job.parts, job.separator, names, error)) return false;
  std::size_t kept = 0, bytes = 0;
  // Keeps a prefix: the loop stops at the first name that would pass the byte budget, even if a
  // shorter one further on would fit.
  while (kept < names.size() && kept < LIST_MAX_NAMES &&
         bytes + names[kept].size() <= LIST_MAX_NAME_BYTES)
    bytes += names[kept++].size();
  note.clear();
  if (kept < names.size()) {
    // Taken before the resize, which loses it: with 900 of 1000 names kept, the last entry reads
    // "100 more not listed".
    const std::size_t total = names.size();
    names.resize(kept);
    // A name without the separator that no archive has: a reader sees it last in the list.
    names.push_back("\u2026 " + std::to_string(total - kept) + " more not listed");
    note = "list of " + job.directoryPath + " cut to " + std::to_string(kept) + " of " +
           std::to_string(total) + " entries";
  }
  payload = encodeList(job.directoryPath, names);
  if (payload.size() > MAX_LIST_BYTES) {
    error = "list larger than the limit";
    return false;
  }
  return true;
}

// Handles one message if it is complete; false when more bytes are needed or the session ended.
bool RemoteServerSession::step(Output& out) {
  auto consume = [&](std::size_t n) { _in.erase(_in.begin(), _in.begin() + n); };
  switch (_phase) {
    case Phase::Version: {
      if (_in.size() < 4) return false;
      const std::int32_t v = getInt32(_in.data());
      consume(4);
      // With VERSION at 1, clients announcing 0 or 1 are accepted.
      if (v < 0 || v > VERSION) {
        drop(out, "unknown client version " + std::to_string(v));
        return false;
      }
      out.bytes.insert(out.bytes.end(), _challenge.begin(), _challenge.end());
      _phase = Phase::Echo;
      return true;
    }
    case Phase::Echo: {
      // Waits for the whole echo, since std::equal below reads as many bytes from _in as the
      // challenge has.
      if (_in.size() < _challenge.size()) return false;
      const bool same = std::equal(_challenge.begin(), _challenge.end(), _in.begin());
      consume(_challenge.size());
      if (!same) {
        drop(out, "challenge not echoed");
        return false;
      }
      putUtf(out.bytes, "paxu-server");
      _phase = Phase::Request;
      return true;
    }
    case Phase::Request:
      return takeRequest(out);
    case Phase::Separator: {
      if (_in.size() < 2) return false;
      const std::size_t n = getUint16(_in.data());
      // Judged from the count alone, so an oversized length ends the session at once instead of
      // making it wait for bytes.
      if (n > MAX_SEPARATOR_BYTES) {
        drop(out, "separator too long");
        return false;
      }
      if (_in.size() < 2 + n) return false;
      std::string sep;
      readUtf(_in.data(), 2 + n, sep);
      consume(2 + n);
      if (sep != "/" && sep != "\\") {
        drop(out, "unknown separator");
        return false;
      }
      if (_answer == FILELIST) {
        // Built by the caller, off the connection's thread: a huge folder takes a while.
        _separator = sep;
        out.listWanted = true;
        _phase = Phase::Listing;
        return false;
      } else if (_answer == ZIPFILE) {
        // The EOT is counted in: an archive of 1000 bytes is announced as 1001.
        putUint32(out.bytes, std::uint32_t(_size + 1));
      } else {
        putInt32(out.bytes, _pageCount);
        // This size is not held to MAX_ARCHIVE_BYTES, so it is capped to fit 32 bits. A plain cast
        // would report a 5 GiB archive as 1 GiB.
        putUint32(out.bytes, std::uint32_t(std::min<std::uint64_t>(_size, 0xFFFFFFFFu)));
        _phase = Phase::PageIndex;
        return true;
      }
      _phase = Phase::Ok;
      return true;
    }
    case Phase::Ok: {
      if (_in.size() < 4) return false;
      const std::int32_t ok = getInt32(_in.data());
      consume(4);
      if (ok != OK) {
        drop(out, "no acknowledgement");
        return false;
      }
      // _answer tells which payload the acknowledgement releases. A page leads back to PageIndex
      // for the next request; a list or a whole archive ends the session.
      if (_answer == GET_FILEPAGE) {
        _phase = Phase::PageIndex;
        if (_pageFailed) {
          // A page payload without its EOT: the client drops it and opens the stream again.
          out.bytes.push_back(0);
          _pageFailed = false;
          return true;
        }
        // out has room for one page, so handling a further request in the same call could
        // overwrite it.
        out.page = std::move(_page);
        _page = {};
        // One page per call: what follows waits for resume().
        return false;
      }
      if (_answer == FILELIST) {
        out.bytes.insert(out.bytes.end(), _payload.begin(), _payload.end());
        _payload.clear();
      } else {
        out.sendWhole = true;
        // The size without the EOT, one less than the length announced earlier.
        out.wholeSize = _size;
      }
      out.close = true;
      _phase = Phase::Done;
      return false;
    }
    case Phase::PageIndex: {
      if (_in.size() < 4) return false;
      const std::int32_t index = getInt32(_in.data());
      consume(4);
      std::string error;
      _page = {};
      ++_pagesAsked;
      const RemoteServerBackend::PageRead read = _backend.page(index, _page, error);
      if (read == RemoteServerBackend::PageRead::NoSuchPage ||
          (!_page.data && _page.size && !_page.read)) {
        drop(out, "page " + std::to_string(index) + ": " + error);
        return false;
      }
      // Equality is refused as well because the EOT takes one more byte: 67108863 bytes is the
      // largest page that fits the 67108864 limit.
      if (read == RemoteServerBackend::PageRead::Ok && _page.size >= MAX_PAGE_BYTES) {
        error = "larger than the page limit";
        _page = {};
      }
      // A page also counts as failed when error holds text, which is how the size check above
      // makes its refusal known.
      _pageFailed = read != RemoteServerBackend::PageRead::Ok || !error.empty();
      if (_pageFailed) {
        out.log.push_back("page " + std::to_string(index) + " of " + _path + " failed: " + error);
        // A failed page keeps the session open. It is announced as a single byte, and the Ok phase
        // sends 0 for it once the client acknowledges.
        putUint32(out.bytes, 1);
      } else {
        out.log.push_back("page " + std::to_string(index) + " of " + _path);
        putUint32(out.bytes, std::uint32_t(_page.size + 1));
      }
      // Overrides the answer to the original request, so the next acknowledgement is taken as one
      // for a page.
      _answer = GET_FILEPAGE;
      _phase = Phase::Ok;
      return true;
    }
    case Phase::Listing:
    case Phase::Done:
      // Nothing is read from _in here; during Listing the bytes stay queued until listed moves the
      // phase on.
      return false;
  }
  return false;
}

// Reads the request without consuming it: while part is still to come it returns false with _in
// intact, and the next call parses again from the start. Only a complete request is removed.
bool RemoteServerSession::takeRequest(Output& out) {
  if (_in.size() < 4) return false;
  const std::int32_t code = getInt32(_in.data());
  std::size_t used = 4;
  std::string sep, path;
  if (code == REQ_FILELIST) {
    sep = "/";
    path = "/";
  } else if (code == REQ_ZIPFILE || code == REQ_ZIPINFO) {
    if (_in.size() < used + 2) return false;
    const std::size_t sepLen = getUint16(_in.data() + used);
    if (sepLen > MAX_SEPARATOR_BYTES) {
      drop(out, "separator too long");
      return false;
    }
    if (_in.size() < used + 2 + sepLen + 4) return false;
    readUtf(_in.data() + used, 2 + sepLen, sep);
    used += 2 + sepLen;
    const std::uint32_t l = getUint32(_in.data() + used);
    used += 4;
    // The length includes the path's two count bytes, so it runs from 2 to 4098.
    if (l < 2 || l > MAX_PATH_BYTES + 2) {
      drop(out, "path length out of range");
      return false;
    }
    if (_in.size() < used + l) return false;
    // Fails unless the inner count is exactly l - 2, so the two lengths cannot disagree about
    // where the request ends.
    if (!readUtf(_in.data() + used, l, path)) {
      drop(out, "path length does not match");
      return false;
    }
    used += l;
  } else {
    drop(out, "unknown request " + std::to_string(code));
    return false;
  }
  _in.erase(_in.begin(), _in.begin() + used);
  bool isFolder = false;
  std::string why;
  if (!splitClientPath(path, sep, _parts, isFolder, &why)) {
    drop(out, "request " + std::to_string(code) + " refused: " + why);
    return false;
  }
  _request = code;
  _path = path;
  _kind = _backend.kind(_parts);
  if (_kind == RemoteServerBackend::Kind::Missing ||
      (isFolder && _kind != RemoteServerBackend::Kind::Folder)) {
    drop(out, "request " + std::to_string(code) + " refused: not found: " + path);
    return false;
  }
  out.log.push_back("request " + std::to_string(code) + " " + path);
  answer(out);
  // answer may have dropped the session, and setting the next phase regardless would bring it back
  // to life.
  if (_phase == Phase::Done) return false;
  _phase = Phase::Separator;
  return true;
}

// Step 7: the answer follows what the path is, whatever was asked.
void RemoteServerSession::answer(Output& out) {
  // A folder gets a list even when the client asked for an archive or its info.
  if (_kind == RemoteServerBackend::Kind::Folder) {
    _answer = FILELIST;
  } else if (_request == REQ_ZIPFILE) {
    std::string error;
    if (!_backend.wholeSize(_parts, _size, error)) return drop(out, "archive: " + error);
    // Refused before any answer code is written, with the EOT counted towards the limit.
    if (_size + 1 > MAX_ARCHIVE_BYTES) return drop(out, "archive larger than the limit");
    _answer = ZIPFILE;
  } else {
    // Only REQ_ZIPINFO gets here: REQ_FILELIST always asks for "/", which takeRequest refuses
    // unless it is a folder.
    std::string error;
    if (!_backend.openPages(_parts, _pageCount, _size, error))
      return drop(out, "archive not opened: " + error);
    _answer = ZIPINFO;
  }
  // Comes last, so an archive that fails above sends no answer code before the connection closes.
  putInt32(out.bytes, _answer);
}

}  // namespace paxu::remote
