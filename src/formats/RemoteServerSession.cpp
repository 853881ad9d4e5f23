/*
 * Runs the server's side of one connection as a state machine fed with bytes in pieces of whatever
 * size. feed collects them in _in and calls step until a message is incomplete or the session
 * ends; replies, log lines and the close flag gather in Output for the caller to carry out. The
 * phases go from version through challenge echo, request and separator to the acknowledgement, and
 * for an opened archive page index and acknowledgement then alternate. A broken rule ends in drop,
 * after which further input is ignored.
 */
#include "formats/RemoteServerSession.h"

#include <algorithm>

#include "formats/RemoteProtocol.h"

namespace paxu::remote {

bool splitClientPath(std::string_view path, std::string_view separator,
                     std::vector<std::string>& parts, bool& isFolder, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    parts.clear();
    return false;
  };
  parts.clear();
  // Has to come first, since separator[0] is read below.
  if (separator != "/" && separator != "\\") return fail("unknown separator");
  if (path.size() > MAX_PATH_BYTES) return fail("path too long");
  if (path.empty() || path.substr(0, 1) != separator) return fail("path not below the root");
  if (path.find('\0') != std::string_view::npos) return fail("NUL in path");
  // "/a/b/" gives the parts a and b with isFolder true; "/" alone gives no parts and is a folder
  // too.
  isFolder = path.back() == separator[0];
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    const std::size_t cut = rest.find(separator[0]);
    const std::string_view part = rest.substr(0, cut);
    // "//a" ends here. A trailing separator does not, because rest is then empty and the loop
    // stops.
    if (part.empty()) return fail("empty path part");
    if (part == "." || part == "..") return fail("dot part in path");
    if (part.front() == '.') return fail("hidden name in path");
    // The part was cut at the client's own separator, so only the other one can still turn up, as
    // in "/a\b".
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
  // An empty challenge would let the echo phase pass without a byte from the client.
  if (_challenge.empty()) _challenge.push_back(0);
}

std::vector<std::uint8_t> RemoteServerSession::greeting() const {
  std::vector<std::uint8_t> out;
  // feed never produces these bytes, so the caller has to send them itself.
  putInt32(out, VERSION);
  return out;
}

void RemoteServerSession::drop(Output& out, const std::string& why) {
  _phase = Phase::Done;
  // Unread input is discarded, but replies already placed in out.bytes stay there.
  _in.clear();
  out.close = true;
  out.log.push_back("dropped: " + why);
}

