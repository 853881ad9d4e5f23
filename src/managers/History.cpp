/*
 * Builds the record of one opened comic and converts it to and from its stored forms. The plain
 * map carries the eight basic keys; the JSON form starts from that map, adds the optional reading
 * state and replaces the date with text. Both readers run the constructor first and then pass the
 * optional values through the setters, which bring them into range. A key missing from the stored
 * object therefore ends as zero, empty text or, for the date, the current time.
 */
#include "managers/History.h"

#include <algorithm>

namespace paxu {

// A missing or invalid date becomes the current time, so date text that cannot be parsed makes the
// record look freshly read instead of failing.
History::History(std::int32_t id, std::string filePath, std::string server, std::string directory,
                 std::string filename, std::int32_t size, std::int32_t page,
                 std::optional<QDateTime> date)
    : _id(id),
      _filePath(std::move(filePath)),
      _server(std::move(server)),
      _directory(std::move(directory)),
      _filename(std::move(filename)),
      _size(size),
      _page(page),
      _date(date && date->isValid() ? *date : QDateTime::currentDateTime()) {}

QVariantMap History::getDataObject() const {
  return {{"id", _id},
          {"filePath", QString::fromStdString(_filePath)},
          {"server", QString::fromStdString(_server)},
          {"directory", QString::fromStdString(_directory)},
          {"filename", QString::fromStdString(_filename)},
          {"size", _size},
          {"page", _page},
          {"date", _date}};
}

namespace {
// The page count, which older stores lack: 0 where it is not known.
std::int32_t pagesIn(const QVariant& v) { return std::max(0, v.toInt()); }

// A page's own turns, as stored: page number (text) to quarter turns 1 to 3.
QVariantMap turnsMap(const History::PageTurns& turns) {
  QVariantMap m;
  for (const auto& [page, t] : turns) m[QString::number(page)] = t;
  return m;
}

// Map keys come in text order, "10" before "2", so the result is not yet in page order;
// setPageTurns sorts it. Keys that are not a number, or are negative, are dropped.
History::PageTurns pageTurnsIn(const QVariantMap& m) {
  History::PageTurns turns;
  for (auto it = m.begin(); it != m.end(); ++it) {
    bool ok = false;
    const int page = it.key().toInt(&ok);
    if (ok && page >= 0) turns.emplace_back(page, it.value().toInt());
  }
  return turns;
}
}  // namespace

void History::setPageTurns(PageTurns v) {
  _pageTurns.clear();
  for (auto& [page, t] : v) {
    // Brings any count into 0 to 3, negatives included: -1 gives (-1 + 4) % 4 = 3, and 5 gives 1.
    // A full turn, 4, gives 0 and is not kept.
    t = ((t % 4) + 4) % 4;
    if (t != 0) _pageTurns.emplace_back(page, t);
  }
  std::sort(_pageTurns.begin(), _pageTurns.end());
}

// Adds a key only where its value differs from the default the readers fall back on, so leaving it
// out loses nothing.
QVariantMap History::dataWithPages(QVariantMap m) const {
  if (_pages > 0) m["pages"] = _pages;
  if (_turns != 0) m["turns"] = _turns;
  if (!_pageTurns.empty()) m["pageTurns"] = turnsMap(_pageTurns);
  if (!_view.empty()) m["view"] = QString::fromStdString(_view);
  if (_offset > 0) m["offset"] = _offset;
  return m;
}

History History::createByObject(const QVariantMap& o) {
  auto text = [&](const char* key) { return o.value(key).toString().toStdString(); };
  std::optional<QDateTime> date;
  // The JSON store gives dates back as ISO text.
  if (o.contains("date")) {
    QVariant v = o.value("date");
    // Accepts a real date value as well as ISO text, since the map may come from getDataObject or
    // from stored JSON.
    date = v.typeId() == QMetaType::QString ? QDateTime::fromString(v.toString(), Qt::ISODateWithMs)
                                            : v.toDateTime();
  }
  History h(o.value("id").toInt(), text("filePath"), text("server"), text("directory"),
            text("filename"), o.value("size").toInt(), o.value("page").toInt(), date);
  h.setPages(pagesIn(o.value("pages")));
  h.setTurns(o.value("turns").toInt());
  h.setPageTurns(pageTurnsIn(o.value("pageTurns").toMap()));
  h.setView(o.value("view").toString().toStdString());
  h.setOffset(o.value("offset").toDouble());
  return h;
}

QJsonObject History::getJsonObject() const {
  QVariantMap m = dataWithPages(getDataObject());
  m["date"] = _date.toString(Qt::ISODateWithMs);  // the JSON store keeps dates as ISO text
  return QJsonObject::fromVariantMap(m);
}

History History::createByObject(const QJsonObject& o) {
  auto text = [&](const char* key) { return o.value(key).toString().toStdString(); };
  std::optional<QDateTime> date;
  if (o.contains("date"))
    date = QDateTime::fromString(o.value("date").toString(), Qt::ISODateWithMs);
  History h(o.value("id").toInt(), text("filePath"), text("server"), text("directory"),
            text("filename"), o.value("size").toInt(), o.value("page").toInt(), date);
  h.setPages(pagesIn(o.value("pages").toVariant()));
  h.setTurns(o.value("turns").toInt());
  // Converted to a variant map so that both stored forms share the same parsing of page keys.
  h.setPageTurns(pageTurnsIn(o.value("pageTurns").toObject().toVariantMap()));
  h.setView(o.value("view").toString().toStdString());
  h.setOffset(o.value("offset").toDouble());
  return h;
}

std::string History::dateText() const {
  // Month, day and time are all taken after the conversion, so near midnight the day shown is the
  // local one.
  QDateTime local = _date.toLocalTime();
  QString s = QString("%1月%2日  %3:%4")
                  .arg(local.date().month())
                  .arg(local.date().day())
                  .arg(local.time().hour(), 2, 10, QChar('0'))
                  .arg(local.time().minute(), 2, 10, QChar('0'));
  return s.toStdString();
}

std::string History::toString() const {
  return "----------\n id: " + std::to_string(_id) + "\n filePath: " + _filePath +
         "\n server: " + _server + "\n directory: " + _directory + "\n filename: " + _filename +
         "\n size: " + std::to_string(_size) + "\n page: " + std::to_string(_page) +
         "\n date: " + dateText() + "\n----------";
}

}  // namespace paxu
