#pragma once
// A place the reader marked in a comic: which comic (and from where), its page, a short note
// and when. Kept in the store as the optional list "bookmarks", most recent first.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdint>
#include <optional>
#include <string>

namespace paxu {

struct Bookmark {
  // A note longer than this is cut (at a character boundary).
  static constexpr int MAX_NOTE = 120;

  std::string filePath;
  std::string server = "local";
  std::string filename;
  std::int32_t page = 0;
  std::string note;
  QDateTime date = QDateTime::currentDateTime();

  QJsonObject toJson() const;
  // Nothing for an entry that is no bookmark (not an object, no path, no page).
  static std::optional<Bookmark> fromJson(const QJsonValue& v);
  // The note as kept: trimmed, and cut to MAX_NOTE characters.
  static std::string shortNote(const std::string& text);
};

}  // namespace paxu
