/*
 * Moves a shown page and a selected row through a list by arithmetic on the entry count and the
 * rows per page. Button, wheel and swipe moves end in one of two helpers: select changes the row
 * alone, while show takes page and row unchecked, so its callers must pass values already in
 * range. The slider sets the page directly. Steps, wheel turns, swipes and slides do nothing until
 * reset has marked a list as present.
 */
#include "managers/PagedList.h"

#include <algorithm>
#include <cmath>

namespace paxu {

std::optional<ListPaging::Step> ListPaging::stepOf(const std::string& label) {
  if (label == "PREV") return Step::RowUp;
  if (label == "NEXT") return Step::RowDown;
  if (label == "LISTUP") return Step::PageUp;
  if (label == "LISTDOWN") return Step::PageDown;
  return std::nullopt;
}

// The page number is kept, not the entry at its top: page 2 starts at entry 20 with 10 rows but at
// entry 10 with 5.
void ListPaging::setRowsPerPage(int rows) {
  _rows = std::max(1, rows);
  if (_row >= _rows) _row = 0;
  _page = std::min(_page, lastPage());
}

// 21 entries at 10 rows give (21 + 9) / 10 = 3 pages, the last with one entry.
int ListPaging::pageCount() const { return _count == 0 ? 0 : (_count + _rows - 1) / _rows; }

int ListPaging::lastPage() const { return std::max(0, pageCount() - 1); }

int ListPaging::indexAt(int row) const {
  if (row < 0 || row >= _rows) return -1;
  const int k = _page * _rows + row;
  return k < _count ? k : -1;
}

ListPaging::Change ListPaging::reset(int count, int selectRow) {
  _count = std::max(0, count);
  _hasList = true;
  _shown = true;
  _page = 0;
  _row = selectRow >= 0 && selectRow < _rows ? selectRow : 0;
  return {true, true};
}

ListPaging::Change ListPaging::show(int page, int row) {
  _shown = true;
  _page = page;
  _row = row;
  return {true, true};
}

ListPaging::Change ListPaging::select(int row) {
  if (row < 0 || row >= _rows) return {};
  _row = row;
  return {false, true};
}

ListPaging::Change ListPaging::tap(int row) { return showsEntry(row) ? select(row) : Change{}; }

ListPaging::Change ListPaging::step(Step s) {
  if (!_hasList) return {};
  const int pages = std::max(1, pageCount());
  // Adding pages before the modulo keeps page 0 from giving -1: with 3 pages, (0 - 1 + 3) % 3 is
  // 2.
  const int before = (_page - 1 + pages) % pages, after = (_page + 1) % pages;
  switch (s) {
    case Step::RowUp:
      return _row > 0 ? select(_row - 1) : show(before, _rows - 1);
    case Step::RowDown:
      return _row < _rows - 1 ? select(_row + 1) : show(after, 0);
    case Step::PageUp:
      return show(before, 0);
    case Step::PageDown:
      return show(after, 0);
  }
  return {};
}

ListPaging::Change ListPaging::wheel(int delta) {
  if (!_hasList || delta == 0) return {};
  const int k = selectedIndex();
  if (delta > 0) {
    // From the empty rows after the last entry, the first step up is to that entry.
    if (k < 0 && _count > 0 && _page == lastPage()) return select((_count - 1) % _rows);
    if (_row > 0) return select(_row - 1);
    return _page == 0 ? Change{} : show(_page - 1, _rows - 1);
  }
  // The last entry is as far as it goes, whether or not it fills its page; a selection on the
  // empty rows after it stays where it is.
  if (k < 0 || k >= _count - 1) return {};
  // An entry follows k here, so the next page exists and needs no clamp.
  return _row < _rows - 1 ? select(_row + 1) : show(_page + 1, 0);
}

ListPaging::Change ListPaging::swipe(int offsetY) {
  if (!_hasList || offsetY == 0) return {};
  if (offsetY < 0) return show(std::min(_page + 1, lastPage()), 0);
  return show(std::max(_page - 1, 0), _rows - 1);
}

ListPaging::Change ListPaging::slide(int value) {
  if (!_hasList) return {};
  const int pages = pageCount();
  // With 5 pages, 50 gives floor(2.5) = 2 and 100 gives 5, which the clamp takes back to 4.
  const int p = int(std::floor(double(pages) * value / 100.0));
  _page = std::clamp(p, 0, lastPage());
  _shown = true;
  return {true, false};
}

ListPaging::Thumb ListPaging::thumb(double trackLength, double minLength) const {
  const int pages = pageCount();
  // Guards the division below; an empty list gets a thumb filling the track less the gap.
  if (pages == 0) return {trackLength - 4, 0};
  const double share = trackLength / pages;
  return {share > minLength ? share - 4 : minLength, double(_page) / pages * 100};
}

}  // namespace paxu
