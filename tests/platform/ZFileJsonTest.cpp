/*
 * Checks how page entries of an archive become JSON text. Two tests compare exact strings, which
 * fixes key order, spacing and escapes. The last one hands the output to Qt's own parser and
 * compares field by field, so a second reader must agree.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "formats/ZFileJson.h"

namespace paxu {
namespace {

TEST(ZFileJson, WritesOneObjectPerEntryInListOrder) {
  EXPECT_EQ(pageEntriesToJson({}), "[]");
  // 4000000000 is above 2147483647, so a position squeezed through a signed 32-bit number would
  // come out negative here.
  EXPECT_EQ(pageEntriesToJson({{"b/2.jpg", 4000000000u, 17, 8}, {"a.png", 36, 5, 0}}),
            R"([{"id":"b/2.jpg","position":4000000000,"size":17,"isComp":8},)"
            R"({"id":"a.png","position":36,"size":5,"isComp":0}])");
}

TEST(ZFileJson, EscapesNamesAndKeepsThemUtf8) {
  struct Case {
    std::string id;
    std::string json;
  };
  // The control character case gives its length, 4, because the NUL inside would otherwise end the
  // string early. Malformed UTF-8 turns into U+FFFD (EF BF BD) once per bad byte, not once per
  // broken sequence: the cut E3 83 gives two, the surrogate ED A0 80 three.
  const std::vector<Case> cases = {
      {"plain.jpg", R"("plain.jpg")"},
      {"say \"hi\"\\x.jpg", R"("say \"hi\"\\x.jpg")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("\x01\x1f\x00z", 4), R"("\u0001\u001f\u0000z")"},
      {"\x7f/", "\"\x7f/\""},
      {"ページ/01.jpg", "\"ページ/01.jpg\""},
      {"\xF0\x9F\x98\x80.png", "\"\xF0\x9F\x98\x80.png\""},
      {"bad\xFF.jpg", "\"bad\xEF\xBF\xBD.jpg\""},
      {"cut\xE3\x83", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong\xC0\xAF", "\"overlong\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(jsonString(c.id), c.json);
  }
}

TEST(ZFileJson, OutputParsesBackToTheSameEntries) {
  const std::vector<PageEntry> pages = {{"第1話/001.jpg", 1, 2, 0},
                                        {"q\"\\\n\x02.png", 3, 4, 8},
                                        {"\xC3\xA9t\xC3\xA9.gif", 5, 6, 99}};
  QJsonParseError error;
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromStdString(pageEntriesToJson(pages)), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  const QJsonArray array = doc.array();
  ASSERT_EQ(array.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const QJsonObject o = array[i].toObject();
    EXPECT_EQ(o["id"].toString(), QString::fromStdString(pages[i].id));
    EXPECT_EQ(o["position"].toInteger(), pages[i].position);
    EXPECT_EQ(o["size"].toInteger(), pages[i].size);
    EXPECT_EQ(o["isComp"].toInteger(), pages[i].isComp);
    // QJsonObject returns its keys sorted, so this catches a missing or extra key but says nothing
    // about their order in the text.
    EXPECT_EQ(o.keys(), (QStringList{"id", "isComp", "position", "size"}));
  }
}

}  // namespace
}  // namespace paxu
