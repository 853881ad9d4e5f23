/*
 * Decides what a catalog entry opens and prints entries as JSON. The link pickers scan an entry's
 * links in feed order, kind asks three of them in order of preference, and entriesJson prints what
 * the same pickers return. One table of media types, extensionFor, settles both whether a download
 * can be opened and which extension it gets. Two helpers stand apart: one fills in URL templates,
 * the other checks disk space before a download.
 */
#include "formats/OpdsFeed.h"

#include <cstdio>

namespace paxu {

namespace {

constexpr const char* REL_STREAM = "http://vaemendis.net/opds-pse/stream";
// Matched as a prefix, so longer relations built on it, such as the open-access one, count as
// acquisitions too.
constexpr const char* REL_ACQUISITION = "http://opds-spec.org/acquisition";
constexpr const char* REL_THUMBNAIL = "http://opds-spec.org/image/thumbnail";
// Also the beginning of REL_THUMBNAIL, so the one prefix test in navigation rules out both.
constexpr const char* REL_IMAGE = "http://opds-spec.org/image";

// Searching backwards from position 0 can only match at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The type without parameters ("application/atom+xml;profile=..." -> "application/atom+xml").
std::string bareType(const std::string& type) {
  // Without a semicolon find gives npos and the whole type is kept. "Application/PDF ; x=1"
  // becomes "application/pdf".
  std::string t = type.substr(0, type.find(';'));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return t;
}

bool isFeedType(const std::string& type) {
  const std::string t = bareType(type);
  return t == "application/atom+xml" || t == "application/xml" || t == "text/xml";
}

void appendJsonString(std::string& out, const std::string& s) {
  out += '"';
  // The bytes must be unsigned: as negative chars, those of UTF-8 text would fall under the 0x20
  // test and be escaped instead of copied.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

}  // namespace

// The pointer leads into links, as with the other pickers, and holds only until that vector
// changes.
const OpdsLink* OpdsEntry::stream() const {
  for (const auto& l : links)
    if (l.rel == REL_STREAM && !l.href.empty()) return &l;
  return nullptr;
}

// A link of a type the reader cannot open is passed over, not final: with an EPUB link first and a
// CBZ link second, the second is returned.
const OpdsLink* OpdsEntry::acquisition() const {
  for (const auto& l : links)
    if (startsWith(l.rel, REL_ACQUISITION) && opds::isOpenableType(l.type) && !l.href.empty())
      return &l;
  return nullptr;
}

// A feed type alone is not enough, since acquisition, stream and image links may carry an XML type
// as well.
const OpdsLink* OpdsEntry::navigation() const {
  for (const auto& l : links)
    if (isFeedType(l.type) && !startsWith(l.rel, REL_ACQUISITION) && l.rel != REL_STREAM &&
        !startsWith(l.rel, REL_IMAGE) && !l.href.empty())
      return &l;
  return nullptr;
}

// The first thumbnail wins wherever it stands; the first full image is only the fallback.
const OpdsLink* OpdsEntry::thumbnail() const {
  const OpdsLink* image = nullptr;
  for (const auto& l : links) {
    if (l.rel == REL_THUMBNAIL) return &l;
    if (l.rel == REL_IMAGE && !image) image = &l;
  }
  return image;
}

OpdsEntry::Kind OpdsEntry::kind() const {
  if (stream()) return Kind::Stream;
  if (acquisition()) return Kind::Acquisition;
  if (navigation()) return Kind::Navigation;
  return Kind::Other;
}

namespace opds {

bool downloadFits(std::int64_t announced, std::int64_t freeBytes) {
  // The margin is taken from the free side, so a huge announced size cannot overflow a sum. With
  // 600 MiB free, up to 88 MiB fits; an unknown size counts as 0 and needs just the margin.
  return freeBytes - DISK_MARGIN_BYTES >= (announced < 0 ? 0 : announced);
}

// With only n = 3 given, "/p/{n}?w={w}" becomes "/p/3?w=". Values are not scanned again for
// braces.
std::string expandTemplate(const std::string& tmpl,
                           const std::map<std::string, std::string>& values) {
  std::string out;
  out.reserve(tmpl.size());
  for (std::size_t i = 0; i < tmpl.size();) {
    // A brace that is never closed is copied as ordinary text.
    const std::size_t close = tmpl[i] == '{' ? tmpl.find('}', i) : std::string::npos;
    if (close == std::string::npos) {
      out += tmpl[i++];
      continue;
    }
    std::string name = tmpl.substr(i + 1, close - i - 1);
    if (!name.empty() && name.back() == '?') name.pop_back();
    if (auto it = values.find(name); it != values.end()) {
      // Encodes byte by byte: a slash becomes %2F and a two-byte UTF-8 letter becomes two escapes.
      for (unsigned char c : it->second) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
          out += char(c);
        } else {
          char buf[4];
          std::snprintf(buf, sizeof buf, "%%%02X", c);
          out += buf;
        }
      }
    }
    i = close + 1;
  }
  return out;
}

bool isOpenableType(const std::string& mediaType) { return !extensionFor(mediaType).empty(); }

// The empty result doubles as "cannot be opened", so a type added here is at once accepted by
// isOpenableType and acquisition.
std::string extensionFor(const std::string& mediaType) {
  const std::string t = bareType(mediaType);
  if (t == "application/zip" || t == "application/x-cbz" || t == "application/vnd.comicbook+zip")
    return "cbz";
  if (t == "application/x-cbr" || t == "application/vnd.comicbook-rar" ||
      t == "application/vnd.rar" || t == "application/x-rar-compressed")
    return "cbr";
  if (t == "application/x-cb7" || t == "application/x-7z-compressed") return "cb7";
  if (t == "application/x-cbt" || t == "application/x-tar") return "cbt";
  if (t == "application/pdf") return "pdf";
  return "";
}

const char* kindName(OpdsEntry::Kind kind) {
  switch (kind) {
    case OpdsEntry::Kind::Navigation:
      return "navigation";
    case OpdsEntry::Kind::Stream:
      return "stream";
    case OpdsEntry::Kind::Acquisition:
      return "acquisition";
    case OpdsEntry::Kind::Other:
      break;
  }
  return "other";
}

std::string entriesJson(const std::vector<OpdsEntry>& entries) {
  std::string out = "[";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const OpdsEntry& e = entries[i];
    out += i ? ",\n {" : "\n {";
    out += "\"title\": ";
    appendJsonString(out, e.title);
    out += ", \"kind\": ";
    appendJsonString(out, kindName(e.kind()));
    out += ", \"links\": {";
    bool first = true;
    // Skips links the entry lacks; first keeps the commas right whichever of them is the first
    // present.
    auto link = [&](const char* name, const OpdsLink* l) {
      if (!l) return;
      out += first ? "" : ", ";
      first = false;
      appendJsonString(out, name);
      out += ": ";
      appendJsonString(out, l->href);
    };
    link("stream", e.stream());
    link("acquisition", e.acquisition());
    link("navigation", e.navigation());
    link("thumbnail", e.thumbnail());
    out += "}";
    // Negative means the feed gave no count, so the field is left out; a count of 0 is printed.
    if (const OpdsLink* s = e.stream(); s && s->pseCount >= 0)
      out += ", \"pages\": " + std::to_string(s->pseCount);
    if (const OpdsLink* s = e.stream(); s && s->pseLastRead >= 0)
      out += ", \"lastRead\": " + std::to_string(s->pseLastRead);
    if (const OpdsLink* a = e.acquisition()) {
      out += ", \"type\": ";
      appendJsonString(out, a->type);
    }
    out += "}";
  }
  // An empty list comes out as "[]" on one line.
  out += entries.empty() ? "]\n" : "\n]\n";
  return out;
}

}  // namespace opds
}  // namespace paxu
