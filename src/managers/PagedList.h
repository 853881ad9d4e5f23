#pragma once
// A list shown a page of rows at a time, as the browsers show theirs: the entries, which page is
// up, which of its rows is selected, and how the list buttons (and their keys), the wheel, a
// swipe and the slider move them. It draws nothing: each move says what the panel, which keeps
// the rows, has to draw again.
//
// Pages start at multiples of the rows per page, so the last page may show fewer entries than
// it has rows. PREV and NEXT wrap around the list; the wheel and swipes stop at its ends.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace paxu {

class ListPaging {
 public:
  // What a move asks the panel to draw again: the rows of the shown page, the selected row.
  struct Change {
    bool page = false;
    bool selection = false;
    bool operator==(const Change&) const = default;
  };
  // The moves of the list buttons: PREV, NEXT, LISTUP, LISTDOWN.
  enum class Step { RowUp, RowDown, PageUp, PageDown };
  static std::optional<Step> stepOf(const std::string& label);

  // At least one row. The shown page stays the one it was, or the last one there now is; a
  // selected row past the new page length goes back to row 0.
  void setRowsPerPage(int rows);

  int rowsPerPage() const { return _rows; }
  int count() const { return _count; }
  // Whether a list has arrived: the moves wait for one.
  bool hasList() const { return _hasList; }
  int page() const { return _page; }
  int selectedRow() const { return _row; }
  // ceil(count / rows per page); 0 for an empty list, whose last page is still page 0.
  int pageCount() const;
  int lastPage() const;
  // The entry a row of the shown page shows, or -1 for a row past the end of the list.
  int indexAt(int row) const;
  int selectedIndex() const { return indexAt(_row); }
  // Whether a row shows an entry now: none does between rowsCleared and the next page shown.
  bool showsEntry(int row) const { return _shown && indexAt(row) >= 0; }
  // The panel made its rows anew, empty; the list and the selected row stay.
  void rowsCleared() { _shown = false; }

  // Selects a row of the page, whether or not it shows an entry.
  Change select(int row);
  // A tap on a row: selects it when it shows an entry.
  Change tap(int row);
  Change step(Step s);
  // Forward (positive) moves up a row, backward down a row, across pages; neither goes past
  // the first or the last entry, and forward from an empty row after the last entry is to it.
  Change wheel(int delta);
  // Up (negative) shows the next page with its first row selected, down the previous one with
  // its last row selected, neither past the ends.
  Change swipe(int offsetY);
  // The slider's value, 0 to 100, picks the page; the selected row stays.
  Change slide(int value);

  // The slider's thumb for the shown page, on a track of trackLength: a share of the track per
  // page (less a small gap), never shorter than minLength, and where it starts, in percent.
  struct Thumb {
    double length = 0;
    double percent = 0;
  };
  Thumb thumb(double trackLength, double minLength) const;

 protected:
  // A new list of count entries: page 0, selectRow selected.
  Change reset(int count, int selectRow);

 private:
  Change show(int page, int row);

  int _rows = 1;
  int _count = 0;
  bool _hasList = false;
  bool _shown = false;
  int _page = 0;
  int _row = 0;
};

// The paging of a list of Entry values.
template <class Entry>
class PagedList : public ListPaging {
 public:
  // A new list: page 0 shown, selectRow selected.
  Change setEntries(std::vector<Entry> entries, int selectRow = 0) {
    _entries = std::move(entries);
    return reset(int(_entries.size()), selectRow);
  }
  const std::vector<Entry>& entries() const { return _entries; }
  // The entry a row of the shown page shows, or none.
  const Entry* at(int row) const {
    return showsEntry(row) ? &_entries[std::size_t(indexAt(row))] : nullptr;
  }
  const Entry* selected() const { return at(selectedRow()); }

 private:
  std::vector<Entry> _entries;
};

}  // namespace paxu
