/*
 * Checks the reading of catalogs on texts held in the test, with no server involved. A feed and
 * its base address go into parseFeed(), which gives absolute links and entries whose kind() tells
 * what opening them would do; entriesJson() then prints those entries. Feeds that are broken,
 * carry a document type or nest too deeply must fail with a telling error. The remaining tests
 * cover the steps around a feed: finding the search address, filling in address templates and
 * checking the free disk space before a download.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "formats/OpdsFeed.h"
#include "platform/OpdsXml.h"

namespace paxu {
namespace {

// One page of a catalog as servers write them: a folder, a streamed comic, a comic to fetch,
// a book the reader cannot open; relative links, the next page, a search and a facet.
const char* FEED = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opds="http://opds-spec.org/2010/catalog"
      xmlns:pse="http://vaemendis.net/opds-pse/ns">
  <id>urn:lib</id>
  <title>Comics &amp; more</title>
  <link rel="next" type="application/atom+xml;profile=opds-catalog" href="?page=2"/>
  <link rel="search" type="application/opensearchdescription+xml" href="/opds/search.xml"/>
  <link rel="http://opds-spec.org/facet" href="by-series" title="Series"
        opds:facetGroup="Sort" opds:activeFacet="true"/>
  <entry>
    <title>Series</title><id>s</id>
    <link rel="subsection" type="application/atom+xml;profile=opds-catalog;kind=navigation"
          href="series/"/>
  </entry>
  <entry>
    <title>Streamed <b>one</b></title><id>c1</id>
    <author><name>A</name></author><author><name>B</name></author>
    <link rel="http://opds-spec.org/image/thumbnail" type="image/jpeg" href="/t/1.jpg"/>
    <link rel="http://vaemendis.net/opds-pse/stream" type="image/jpeg" pse:count="24"
          pse:lastRead="5" href="/pse/1?page={pageNumber}&amp;width={maxWidth}"/>
    <link rel="http://opds-spec.org/acquisition" type="application/zip" href="/get/1.cbz"/>
  </entry>
  <entry>
    <title>Fetched</title><id>c2</id>
    <link rel="http://opds-spec.org/acquisition/open-access" type="application/x-cbz"
          href="https://other.example/get/2"/>
  </entry>
  <entry>
    <title>A novel</title><id>b3</id>
    <link rel="http://opds-spec.org/acquisition" type="application/epub+zip" href="/get/3.epub"/>
  </entry>
</feed>)";

TEST(CatalogFeed, ReadsEntriesLinksAndTheFeedsOwnLinks) {
  OpdsFeed feed;
  std::string error;
  // The base ends in a file name, so the feed's relative links show each way of resolving: from
  // the host, from the folder or from the file itself.
  const QUrl base("http://127.0.0.1:8080/opds/root.xml");
  ASSERT_TRUE(opds::parseFeed(FEED, base, feed, error)) << error;
  EXPECT_EQ(feed.title, "Comics & more");
  // A link that is only a query keeps the file name: "?page=2" is added to root.xml. The facet's
  // "by-series" below replaces root.xml, and "/opds/search.xml" starts again from the host.
  EXPECT_EQ(feed.nextHref, "http://127.0.0.1:8080/opds/root.xml?page=2");
  EXPECT_EQ(feed.searchHref, "http://127.0.0.1:8080/opds/search.xml");
  ASSERT_EQ(feed.facets.size(), 1u);
  EXPECT_EQ(feed.facets[0].href, "http://127.0.0.1:8080/opds/by-series");
  EXPECT_EQ(feed.facets[0].facetGroup, "Sort");
  EXPECT_TRUE(feed.facets[0].activeFacet);

  ASSERT_EQ(feed.entries.size(), 4u);
  const OpdsEntry& folder = feed.entries[0];
  EXPECT_EQ(folder.kind(), OpdsEntry::Kind::Navigation);
  EXPECT_EQ(folder.navigation()->href, "http://127.0.0.1:8080/opds/series/");

  // A stream wins over the download of the same comic; the template keeps its braces.
  const OpdsEntry& streamed = feed.entries[1];
  // The title has markup inside it, "Streamed <b>one</b>"; the text within the inner element must
  // be kept and joined to the rest.
  EXPECT_EQ(streamed.title, "Streamed one");
  // Several authors become one line, in the order of the feed.
  EXPECT_EQ(streamed.author, "A, B");
  EXPECT_EQ(streamed.kind(), OpdsEntry::Kind::Stream);
  EXPECT_EQ(streamed.stream()->href,
            "http://127.0.0.1:8080/pse/1?page={pageNumber}&width={maxWidth}");
  // Both numbers come from the pse attributes of the stream link, not from the entry.
  EXPECT_EQ(streamed.stream()->pseCount, 24);
  EXPECT_EQ(streamed.stream()->pseLastRead, 5);
  EXPECT_EQ(streamed.thumbnail()->href, "http://127.0.0.1:8080/t/1.jpg");

  // The link's rel goes on after "acquisition" with "/open-access" and must still count as a
  // download. Its address is already absolute and on another host, so the base leaves it alone.
  EXPECT_EQ(feed.entries[2].kind(), OpdsEntry::Kind::Acquisition);
  EXPECT_EQ(feed.entries[2].acquisition()->href, "https://other.example/get/2");
  // The novel has an acquisition link too, but of type EPUB, which the reader cannot open; the
  // type decides here, not the rel.
  EXPECT_EQ(feed.entries[3].kind(), OpdsEntry::Kind::Other);
}

TEST(CatalogFeed, PrintsEntriesAsJsonWithTheLinksFollowed) {
  OpdsFeed feed;
  std::string error;
  ASSERT_TRUE(opds::parseFeed(FEED, QUrl("http://h/opds"), feed, error));
  // Parsed back rather than compared as text, so the order of the keys and the spacing do not
  // matter.
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromStdString(opds::entriesJson(feed.entries)));
  ASSERT_TRUE(doc.isArray());
  const QJsonArray a = doc.array();
  ASSERT_EQ(a.size(), 4);
  EXPECT_EQ(a[0]["kind"].toString(), "navigation");
  EXPECT_EQ(a[1]["title"].toString(), "Streamed one");
  EXPECT_EQ(a[1]["kind"].toString(), "stream");
  EXPECT_EQ(a[1]["pages"].toInt(), 24);
  // The braces of the template must come through the JSON unencoded, or they could not be filled
  // in later.
  EXPECT_EQ(a[1]["links"]["stream"].toString(),
            "http://h/pse/1?page={pageNumber}&width={maxWidth}");
  EXPECT_EQ(a[2]["kind"].toString(), "acquisition");
  EXPECT_EQ(a[2]["type"].toString(), "application/x-cbz");
  EXPECT_EQ(a[3]["kind"].toString(), "other");
}

// Opens `depth` entries and closes none, so the text is malformed as well. With 5000 of them the
// error must still be the one about nesting, which means the depth has to be checked while
// reading, before the missing end is noticed.
std::string deepFeed(int depth) {
  std::string xml = "<feed xmlns='http://www.w3.org/2005/Atom'>";
  for (int i = 0; i < depth; ++i) xml += "<entry>";
  return xml;
}

TEST(CatalogFeed, RefusesWhatIsNoCatalog) {
  // Each case names a part of the error it expects. The two with entities differ in what the
  // entity holds, repeated text or a local file, but both must fail over the document type itself,
  // before either entity matters.
  const struct {
    const char* name;
    std::string xml;
    const char* error;
  } cases[] = {
      {"not XML", "<feed xmlns='http://www.w3.org/2005/Atom'><entry>", "not well-formed"},
      {"an HTML page", "<html><body>login</body></html>", "no <feed>"},
      {"another Atom root", "<entry xmlns='http://www.w3.org/2005/Atom'/>", "its root is <entry>"},
      {"a document type with entities",
       "<!DOCTYPE feed [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
       "<feed xmlns='http://www.w3.org/2005/Atom'><title>&b;</title></feed>",
       "document type"},
      {"an external entity",
       "<!DOCTYPE feed [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
       "<feed xmlns='http://www.w3.org/2005/Atom'><title>&x;</title></feed>",
       "document type"},
      {"deep nesting", deepFeed(5000), "nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The feed and the error are new in each round, so no message of an earlier case can satisfy a
    // later one.
    OpdsFeed feed;
    std::string error;
    EXPECT_FALSE(opds::parseFeed(QByteArray::fromStdString(c.xml), QUrl("http://h/"), feed, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(CatalogFeed, OpenSearchGivesItsAtomTemplate) {
  // The HTML address comes first, so taking simply the first one would fail: the type has to
  // decide.
  const char* desc = R"(<OpenSearchDescription xmlns="http://a9.com/-/spec/opensearch/1.1/">
    <Url type="text/html" template="/html?q={searchTerms}"/>
    <Url type="application/atom+xml;profile=opds-catalog" template="/opds/s?q={searchTerms}"/>
  </OpenSearchDescription>)";
  std::string error;
  EXPECT_EQ(opds::parseOpenSearch(desc, QUrl("http://h:1/opds/search.xml"), error),
            "http://h:1/opds/s?q={searchTerms}");
  // Without a usable address the result is empty and the reason goes into the error.
  EXPECT_EQ(opds::parseOpenSearch("<OpenSearchDescription/>", QUrl("http://h/"), error), "");
  EXPECT_NE(error.find("no search address"), std::string::npos);
}

TEST(CatalogFeed, TemplatesAreExpandedWithEncodedValues) {
  // Values are percent-encoded, so a search text cannot change the shape of the address: in "one
  // piece/ü&x" the slash becomes %2F and the & becomes %26, where they would otherwise start a new
  // path segment or parameter. A placeholder without a value, such as {startPage?}, becomes empty.
  // A brace that is never closed is left as it stands, even though "page" has a value.
  const struct {
    const char* tmpl;
    std::map<std::string, std::string> values;
    const char* expected;
  } cases[] = {
      {"/p?n={pageNumber}&w={maxWidth}",
       {{"pageNumber", "3"}, {"maxWidth", "1080"}},
       "/p?n=3&w=1080"},
      {"/s/{searchTerms}?x=1",
       {{"searchTerms", "one piece/ü&x"}},
       "/s/one%20piece%2F%C3%BC%26x?x=1"},
      {"/s?q={searchTerms}&p={startPage?}", {{"searchTerms", "a"}}, "/s?q=a&p="},
      {"/unclosed{page", {{"page", "1"}}, "/unclosed{page"},
  };
  for (const auto& c : cases) EXPECT_EQ(opds::expandTemplate(c.tmpl, c.values), c.expected);
}

TEST(CatalogFeed, DownloadLeavesTheMarginFree) {
  const std::int64_t margin = opds::DISK_MARGIN_BYTES;
  // The limit itself still fits: with margin + 100 bytes free, a file of 100 leaves exactly the
  // margin, while one of 101 leaves it a byte short.
  EXPECT_TRUE(opds::downloadFits(100, margin + 100));
  EXPECT_FALSE(opds::downloadFits(101, margin + 100));
  EXPECT_TRUE(opds::downloadFits(-1, margin));  // size not told: the margin must still be there
  EXPECT_FALSE(opds::downloadFits(-1, margin - 1));
}

}  // namespace
}  // namespace paxu
