/*
 * Pins the JSON text that KomaJson::toJson makes of a KomaResult. A result filled by hand is
 * compared with the whole expected string, so key order, spacing and number format all count; one
 * from Koma::analyzeSobel is read back by Qt's parser and compared with its own records.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "formats/Koma.h"
#include "formats/KomaJson.h"
#include "support/TestPage.h"

namespace paxu {
namespace {

TEST(KomaJsonTest, WritesCountBoxAndRecordsInListOrder) {
  KomaResult result;
  // Differs from the two records pushed below: the count is written as stored, not taken from the
  // list's length.
  result.komaSeqLength = 3;
  result.contentBox = {17, 17, 245, 365};
  result.komaDataArr.push(KomaData::create({142, 17, 120, 179}, 0));
  // 85 + 1/6 has no finite decimal form, so it fixes the precision at 16 significant digits, while
  // 139.5 gets no trailing zeros.
  result.komaDataArr.push(KomaData::create({139.5, 126.5, 122.5, 85.0 + 1.0 / 6}, 8));
  EXPECT_EQ(KomaJson::toJson(result),
            "{\"komaSeqLength\": 3, "
            "\"contentBox\": {\"x\": 17, \"y\": 17, \"width\": 245, \"height\": 365}, "
            "\"komaDataArr\": ["
            "{\"x\": 142, \"y\": 17, \"width\": 120, \"height\": 179, \"flags\": 0}, "
            "{\"x\": 139.5, \"y\": 126.5, \"width\": 122.5, \"height\": 85.16666666666667, "
            "\"flags\": 8}]}");

  // An untouched result still writes every key, with zeros and an empty array.
  KomaResult empty;
  EXPECT_EQ(KomaJson::toJson(empty),
            "{\"komaSeqLength\": 0, "
            "\"contentBox\": {\"x\": 0, \"y\": 0, \"width\": 0, \"height\": 0}, "
            "\"komaDataArr\": []}");
}

TEST(KomaJsonTest, ParsesBackToTheAnalysedRecords) {
  test::TestPage page;
  page.checker({0, 0, 280, 400});
  KomaResult result = Koma::analyzeSobel(page.bitmap(), page.bitmap(), {4.0, true});
  QJsonParseError error;
  QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromStdString(KomaJson::toJson(result)), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError);
  QJsonObject root = doc.object();
  EXPECT_EQ(root["komaSeqLength"].toInt(), 1);
  EXPECT_EQ(root["contentBox"].toObject()["height"].toDouble(), result.contentBox.height);
  QJsonArray arr = root["komaDataArr"].toArray();
  int i = 0;
  for (auto it = result.komaDataArr.iterator(); it->hasNext(); ++i) {
    KomaDataPtr koma = it->next();
    // Stops before arr[i] would run past the parsed array.
    ASSERT_LT(i, arr.size());
    QJsonObject o = arr[i].toObject();
    // Compared exactly, so the text must carry enough digits to give back the same double.
    EXPECT_EQ(o["x"].toDouble(), koma->rect.x);
    EXPECT_EQ(o["y"].toDouble(), koma->rect.y);
    EXPECT_EQ(o["width"].toDouble(), koma->rect.width);
    EXPECT_EQ(o["height"].toDouble(), koma->rect.height);
    EXPECT_EQ(o["flags"].toInt(), koma->flags);
  }
  EXPECT_EQ(i, 4);  // overview and three views on a small landscape screen
  EXPECT_EQ(arr.size(), 4);
}

}  // namespace
}  // namespace paxu