void RemoteServerSession::feed(const std::uint8_t* data, std::size_t size, Output& out) {
  if (_phase == Phase::Done) return;
  _in.insert(_in.end(), data, data + size);
  // One delivery may hold several messages, or just part of one.
  while (_phase != Phase::Done && step(out)) {
  }
  // Checked after the steps, so only bytes that do not yet form a complete message count.
  if (_phase != Phase::Done && _in.size() > MAX_PENDING_BYTES) drop(out, "too many bytes");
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
      if (n > MAX_SEPARATOR_BYTES) {
        drop(out, "separator too long");
        return false;
      }
      if (_in.size() < 2 + n) return false;
      std::string sep;
      // Cannot fail: the size passed is built from the same count that readUtf compares it with.
      readUtf(_in.data(), 2 + n, sep);
      consume(2 + n);
      if (sep != "/" && sep != "\\") {
        drop(out, "unknown separator");
        return false;
      }
      if (_answer == FILELIST) {
        std::vector<std::string> names;
        std::string error;
        // The folder is listed only now because the backend is given the separator from this
        // message.
        if (!_backend.list(_parts, sep, names, error)) {
          drop(out, "list failed: " + error);
          return false;
        }
        std::string dir(sep);
        // The parts a and b with "/" become "/a/b/"; the root is just the separator.
        for (const std::string& p : _parts) dir += p + sep;
        _payload = encodeList(dir, names);
        if (_payload.size() > MAX_LIST_BYTES) {
          drop(out, "list larger than the limit");
          return false;
        }
        // Only the length goes out here. The list waits in _payload until the client acknowledges.
        putUint32(out.bytes, std::uint32_t(_payload.size()));
      } else if (_answer == ZIPFILE) {
        // The announced length has one byte more than _size, for the final EOT.
        putUint32(out.bytes, std::uint32_t(_size + 1));
      } else {
        putInt32(out.bytes, _pageCount);
        // A size beyond 32 bits is sent as the largest value that fits. The client answers with a
        // page index, not an acknowledgement.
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
      if (_answer == GET_FILEPAGE) {
        // The page is handed over and the member reset, then the session waits for the next index
        // instead of closing.
        out.page = std::move(_page);
        _page = {};
        _phase = Phase::PageIndex;
        return true;
      }
      if (_answer == FILELIST) {
        out.bytes.insert(out.bytes.end(), _payload.begin(), _payload.end());
        _payload.clear();
      } else {
        // The archive's bytes do not pass through out.bytes; the caller is told to send them, with
        // the size excluding the EOT.
        out.sendWhole = true;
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
      // The index is passed on as received, so the backend decides whether it is in range. A page
      // with a size but no data counts as a failure.
      if (!_backend.page(index, _page, error) || (!_page.data && _page.size)) {
        drop(out, "page " + std::to_string(index) + ": " + error);
        return false;
      }
      // Equality is refused too, because the EOT adds a byte: 67108863 bytes is the largest page
      // that fits.
      if (_page.size >= MAX_PAGE_BYTES) {
        drop(out, "page " + std::to_string(index) + " larger than the page limit");
        return false;
      }
      out.log.push_back("page " + std::to_string(index) + " of " + _path);
      putUint32(out.bytes, std::uint32_t(_page.size + 1));
      // Makes the Ok phase deliver the page rather than a list or a whole archive.
      _answer = GET_FILEPAGE;
      _phase = Phase::Ok;
      return true;
    }
    case Phase::Done:
      return false;
  }
  return false;
}

bool RemoteServerSession::takeRequest(Output& out) {
  if (_in.size() < 4) return false;
  const std::int32_t code = getInt32(_in.data());
  // Nothing is removed from _in until the whole request is there; a short one is parsed again from
  // the start on the next feed. Request 51 with "/" and "/a" takes 4 + 3 + 4 + 4 = 15 bytes.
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
    // The length includes the path's two-byte count, which explains both the minimum of 2 and the
    // 2 added to the limit.
    if (l < 2 || l > MAX_PATH_BYTES + 2) {
      drop(out, "path length out of range");
      return false;
    }
    if (_in.size() < used + l) return false;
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
  // A trailing separator promises a folder, so "/a.zip/" is refused when it names a file.
  if (_kind == RemoteServerBackend::Kind::Missing ||
      (isFolder && _kind != RemoteServerBackend::Kind::Folder)) {
    drop(out, "request " + std::to_string(code) + " refused: not found: " + path);
    return false;
  }
  out.log.push_back("request " + std::to_string(code) + " " + path);
  answer(out);
  // answer reports failure only through the phase, which must not be overwritten after a drop.
  if (_phase == Phase::Done) return false;
  _phase = Phase::Separator;
  return true;
}

// Step 7: the answer follows what the path is, whatever was asked.
void RemoteServerSession::answer(Output& out) {
  if (_kind == RemoteServerBackend::Kind::Folder) {
    _answer = FILELIST;
  } else if (_request == REQ_ZIPFILE) {
    std::string error;
    if (!_backend.wholeSize(_parts, _size, error)) return drop(out, "archive: " + error);
    if (_size + 1 > MAX_ARCHIVE_BYTES) return drop(out, "archive larger than the limit");
    _answer = ZIPFILE;
  } else {
    // Only REQ_ZIPINFO gets here: REQ_FILELIST asks for "/", which has already been required to be
    // a folder.
    std::string error;
    if (!_backend.openPages(_parts, _pageCount, _size, error))
      return drop(out, "archive not opened: " + error);
    _answer = ZIPINFO;
  }
  // Reached only when nothing was dropped, so a refused request sends no answer code.
  putInt32(out.bytes, _answer);
}

}  // namespace paxu::remote
