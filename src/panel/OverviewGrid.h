#pragma once
// Where the page overview's selection goes: the pages in rows of `columns`, in reading order,
// laid out from the right in right-to-left reading. Left and Right move across the screen, so
// in right-to-left reading Left is the next page; a move past the first or the last page stops
// there.
#include <cstdint>

namespace paxu {

class OverviewGrid {
 public:
  enum class Move { Left, Right, Up, Down, PageUp, PageDown, First, Last };

  OverviewGrid() = default;
  OverviewGrid(int count, int columns, int visibleRows, bool rightToLeft)
      : _count(count < 0 ? 0 : count),
        _columns(columns < 1 ? 1 : columns),
        _visibleRows(visibleRows < 1 ? 1 : visibleRows),
        _rightToLeft(rightToLeft) {}

  int count() const { return _count; }
  int columns() const { return _columns; }
  int rows() const { return (_count + _columns - 1) / _columns; }
  int visibleRows() const { return _visibleRows; }
  bool rightToLeft() const { return _rightToLeft; }

  int rowOf(int page) const { return page / _columns; }
  // The column on screen, counted from the left.
  int screenColumnOf(int page) const {
    const int c = page % _columns;
    return _rightToLeft ? _columns - 1 - c : c;
  }
  // The page at a row and a screen column; -1 where there is none.
  int pageAt(int row, int screenColumn) const;

  // The page a move from `page` selects.
  int moved(int page, Move move) const;

  // The first row shown so that `page` is on screen, starting from the first row shown now.
  int scrolledTo(int topRow, int page) const;
  int maxTopRow() const;

 private:
  int clampPage(int page) const;
  // The page of `row` in the column of `page`, or the row's last page when it is shorter.
  int inRow(int page, int row) const;

  int _count = 0, _columns = 1, _visibleRows = 1;
  bool _rightToLeft = false;
};

}  // namespace paxu
