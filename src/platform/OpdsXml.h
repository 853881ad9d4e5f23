#pragma once
// Reads a catalog's Atom feed and its OpenSearch description. The text is outside input: a
// document type declaration (and with it every entity of its own) is refused rather than read,
// nesting is bounded, and every link comes back absolute, resolved against the feed's address.
#include <QByteArray>
#include <QUrl>
#include <string>

#include "formats/OpdsFeed.h"

namespace paxu {

namespace opds {

// Fills `feed`; false with `error` set (one line) when the text is not a catalog feed.
bool parseFeed(const QByteArray& xml, const QUrl& base, OpdsFeed& feed, std::string& error);
// The search template of an OpenSearch description (its Atom URL), absolute; "" with `error`
// set when there is none.
std::string parseOpenSearch(const QByteArray& xml, const QUrl& base, std::string& error);
// `href` made absolute against `base`; braces of a template are kept as they are.
std::string resolveHref(const QUrl& base, const QString& href);

}  // namespace opds
}  // namespace paxu
