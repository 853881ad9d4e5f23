/*
 * Reads comic metadata in two stages: a recursive-descent parser turns the bytes into a tree of
 * elements, then parseComicInfo copies the fields it knows out of that tree. The parser walks one
 * cursor over the text, and its first fault, kept in a shared error string, stops the descent
 * while leaving the finished parts in the tree. The diagnostic travels with the result, so callers
 * can get both fields and a complaint. Small queries on the result and a test for the member's
 * path complete it.
 */
#include "formats/ComicInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace paxu {

// The pointer leads into this element's own list, so it holds only while the element lives and its
// children are not changed.
const XmlElement* XmlElement::child(std::string_view childName) const {
  for (const auto& c : children)
    if (c.name == childName) return &c;
  return nullptr;
}

const std::string* XmlElement::attribute(std::string_view attributeName) const {
  for (const auto& a : attributes)
    if (a.first == attributeName) return &a.second;
  return nullptr;
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Every byte from 0x80 up counts as a name character, so UTF-8 names pass without being decoded.
bool isNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == ':' || c == '-' || c == '.';
}

// Expects a code point already checked by the caller. U+20AC takes the three-byte branch and
// becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

class Parser {
 public:
  Parser(std::string_view text, const XmlLimits& limits) : _s(text), _limits(limits) {}

  XmlDocument run() {
    XmlDocument doc;
    // Checked before anything is parsed, so an oversized input costs no tree at all.
    if (_s.size() > _limits.maxBytes) {
      doc.diagnostic = "the file is larger than " + std::to_string(_limits.maxBytes) + " bytes";
      return doc;
    }
    // The byte order mark is neither white space nor '<', so left in place it would make the root
    // element fail.
    if (_s.substr(0, 3) == "\xEF\xBB\xBF") _i = 3;
    if (!prolog()) {
      doc.diagnostic = _error;
      return doc;
    }
    if (_i >= _s.size()) {
      doc.diagnostic = "no root element";
      return doc;
    }
    // The result can be ignored because a failure always leaves its message in _error, and the
    // root keeps the children finished before it.
    element(doc.root, 1);
    if (_error.empty()) {
      misc();
      if (_error.empty() && _i < _s.size()) fail("text after the root element");
    }
    doc.diagnostic = _error;
    return doc;
  }

 private:
  // Records only the first fault and returns false, so a caller can pass the result straight up.
  // The line is one more than the newlines before the cursor, counted only when a fault occurs.
  bool fail(const std::string& what) {
    if (_error.empty()) {
      int line = 1;
      const std::size_t end = std::min(_i, _s.size());
      for (std::size_t k = 0; k < end; ++k) line += _s[k] == '\n';
      _error = what + " (line " + std::to_string(line) + ")";
    }
    return false;
  }
  // Relies on the cursor never passing the end of the text, since substr throws beyond it. Exactly
  // at the end it gives an empty view, which matches none of the tokens asked for.
  bool at(std::string_view w) const { return _s.substr(_i, w.size()) == w; }
  void spaces() {
    while (_i < _s.size() && isSpace(_s[_i])) ++_i;
  }
  // Skips to just past `end`; false when the input ends first.
  bool skipPast(std::string_view end, const char* what) {
    const auto k = _s.find(end, _i);
    if (k == std::string_view::npos) {
      _i = _s.size();
      return fail(std::string("unterminated ") + what);
    }
    _i = k + end.size();
    return true;
  }

