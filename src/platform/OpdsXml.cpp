/*
 * Turns the XML of a catalog feed into an OpdsFeed and picks the search template out of an
 * OpenSearch description, in one forward pass without a document tree. Both parsers pull tokens
 * through Reader, which counts the nesting; each child element is consumed up to its own end
 * before the loop that met it goes on. Addresses pass through resolveHref, so the results hold
 * absolute ones. Helpers that hit bad input simply stop, and the parsers ask Reader for the
 * failure after their loops.
 */
#include "platform/OpdsXml.h"

#include <QXmlStreamReader>

namespace paxu::opds {

namespace {

// Elements and attributes are matched by namespace address, so a feed may bind these to whatever
// prefixes it likes.
const QString ATOM = QStringLiteral("http://www.w3.org/2005/Atom");
const QString PSE = QStringLiteral("http://vaemendis.net/opds-pse/ns");
const QString OPDS = QStringLiteral("http://opds-spec.org/2010/catalog");
const QString REL_FACET = QStringLiteral("http://opds-spec.org/facet");

// Reads the next token, refusing what a catalog never holds: a document type declaration
// (its entities are not expanded, so it is not read at all) and nesting beyond MAX_DEPTH.
class Reader {
 public:
  explicit Reader(const QByteArray& xml) : _xml(xml) {}

  // False means the end or a failure; failed() tells which. _error is never cleared, so a refusal
  // met inside a nested helper still fails the feed even if an outer loop reads on.
  bool next() {
    if (_xml.atEnd()) return false;
    const auto token = _xml.readNext();
    if (token == QXmlStreamReader::DTD) {
      _error = "the feed declares a document type, which is not read";
      return false;
    }
    if (token == QXmlStreamReader::EntityReference) {
      _error = "the feed refers to an entity it does not define";
      return false;
    }
    if (token == QXmlStreamReader::StartElement && ++_depth > MAX_DEPTH) {
      _error = "the feed is nested too deeply";
      return false;
    }
    // Lowered before the caller looks: an element that started at depth 3 leaves 2 at its own end
    // tag, while its child's end leaves 3. The loops below find their end by this.
    if (token == QXmlStreamReader::EndElement) --_depth;
    return !_xml.hasError();
  }
  // The text of the element just started, up to its end (nested elements' text included).
  QString text() {
    QString out;
    const int depth = _depth;
    while (next()) {
      if (_xml.isCharacters()) out += _xml.text();
      if (_xml.isEndElement() && _depth < depth) break;
    }
    return out.trimmed();
  }
  // Skips to the end of the element just started.
  void skip() {
    const int depth = _depth;
    while (next())
      if (_xml.isEndElement() && _depth < depth) break;
  }
  std::string error() const {
    if (!_error.empty()) return _error;
    if (_xml.hasError())
      return "the feed is not well-formed XML (line " + std::to_string(_xml.lineNumber()) + ": " +
             _xml.errorString().toStdString() + ")";
    return {};
  }
  bool failed() const { return !_error.empty() || _xml.hasError(); }

