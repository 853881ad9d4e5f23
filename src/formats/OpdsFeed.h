#pragma once
// A catalog feed as the reader uses it: its entries, each with the links that lead on (another
// feed, a page stream, a file to fetch), and the feed's own links (the next page of it, its
// search, its facets). The parser fills it from the Atom text; what is here needs no network.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace paxu {

struct OpdsLink {
  std::string href, rel, type, title;
  // The page-streaming attributes of a stream link; -1 where not given.
  std::int32_t pseCount = -1, pseLastRead = -1;
  std::string facetGroup;
  bool activeFacet = false;
};

struct OpdsEntry {
  enum class Kind { Navigation, Stream, Acquisition, Other };

  std::string id, title, author, summary;
  std::vector<OpdsLink> links;

  // What opening the entry does: a page stream first (no download needed), then a file the
  // reader opens, then another feed.
  Kind kind() const;
  const OpdsLink* stream() const;
  const OpdsLink* acquisition() const;
  const OpdsLink* navigation() const;
  const OpdsLink* thumbnail() const;
};

struct OpdsFeed {
  std::string id, title;
  std::vector<OpdsEntry> entries;
  std::string nextHref, searchHref, searchType, upHref, startHref;
  std::vector<OpdsLink> facets;
};

namespace opds {

// What the reader takes from a server: beyond these the answer is given up.
constexpr std::int64_t MAX_FEED_BYTES = 16LL * 1024 * 1024;
constexpr std::int64_t MAX_PAGE_BYTES = 64LL * 1024 * 1024;
// A download leaves at least this much of the disk free.
constexpr std::int64_t DISK_MARGIN_BYTES = 512LL * 1024 * 1024;
// Elements nested deeper than this are no catalog.
constexpr int MAX_DEPTH = 48;
constexpr int MAX_REDIRECTS = 8;
// Pages of one feed followed by rel="next" for a whole listing.
constexpr int MAX_FEED_PAGES = 200;

// Whether a file of `announced` bytes (negative: not said) may be written where `freeBytes`
// are free.
bool downloadFits(std::int64_t announced, std::int64_t freeBytes);

// RFC 6570 level 1 as catalogs use it: each {name} whose name is in `values` becomes the value,
// percent-encoded except for unreserved characters; {name?} and unknown names are dropped.
std::string expandTemplate(const std::string& tmpl,
                           const std::map<std::string, std::string>& values);

// Whether a media type names a file the reader opens (comic archives and PDFs).
bool isOpenableType(const std::string& mediaType);
// The file name extension for such a type ("cbz" for a ZIP), "" for others.
std::string extensionFor(const std::string& mediaType);

const char* kindName(OpdsEntry::Kind kind);

// The feed's entries as the command line prints them: a JSON array of objects with title,
// kind and the links the reader would follow.
std::string entriesJson(const std::vector<OpdsEntry>& entries);

}  // namespace opds
}  // namespace paxu