  // Comments, processing instructions and white space between the top-level parts.
  bool misc() {
    for (;;) {
      spaces();
      if (at("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else if (at("<?")) {
        if (!skipPast("?>", "processing instruction")) return false;
      } else {
        return true;
      }
    }
  }

  bool prolog() {
    for (;;) {
      if (!misc()) return false;
      if (!at("<!DOCTYPE")) return true;
      // Skipped whole, internal subset included: nothing declared there is used.
      int depth = 0;
      // A '>' ends the declaration only outside the square brackets, and quoted text is jumped
      // over so that its brackets do not count. In [ "]>" > ]> only the final '>' is the end.
      for (_i += 9; _i < _s.size(); ++_i) {
        const char c = _s[_i];
        if (c == '"' || c == '\'') {
          const auto k = _s.find(c, _i + 1);
          if (k == std::string_view::npos) break;
          _i = k;
        } else if (c == '[') {
          ++depth;
        } else if (c == ']') {
          --depth;
        } else if (c == '>' && depth <= 0) {
          break;
        }
      }
      if (_i >= _s.size()) return fail("unterminated document type declaration");
      ++_i;
    }
  }

  bool name(std::string& out) {
    const std::size_t from = _i;
    while (_i < _s.size() && isNameChar(_s[_i])) ++_i;
    if (_i == from) return fail("a name was expected");
    out.assign(_s.substr(from, _i - from));
    return true;
  }

  // Character data up to `stop` (not included), with references decoded.
  bool chars(std::string& out, char stop) {
    // A '<' ends the run whatever the stop character is, so the caller must look at what the
    // cursor stands on. An attribute value with a bare '<' is refused that way, because its
    // closing quote is not there.
    while (_i < _s.size() && _s[_i] != stop && _s[_i] != '<') {
      const char c = _s[_i];
      if (c != '&') {
        out += c;
        ++_i;
        continue;
      }
      const auto semi = _s.find(';', _i);
      // The limit keeps a stray '&' from pairing with a distant semicolon. The longest forms
      // needed fit easily: in &#x10FFFF; the semicolon is 9 characters after the '&'.
      if (semi == std::string_view::npos || semi - _i > 12) return fail("a bad '&' reference");
      const auto ref = _s.substr(_i + 1, semi - _i - 1);
      if (ref == "lt") {
        out += '<';
      } else if (ref == "gt") {
        out += '>';
      } else if (ref == "amp") {
        out += '&';
      } else if (ref == "quot") {
        out += '"';
      } else if (ref == "apos") {
        out += '\'';
      } else if (ref.size() >= 2 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        std::uint32_t cp = 0;
        const auto digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return fail("a bad character reference");
        for (char d : digits) {
          int v = d >= '0' && d <= '9'          ? d - '0'
                  : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                  : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                : -1;
          if (v < 0) return fail("a bad character reference");
          cp = cp * (hex ? 16 : 10) + std::uint32_t(v);
          // Tested after each digit, so cp is at most 0x10FFFF before the next multiplication, and
          // sixteen times that still fits in 32 bits.
          if (cp > 0x10FFFF) return fail("a character reference out of range");
        }
        // Zero and the surrogate range are not characters that text may hold.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF))
          return fail("a character reference out of range");
        appendUtf8(out, cp);
      } else {
        // A declared entity would be expanded here by a full parser; this one expands none.
        return fail("the entity '&" + std::string(ref) + ";' is not expanded");
      }
      _i = semi + 1;
    }
    return true;
  }

  // Reads one element from its '<' through its end tag, calling itself for each child. The root
  // has depth 1, and both limits are tested before a child is added, so with a maxDepth of 32 an
  // element at depth 32 may hold text but no children.
  bool element(XmlElement& e, int depth) {
    ++_elements;
    if (!at("<")) return fail("an element was expected");
    ++_i;
    if (!name(e.name)) return false;
    for (;;) {
      const std::size_t before = _i;
      spaces();
      if (at("/>")) {
        _i += 2;
        return true;
      }
      if (at(">")) {
        ++_i;
        break;
      }
      if (_i >= _s.size()) return fail("unterminated start tag <" + e.name + ">");
      // No progress means that something touches the name or value before it, as in a="1"b="2".
      if (_i == before) return fail("a space was expected in <" + e.name + ">");
      std::pair<std::string, std::string> attr;
      if (!name(attr.first)) return false;
      spaces();
      if (!at("=")) return fail("'=' was expected after " + attr.first);
      ++_i;
      spaces();
      if (_i >= _s.size() || (_s[_i] != '"' && _s[_i] != '\''))
        return fail("a quoted value was expected for " + attr.first);
      const char quote = _s[_i++];
      if (!chars(attr.second, quote)) return false;
      if (_i >= _s.size() || _s[_i] != quote) return fail("unterminated value of " + attr.first);
      ++_i;
      // Looked up before the attribute is added, otherwise it would find itself.
      if (e.attribute(attr.first)) return fail("the attribute " + attr.first + " twice");
      e.attributes.push_back(std::move(attr));
    }
    // Content.
    for (;;) {
      if (!chars(e.text, '<')) return false;
      if (_i >= _s.size()) return fail("unterminated element <" + e.name + ">");
      if (at("</")) {
        _i += 2;
        std::string end;
        if (!name(end)) return false;
        if (end != e.name) return fail("</" + end + "> closes <" + e.name + ">");
        spaces();
        if (!at(">")) return fail("unterminated end tag </" + end + ">");
        ++_i;
        return true;
      }
      if (at("<!--")) {
        if (!skipPast("-->", "comment")) return false;
      } else if (at("<![CDATA[")) {
        const std::size_t from = _i + 9;
        if (!skipPast("]]>", "CDATA section")) return false;
        // The cursor is now past the three closing characters. For <![CDATA[ab]]> at offset 0,
        // from is 9 and the cursor 14, which leaves a length of 2. The content is taken raw, with
        // no references decoded.
        e.text.append(_s.substr(from, _i - 3 - from));
      } else if (at("<?")) {
        if (!skipPast("?>", "processing instruction")) return false;
      } else if (at("<!")) {
        return fail("a declaration inside an element");
      } else {
        if (depth >= _limits.maxDepth) return fail("elements nested too deep");
        if (_elements >= _limits.maxElements) return fail("too many elements");
        e.children.emplace_back();
        // The reference to the new child stays valid during the call, because the recursion adds
        // only to that child's own list. On a fault each level removes its unfinished child, so a
        // broken Page takes the whole Pages element with it, while earlier children of the root
        // stay.
        if (!element(e.children.back(), depth + 1)) {
          // An element cut short by the fault is not kept half read.
          e.children.pop_back();
          return false;
        }
      }
    }
  }

  std::string_view _s;
  XmlLimits _limits;
  std::size_t _i = 0;
  std::size_t _elements = 0;
  std::string _error;
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

}  // namespace

XmlDocument parseXml(std::string_view text, const XmlLimits& limits) {
  return Parser(text, limits).run();
}

ComicInfo parseComicInfo(std::string_view bytes) {
  ComicInfo info;
  const XmlDocument doc = parseXml(bytes);
  info.diagnostic = doc.diagnostic;
  // Only a wrong or absent root discards everything. After a later fault the fields are still read
  // from what the tree holds.
  if (doc.root.name != "ComicInfo") {
    if (info.diagnostic.empty())
      info.diagnostic = "the root element is <" + doc.root.name + ">, not <ComicInfo>";
    return info;
  }
  // The first element of each name counts. The text is copied, since the tree is gone when this
  // function returns.
  for (auto [name, field] : {std::pair{"Title", &info.title}, std::pair{"Series", &info.series},
                             std::pair{"Number", &info.number}})
    if (const auto* e = doc.root.child(name)) field->assign(trimmed(e->text));
  if (const auto* pages = doc.root.child("Pages")) {
    for (const XmlElement& p : pages->children) {
      if (p.name != "Page") continue;
      const std::string* image = p.attribute("Image");
      if (!image) continue;
      char* end = nullptr;
      const long at = std::strtol(image->c_str(), &end, 10);
      // Skips an entry without a leading number or with one out of range. The upper bound also
      // catches the value strtol gives on overflow and makes the conversion to int exact.
      if (end == image->c_str() || at < 0 || at > 1'000'000) continue;
      ComicInfo::Page page;
      page.image = int(at);
      if (const std::string* type = p.attribute("Type")) {
        // A list of words: "FrontCover", "DoublePage", ...
        const std::string t = " " + *type + " ";
        page.frontCover = t.find(" FrontCover ") != std::string::npos;
        page.doublePage = t.find(" DoublePage ") != std::string::npos;
      }
      if (const std::string* dbl = p.attribute("DoublePage"))
        page.doublePage = page.doublePage || equalsNoCase(trimmed(*dbl), "true");
      info.pages.push_back(page);
    }
  }
  if (const auto* manga = doc.root.child("Manga")) {
    const auto value = trimmed(manga->text);
    info.manga.assign(value);
    if (value == "YesAndRightToLeft")
      info.direction = ComicInfo::Direction::RightToLeft;
    else if (value == "No")
      info.direction = ComicInfo::Direction::LeftToRight;
    else if (value != "Yes" && value != "Unknown" && info.diagnostic.empty())
      info.diagnostic = "unknown Manga value \"" + std::string(value) + "\"";
  }
  return info;
}

std::string ComicInfo::shownName() const {
  // A title standing in for a missing series is not added again at the end. Series "A", number "3"
  // and title "B" give "A #3: B"; without the series it is "B #3", and a number alone gives "#3".
  std::string name = series.empty() ? title : series;
  if (!number.empty()) name += (name.empty() ? "#" : " #") + number;
  if (!series.empty() && !title.empty()) name += ": " + title;
  return name;
}

int ComicInfo::frontCover() const {
  // The first marked entry in file order wins, which need not be the one with the lowest image
  // number.
  for (const Page& p : pages)
    if (p.frontCover) return p.image;
  return -1;
}

bool ComicInfo::isDoublePage(int image) const {
  // Several entries may name the same image; one of them marked as double is enough.
  for (const Page& p : pages)
    if (p.image == image && p.doublePage) return true;
  return false;
}

bool isComicInfoName(std::string_view path) {
  constexpr std::string_view NAME = "comicinfo.xml";
  const auto slash = path.find_last_of('/');
  const auto base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!equalsNoCase(base, NAME)) return false;
  if (slash == std::string_view::npos) return true;
  // One folder at most, and not an absolute or hidden system one.
  const auto dir = path.substr(0, slash);
  // "Book/ComicInfo.xml" is accepted; "/ComicInfo.xml" has an empty folder and "a/b/ComicInfo.xml"
  // a nested one, so both are refused.
  return !dir.empty() && dir.find('/') == std::string_view::npos && dir != "__MACOSX";
}

}  // namespace paxu