  // Callers inspect the current token here but must advance only through next(), or _depth no
  // longer matches the position.
  QXmlStreamReader _xml;
  std::string _error;
  int _depth = 0;
};

OpdsLink readLink(const QXmlStreamAttributes& a, const QUrl& base) {
  OpdsLink l;
  l.href = resolveHref(base, a.value("href").toString());
  l.rel = a.value("rel").toString().trimmed().toStdString();
  l.type = a.value("type").toString().trimmed().toStdString();
  l.title = a.value("title").toString().toStdString();
  bool ok = false;
  // A missing, non-numeric or negative number leaves the link's default in place.
  if (const int n = a.value(PSE, "count").toInt(&ok); ok && n >= 0) l.pseCount = n;
  if (const int n = a.value(PSE, "lastRead").toInt(&ok); ok && n >= 0) l.pseLastRead = n;
  l.facetGroup = a.value(OPDS, "facetGroup").toString().toStdString();
  l.activeFacet = a.value(OPDS, "activeFacet").toString() == "true";
  return l;
}

// Expects the entry's start tag to be the current token, and returns on its end tag. Every branch
// has to consume its child whole, or that child's end would upset the walk.
void readEntry(Reader& r, const QUrl& base, OpdsEntry& e) {
  const int depth = r._depth;
  while (r.next()) {
    if (r._xml.isEndElement() && r._depth < depth) return;
    if (!r._xml.isStartElement()) continue;
    const auto name = r._xml.name();
    const bool atom = r._xml.namespaceUri() == ATOM;
    if (atom && name == u"link") {
      // The attributes belong to the current token, so they are taken before skip() moves on.
      e.links.push_back(readLink(r._xml.attributes(), base));
      r.skip();
    } else if (atom && name == u"title") {
      e.title = r.text().toStdString();
    } else if (atom && name == u"id") {
      e.id = r.text().toStdString();
    } else if (atom && name == u"author") {
      const int d = r._depth;
      while (r.next()) {
        if (r._xml.isEndElement() && r._depth < d) break;
        if (r._xml.isStartElement() && r._xml.name() == u"name") {
          // Several names, in one author element or in many, become one list: "A, B".
          if (!e.author.empty()) e.author += ", ";
          e.author += r.text().toStdString();
        }
      }
    } else if (atom && (name == u"summary" || name == u"content")) {
      // Read even when a summary is already held, because reading is what moves past the element.
      // The first non-empty text of the two kinds wins.
      const std::string t = r.text().toStdString();
      if (e.summary.empty()) e.summary = t;
    } else {
      r.skip();
    }
  }
}

}  // namespace

// An empty href gives an empty string, which parseOpenSearch takes as no template.
std::string resolveHref(const QUrl& base, const QString& href) {
  const QString h = href.trimmed();
  if (h.isEmpty()) return {};
  if (!h.contains('{')) return base.resolved(QUrl(h)).toString(QUrl::FullyEncoded).toStdString();
  // A template: QUrl would encode its braces, so it is joined by hand.
  if (h.startsWith("http://") || h.startsWith("https://")) return h.toStdString();
  const QString root = base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  if (h.startsWith('/')) return (root + h).toStdString();
  QString dir = base.path();
  // Cuts the base path after its last slash: /opds/list with page/{n} gives /opds/page/{n}.
  dir = dir.left(dir.lastIndexOf('/') + 1);
  if (dir.isEmpty()) dir = "/";
  return (root + dir + h).toStdString();
}

// On false, feed may already be partly filled. A feed without entries is a success.
bool parseFeed(const QByteArray& xml, const QUrl& base, OpdsFeed& feed, std::string& error) {
  Reader r(xml);
  bool sawFeed = false;
  while (r.next()) {
    if (!r._xml.isStartElement()) continue;
    const auto name = r._xml.name();
    if (r._xml.namespaceUri() != ATOM) {
      r.skip();
      continue;
    }
    if (!sawFeed) {
      if (name != u"feed") {
        error = "not a catalog feed (its root is <" + name.toString().toStdString() + ">)";
        return false;
      }
      sawFeed = true;
      // No skip here: the loop goes on into the feed's children.
      continue;
    }
    if (name == u"entry") {
      feed.entries.emplace_back();
      readEntry(r, base, feed.entries.back());
    } else if (name == u"link") {
      OpdsLink l = readLink(r._xml.attributes(), base);
      if (l.rel == "next")
        feed.nextHref = l.href;
      else if (l.rel == "search" && feed.searchHref.empty()) {
        feed.searchHref = l.href;
        feed.searchType = l.type;
      } else if (l.rel == "up")
        feed.upHref = l.href;
      else if (l.rel == "start")
        feed.startHref = l.href;
      else if (l.rel == REL_FACET.toStdString())
        feed.facets.push_back(l);
      r.skip();
    } else if (name == u"title") {
      feed.title = r.text().toStdString();
    } else if (name == u"id") {
      feed.id = r.text().toStdString();
    } else {
      r.skip();
    }
  }
  // Asked before sawFeed, so that broken XML ahead of the root is reported as such and not as a
  // missing feed.
  if (r.failed()) {
    error = r.error();
    return false;
  }
  if (!sawFeed) {
    error = "not a catalog feed (no <feed>)";
    return false;
  }
  return true;
}

std::string parseOpenSearch(const QByteArray& xml, const QUrl& base, std::string& error) {
  Reader r(xml);
  std::string any;
  while (r.next()) {
    if (!r._xml.isStartElement() || r._xml.name() != u"Url") continue;
    const auto a = r._xml.attributes();
    const std::string tmpl = resolveHref(base, a.value("template").toString());
    const QString type = a.value("type").toString();
    // An Atom template ends the search at once; the prefix test also accepts a type with
    // parameters after it. Otherwise the first non-empty template of another type is returned,
    // once the whole document has been read without failure.
    if (type.startsWith("application/atom+xml") && !tmpl.empty()) return tmpl;
    if (any.empty()) any = tmpl;
  }
  if (r.failed()) {
    error = r.error();
    return {};
  }
  if (any.empty()) error = "the search description names no search address";
  return any;
}

}  // namespace paxu::opds
