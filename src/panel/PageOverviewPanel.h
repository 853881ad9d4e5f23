#pragma once
// The page overview: the open comic's pages as a grid of thumbnails over the page view. The
// arrows, the wheel and Page Up/Down move the selection (OverviewGrid), Enter or a click opens
// the page, Escape closes; the page shown is framed, and in right-to-left reading the rows run
// from the right. Only the rows on screen are built; their thumbnails are asked for first, then
// the rows around them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "managers/PanelInterface.h"
#include "panel/OverviewGrid.h"
#include "platform/DisplayObject.h"

namespace paxu {

class Bitmap;
class TextField;

class PageOverviewPanel : public Sprite, public PanelInterface {
 public:
  PageOverviewPanel();
  ~PageOverviewPanel() override;
  std::string className() const override { return "PageOverviewPanel"; }
  std::string ToString() const { return "My name is PageOverviewPanel !"; }

  // Lays the grid out over the page view, the selection on the page shown.
  void resize() override;

  // A key while the overview is shown: true when it was the overview's.
  bool onKey(std::uint32_t keyCode);
  // Moves the selection, scrolling it into view.
  void move(OverviewGrid::Move m);
  // Opens the selected page and closes the overview.
  void openSelected();
  void close();
  bool closeOverlay() override;

  const OverviewGrid& grid() const { return _grid; }
  int selected() const { return _selected; }
  int topRow() const { return _topRow; }
  // The pages on screen, and how many of them still wait for their thumbnail.
  std::vector<int> visiblePages() const;
  int visibleMissing() const;
  // The middle of a page's thumbnail on the stage, when it is on screen.
  std::optional<Point> cellCenter(int page) const;

  // The size of a cell's thumbnail box, before the UI scale.
  static constexpr double BOX_WIDTH = 150, BOX_HEIGHT = 212, CAPTION = 22, GAP = 14;
  static constexpr std::uint32_t BACKGROUND = 0x1A1A1A, CELL = 0x333333, MARK = 0xFF9933,
                                 SELECTED = 0x777777;

 private:
  struct Cell {
    int page = -1;
    std::shared_ptr<Sprite> node;
    std::shared_ptr<Bitmap> thumb;
    double boxX = 0, boxY = 0;
  };
  void init();
  void layOut();
  void build();
  void drawCellFrame(Cell& c);
  void fillThumb(Cell& c);
  void askForThumbnails();
  void onThumbnail(int page);
  void scrollRows(int rows);
  int pageAtPoint(double x, double y) const;

  OverviewGrid _grid;
  int _selected = 0, _topRow = 0;
  double _width = 0, _height = 0, _cellW = 0, _cellH = 0, _left = 0, _top = 0;
  std::vector<Cell> _cells;
  ListenerId _addedListener = 0;
  bool _initialised = false;
};

}  // namespace paxu
