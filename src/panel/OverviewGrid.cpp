/*
 * Grid arithmetic behind the overview, with no drawing or stored selection. The caller passes in a
 * page or top row and keeps the result, so moving and scrolling are separate steps: moved() first,
 * then scrolledTo() with the page it gave.
 */
#include "panel/OverviewGrid.h"

#include <algorithm>

namespace paxu {

int OverviewGrid::pageAt(int row, int screenColumn) const {
  if (row < 0 || screenColumn < 0 || screenColumn >= _columns) return -1;
  // With 4 columns read right to left, row 1 and screen column 0 give c = 3, so page 7.
  const int c = _rightToLeft ? _columns - 1 - screenColumn : screenColumn;
  const int page = row * _columns + c;
  return page < _count ? page : -1;
}

int OverviewGrid::clampPage(int page) const { return std::clamp(page, 0, std::max(0, _count - 1)); }

int OverviewGrid::inRow(int page, int row) const {
  // Up from the first row or Down from the last thus stays put. With 10 pages in 4 columns, Down
  // from 7 aims at 11 and lands on 9.
  row = std::clamp(row, 0, std::max(0, rows() - 1));
  return clampPage(row * _columns + page % _columns);
}

int OverviewGrid::moved(int page, Move move) const {
  if (_count == 0) return 0;
  page = clampPage(page);
  const int toward = _rightToLeft ? 1 : -1;  // what Left does
  switch (move) {
    case Move::Left:
      return clampPage(page + toward);
    case Move::Right:
      return clampPage(page - toward);
    case Move::Up:
      return inRow(page, rowOf(page) - 1);
    case Move::Down:
      return inRow(page, rowOf(page) + 1);
    case Move::PageUp:
      return inRow(page, rowOf(page) - _visibleRows);
    case Move::PageDown:
      return inRow(page, rowOf(page) + _visibleRows);
    case Move::First:
      return 0;
    case Move::Last:
      return _count - 1;
  }
  return page;
}

int OverviewGrid::maxTopRow() const { return std::max(0, rows() - _visibleRows); }

int OverviewGrid::scrolledTo(int topRow, int page) const {
  const int row = rowOf(clampPage(page));
  if (row < topRow) topRow = row;
  // Scrolls just far enough: with 3 rows visible from row 0, a page in row 5 gives top row 3.
  if (row >= topRow + _visibleRows) topRow = row - _visibleRows + 1;
  return std::clamp(topRow, 0, maxTopRow());
}

}  // namespace paxu
