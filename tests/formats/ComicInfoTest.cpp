/*
 * Checks how ComicInfo metadata is read, from raw XML up to the reading direction, shown name,
 * cover and spreads. Some tests go through parseComicInfo, which turns the text into those
 * answers, and others call parseXml to look at the element tree itself. Faults are reported in a
 * diagnostic string beside whatever was read before them, so the tests check both the kept values
 * and the message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ComicInfo.h"

namespace paxu {
namespace {

using Direction = ComicInfo::Direction;

TEST(ComicInfo, MangaElementSetsTheDirection) {
  struct Case {
    const char* xml;
    Direction direction;
    const char* manga;
    bool clean;
  };
  // "Yes" says the book is manga but not which way it reads, so the direction stays Unstated
  // without a diagnostic. The manga field holds the trimmed text even when the value is not a
  // known one, as the "no" row shows.
  const std::vector<Case> cases{
      {"<ComicInfo><Manga>YesAndRightToLeft</Manga></ComicInfo>", Direction::RightToLeft,
       "YesAndRightToLeft", true},
      {"<ComicInfo><Manga>No</Manga></ComicInfo>", Direction::LeftToRight, "No", true},
      {"<ComicInfo><Manga> No\n</Manga></ComicInfo>", Direction::LeftToRight, "No", true},
      {"<ComicInfo><Manga>Yes</Manga></ComicInfo>", Direction::Unstated, "Yes", true},
      {"<ComicInfo><Manga>Unknown</Manga></ComicInfo>", Direction::Unstated, "Unknown", true},
      {"<ComicInfo><Title>t</Title></ComicInfo>", Direction::Unstated, "", true},
      // Values are case-sensitive in the schema; a wrong one is said and changes nothing.
      {"<ComicInfo><Manga>no</Manga></ComicInfo>", Direction::Unstated, "no", false},
      // Only the root's own child counts, not an element of that name deeper down.
      {"<ComicInfo><Pages><Manga>No</Manga></Pages></ComicInfo>", Direction::Unstated, "", true},
      {"<Other><Manga>No</Manga></Other>", Direction::Unstated, "", false},
      // A fault after the element keeps what was read, with a diagnostic.
      {"<ComicInfo><Manga>No</Manga><Title>cut", Direction::LeftToRight, "No", false},
      // A fault inside it keeps nothing of it.
      {"<ComicInfo><Manga>No</Mang></ComicInfo>", Direction::Unstated, "", false},
      {"", Direction::Unstated, "", false},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- made by hand -->\n"
       "<ComicInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
       "<Manga><!-- c -->No</Manga></ComicInfo>\n",
       Direction::LeftToRight, "No", true},
  };
  for (const Case& c : cases) {
    const ComicInfo info = parseComicInfo(c.xml);
    EXPECT_EQ(info.direction, c.direction) << c.xml;
    EXPECT_EQ(info.manga, c.manga) << c.xml;
    // An empty diagnostic is what counts as clean; a fault does not by itself mean that direction
    // and manga are empty.
    EXPECT_EQ(info.diagnostic.empty(), c.clean) << c.xml << ": " << info.diagnostic;
  }
}

TEST(ComicInfo, TheShownNameIsMadeOfSeriesNumberAndTitle) {
  struct Case {
    const char* fields;
    const char* shown;
  };
  // The series leads, the number follows as " #3" and the title comes after a colon. Without a
  // series the title takes its place before the number, and a number alone has no leading space.
  // Other fields add nothing, so the result can be empty.
  const std::vector<Case> cases{
      {"<Series>Night Train</Series><Number>3</Number><Title>The Moon</Title>",
       "Night Train #3: The Moon"},
      {"<Series> Night Train </Series><Number>3</Number>", "Night Train #3"},
      {"<Title>The Moon</Title><Number>3</Number>", "The Moon #3"},
      {"<Number>12</Number>", "#12"},
      {"<Title>The Moon &amp; Stars</Title>", "The Moon & Stars"},
      {"<Writer>Someone</Writer>", ""},
  };
  for (const Case& c : cases) {
    const ComicInfo info = parseComicInfo(std::string("<ComicInfo>") + c.fields + "</ComicInfo>");
    EXPECT_EQ(info.shownName(), c.shown) << c.fields;
  }
}

TEST(ComicInfo, PagesMarkTheCoverAndTheSpreads) {
  // Pages are known by their Image value, not by their position: the fourth element is page 6.
  // Type is a list of words, so "DoublePage Story" marks a spread just as the DoublePage attribute
  // does. Entries with a bad or absent Image are passed over without a diagnostic; were the last
  // one taken as page 0, it would show up among the spreads.
  const ComicInfo info = parseComicInfo(R"(<ComicInfo><Pages>
      <Page Image="0" Type="Story"/>
      <Page Image="1" Type="FrontCover"/>
      <Page Image="4" Type="Story" DoublePage="True"/>
      <Page Image="6" Type="DoublePage Story"/>
      <Page Image="x" Type="FrontCover"/>
      <Page Type="DoublePage"/>
    </Pages></ComicInfo>)");
  EXPECT_TRUE(info.diagnostic.empty()) << info.diagnostic;
  EXPECT_EQ(info.frontCover(), 1);
  std::vector<int> spreads;
  for (int i = 0; i < 8; ++i)
    if (info.isDoublePage(i)) spreads.push_back(i);
  EXPECT_EQ(spreads, (std::vector<int>{4, 6}));
  // With no cover marked the answer is -1, which cannot be mistaken for page 0.
  EXPECT_EQ(parseComicInfo("<ComicInfo/>").frontCover(), -1);
}

TEST(ComicInfo, ReadsTextAttributesAndReferences) {
  // Covers named, hexadecimal and decimal references, a CDATA section, both kinds of quotes, and
  // an empty element written both ways.
  const XmlDocument doc = parseXml(
      "<ComicInfo><Title>A &amp; B &lt;&#x263A;&#65;&gt;<![CDATA[ <i>&amp;</i>]]></Title>"
      "<Pages><Page Image=\"0\" Type='FrontCover'/><Page Image=\"1\" Type=\"Story\"></Page>"
      "</Pages></ComicInfo>");
  ASSERT_TRUE(doc.ok()) << doc.diagnostic;
  ASSERT_NE(doc.root.child("Title"), nullptr);
  // U+263A is E2 98 BA in UTF-8. The literal is split after it because "A" is a hex digit and
  // would be taken into the \xBA escape. Inside CDATA the markup and "&amp;" stay as written.
  EXPECT_EQ(doc.root.child("Title")->text,
            "A & B <\xE2\x98\xBA"
            "A> <i>&amp;</i>");
  const XmlElement* pages = doc.root.child("Pages");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->children.size(), 2u);
  ASSERT_NE(pages->children[0].attribute("Type"), nullptr);
  EXPECT_EQ(*pages->children[0].attribute("Type"), "FrontCover");
  EXPECT_EQ(*pages->children[1].attribute("Image"), "1");
  // An absent attribute is a null pointer, so callers must check before dereferencing.
  EXPECT_EQ(pages->children[1].attribute("Width"), nullptr);
}

TEST(ComicInfo, DeclaredEntitiesAreNeverExpanded) {
  // An internal subset with a growing entity and an external one: the declaration is skipped,
  // and a reference to either stops the parse with a diagnostic instead of being expanded.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE ComicInfo [\n"
      "  <!ENTITY a \"aaaaaaaaaa\">\n  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
      "  <!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n"
      "<ComicInfo><Manga>No</Manga><Title>&ext;&b;</Title></ComicInfo>";
  const ComicInfo info = parseComicInfo(xml);
  EXPECT_EQ(info.direction, Direction::LeftToRight);
  EXPECT_NE(info.diagnostic.find("&ext;"), std::string::npos) << info.diagnostic;
  EXPECT_NE(info.diagnostic.find("line 7"), std::string::npos) << info.diagnostic;
  // The element the reference stood in is dropped, not kept with a part of its text.
  const XmlDocument doc = parseXml(xml);
  EXPECT_EQ(doc.root.child("Title"), nullptr);
  EXPECT_NE(doc.root.child("Manga"), nullptr);
}

TEST(ComicInfo, HostileShapesStopAtTheLimits) {
  // None of the tags is closed, so expecting "too deep" shows that the depth limit stops the parse
  // before the end of input is reached.
  std::string deep = "<ComicInfo>";
  for (int i = 0; i < 10000; ++i) deep += "<a>";
  const XmlDocument d = parseXml(deep);
  EXPECT_NE(d.diagnostic.find("too deep"), std::string::npos) << d.diagnostic;

  // This document is well formed, which leaves the number of elements as the only reason to refuse
  // it.
  std::string wide = "<ComicInfo>";
  for (int i = 0; i < 30000; ++i) wide += "<a/>";
  wide += "</ComicInfo>";
  EXPECT_NE(parseXml(wide).diagnostic.find("too many"), std::string::npos);

  // 2 << 20 is 2 MiB of blanks. Having no root element is a fault too, so the message must name
  // the size.
  const std::string big(2 << 20, ' ');
  EXPECT_NE(parseXml(big).diagnostic.find("larger"), std::string::npos);

  // D800 is a surrogate and 1114112 is 0x110000, one past the last Unicode code point. In the
  // DOCTYPE row the "]>" lies inside a quoted entity value, so it does not close the subset.
  for (const char* bad : {"<ComicInfo a=\"1\" a=\"2\"/>", "<ComicInfo a=1/>", "<ComicInfo",
                          "<ComicInfo>&#xD800;</ComicInfo>", "<ComicInfo>&#1114112;</ComicInfo>",
                          "<ComicInfo>& </ComicInfo>", "<ComicInfo/><ComicInfo/>",
                          "<!DOCTYPE x [ <!ENTITY a \"]>\">", "<ComicInfo><!-- </ComicInfo>"})
    EXPECT_FALSE(parseXml(bad).ok()) << bad;
}

TEST(ComicInfo, MemberNameIsFoundAtTheTopOrInOneFolder) {
  struct Case {
    const char* path;
    bool is;
  };
  // Case is ignored, but the whole file name must match, and one folder above it is the most
  // allowed. __MACOSX is refused even at that depth, as macOS puts companion files there under the
  // names of the real ones.
  for (const Case& c : std::vector<Case>{{"ComicInfo.xml", true},
                                         {"comicinfo.XML", true},
                                         {"Vol 1/ComicInfo.xml", true},
                                         {"a/b/ComicInfo.xml", false},
                                         {"__MACOSX/ComicInfo.xml", false},
                                         {"ComicInfo.xml.bak", false},
                                         {"MyComicInfo.xml", false}})
    EXPECT_EQ(isComicInfoName(c.path), c.is) << c.path;
}

}  // namespace
}  // namespace paxu
