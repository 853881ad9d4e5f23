/*
 * Turns a bookmark into a JSON object and back; reading insists only on a sound path and page, and
 * the other fields fall back to defaults.
 */
#include "managers/Bookmark.h"

namespace paxu {

QJsonObject Bookmark::toJson() const {
  QJsonObject o{{"filePath", QString::fromStdString(filePath)},
                {"server", QString::fromStdString(server)},
                {"filename", QString::fromStdString(filename)},
                {"page", page},
                {"date", date.toString(Qt::ISODateWithMs)}};
  if (!note.empty()) o["note"] = QString::fromStdString(note);
  return o;
}

std::optional<Bookmark> Bookmark::fromJson(const QJsonValue& v) {
  if (!v.isObject()) return std::nullopt;
  const QJsonObject o = v.toObject();
  const QJsonValue path = o.value("filePath"), page = o.value("page");
  // toInt(-1) yields -1 for a fraction or a number outside int, so page 2.5 is refused just like
  // page -3.
  if (!path.isString() || path.toString().isEmpty() || !page.isDouble() || page.toInt(-1) < 0)
    return std::nullopt;
  Bookmark b;
  b.filePath = path.toString().toStdString();
  b.server = o.value("server").toString("local").toStdString();
  b.filename = o.value("filename").toString().toStdString();
  b.page = page.toInt();
  b.note = shortNote(o.value("note").toString().toStdString());
  const QDateTime date = QDateTime::fromString(o.value("date").toString(), Qt::ISODateWithMs);
  if (date.isValid()) b.date = date;
  return b;
}

std::string Bookmark::shortNote(const std::string& text) {
  QString s = QString::fromStdString(text).simplified();
  if (s.size() > MAX_NOTE) {
    int cut = MAX_NOTE;
    // If position 119 holds the first half of a surrogate pair, cutting at 120 would split a
    // character, so 119 units are kept.
    if (s.at(cut - 1).isHighSurrogate()) --cut;
    s.truncate(cut);
  }
  return s.toStdString();
}

}  // namespace paxu
