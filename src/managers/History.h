#pragma once
// The record of one opened file: where it came from and the page last shown.
#include <QDateTime>
#include <QJsonObject>
#include <QVariantMap>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace paxu {

class History {
 public:
  explicit History(std::int32_t id, std::string filePath = "", std::string server = "",
                   std::string directory = "", std::string filename = "", std::int32_t size = 0,
                   std::int32_t page = 0, std::optional<QDateTime> date = std::nullopt);

  History clone() const { return *this; }

  // The stored object form: exactly the keys id, filePath, server, directory, filename, size,
  // page and date.
  QVariantMap getDataObject() const;
  static History createByObject(const QVariantMap& object);
  // The same object form as JSON, the date as ISO 8601 text (the persistent store's encoding),
  // and the page count as the key "pages" where it is known: a key older stores lack and older
  // readers pass over.
  QJsonObject getJsonObject() const;
  static History createByObject(const QJsonObject& object);

  std::string toString() const;
  // "3月7日  09:05": month and day without leading zeros, local hour and minute.
  std::string dateText() const;

  std::int32_t id() const { return _id; }
  void setId(std::int32_t v) { _id = v; }
  const std::string& filePath() const { return _filePath; }
  void setFilePath(const std::string& v) { _filePath = v; }
  const std::string& server() const { return _server; }
  void setServer(const std::string& v) { _server = v; }
  const std::string& directory() const { return _directory; }
  void setDirectory(const std::string& v) { _directory = v; }
  const std::string& filename() const { return _filename; }
  void setFilename(const std::string& v) { _filename = v; }
  std::int32_t size() const { return _size; }
  void setSize(std::int32_t v) { _size = v; }
  std::int32_t page() const { return _page; }
  void setPage(std::int32_t v) { _page = v; }
  // Read-only outside the record.
  const QDateTime& date() const { return _date; }
  // The comic's page count when it was read; 0 when not known (a record of an older store).
  std::int32_t pages() const { return _pages; }
  void setPages(std::int32_t v) { _pages = std::max(0, v); }
  // How the comic is turned, in quarter turns clockwise: all its pages ("turns", absent when
  // 0), and pages turned on their own ("pageTurns": {"12": 1}, absent when none). Keys older
  // stores lack and older readers pass over.
  int turns() const { return _turns; }
  void setTurns(int v) { _turns = ((v % 4) + 4) % 4; }
  using PageTurns = std::vector<std::pair<std::int32_t, int>>;
  const PageTurns& pageTurns() const { return _pageTurns; }
  void setPageTurns(PageTurns v);
  // How the comic was read last, "continuous" or "single"; "" when the record does not say (an
  // older store's), the stored choice then holding for it. The key "view".
  const std::string& view() const { return _view; }
  void setView(const std::string& v) { _view = v; }
  // Read continuously: the share (0 to 1) of the page that was above the view's top edge; the
  // key "offset", kept only while it is above 0.
  double offset() const { return _offset; }
  void setOffset(double v) { _offset = v > 0 && v < 1 ? v : 0; }

 private:
  std::int32_t _id;
  std::string _filePath;
  std::string _server;
  std::string _directory;
  std::string _filename;
  std::int32_t _size;
  std::int32_t _page;
  QDateTime _date;
  std::int32_t _pages = 0;
  int _turns = 0;
  PageTurns _pageTurns;
  std::string _view;
  double _offset = 0;

  QVariantMap dataWithPages(QVariantMap m) const;
};

}  // namespace paxu
