/*
 * Shows the pages of the open comic as a scrolling grid of thumbnails, from which one is chosen by
 * click or key. resize() measures the area, selects the current page and builds cells for the
 * visible rows only; OverviewGrid decides where each move and scroll goes. Thumbnails already at
 * hand are drawn during the build, the others are requested and filled in as their events arrive.
 * The cells, the selection and the top row must agree, so a change of top row rebuilds the cells,
 * while a move within the view only redraws two frames.
 */
#include "panel/PageOverviewPanel.h"

#include <algorithm>
#include <cmath>

#include "config/ControlBand.h"
#include "config/Settings.h"
#include "managers/FileManager.h"
#include "managers/PageThumbnails.h"
#include "managers/PanelManager.h"
#include "managers/TransportController.h"
#include "platform/Bitmap.h"
#include "platform/Event.h"
#include "platform/Stage.h"
#include "platform/TextField.h"

namespace paxu {

PageOverviewPanel::PageOverviewPanel() {
  _addedListener = addEventListener(Event::ADDED_TO_STAGE, [this](Event&) {
    removeEventListener(Event::ADDED_TO_STAGE, _addedListener);
    init();
  });
}

// The registry keeps the panel to the end of the process, past the thumbnails' owner: the
// listeners hold it weakly and are not taken back.
PageOverviewPanel::~PageOverviewPanel() = default;

void PageOverviewPanel::init() {
  if (_initialised) return;
  _initialised = true;
  PanelManager::getInstance().setPageOverviewPanel(self());
  std::weak_ptr<DisplayObject> me = self();
  PageThumbnails::getInstance().on<ThumbnailEvent>(PageThumbnails::THUMBNAIL_READY,
                                                   [this, me](ThumbnailEvent& e) {
                                                     if (me.lock()) onThumbnail(e.page);
                                                   });
  addEventListener(MouseEvent::CLICK, [this](Event& ev) {
    auto& e = static_cast<MouseEvent&>(ev);
    const Point local = globalToLocal({e.stageX, e.stageY});
    // The page comes from the coordinates, not the event's target; a click in a gap gives -1 and
    // leaves the overview open.
    const int page = pageAtPoint(local.x, local.y);
    if (page < 0) return;
    _selected = page;
    openSelected();
  });
  addEventListener(MouseEvent::MOUSE_WHEEL, [this](Event& ev) {
    const int delta = static_cast<MouseEvent&>(ev).delta;
    // The wheel moves the selection by a row; the view scrolls only when the selection would leave
    // it.
    if (delta != 0) move(delta > 0 ? OverviewGrid::Move::Up : OverviewGrid::Move::Down);
  });
  // Another comic opened under it is shown from its page.
  FileManager::getInstance().addEventListener(FileManager::FILE_LOADED, [this, me](Event&) {
    if (me.lock()) resize();
  });
  // A double click on the page view switches full screen; over the overview it does nothing.
  addEventListener(MouseEvent::DOUBLE_CLICK, [](Event& e) { e.stopPropagation(); });
}

void PageOverviewPanel::layOut() {
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const PageArea area =
      ControlBand::pageArea(st->stageWidth(), st->stageHeight(), Settings::scale,
                            Settings::AdHeight(), Settings::isFullscreen, Settings::isLandscape);
  setPosition(area.x, area.y);
  _width = std::max(0.0, area.width);
  _height = std::max(0.0, area.height);
  const double s = Settings::scale;
  _cellW = (BOX_WIDTH + GAP) * s;
  _cellH = (BOX_HEIGHT + CAPTION + GAP) * s;
  // A cell's pitch includes one gap, and one more is kept for the margin. With a pitch of 100, a
  // gap of 10 and a width of 430, 4.2 is cut to 4 columns. A view too small for one cell still
  // gets one.
  const int columns = std::max(1, int((_width - GAP * s) / _cellW));
  const int rows = std::max(1, int((_height - GAP * s) / _cellH));
  const FileManager& fm = FileManager::getInstance();
  _grid = OverviewGrid(fm.totalPage(), columns, rows, !Settings::isLeftToRight);
  // The grid in the middle of the view, across and down.
  _left = std::max(0.0, (_width - columns * _cellW + GAP * s) / 2);
  // The pitch counts a gap after the last row too, so one gap is added back; otherwise the rows
  // would sit half a gap too high.
  _top = std::max(0.0, (_height - rows * _cellH + GAP * s) / 2);
}

void PageOverviewPanel::resize() {
  // Laid out when it is shown, not with the other panels while hidden.
  if (!_initialised || !visible()) return;
  layOut();
  // A new layout drops the reader's selection and returns to the page being read; the clamp gives
  // 0 for an empty comic.
  _selected = std::clamp(FileManager::getInstance().page(), 0, std::max(0, _grid.count() - 1));
  // Puts the selection near the middle: page row 10 with 5 visible rows starts at row 8.
  // scrolledTo() then limits the start at both ends of the list.
  _topRow = _grid.scrolledTo(_grid.rowOf(_selected) - _grid.visibleRows() / 2, _selected);
  build();
}

std::vector<int> PageOverviewPanel::visiblePages() const {
  std::vector<int> pages;
  for (const Cell& c : _cells) pages.push_back(c.page);
  return pages;
}

int PageOverviewPanel::visibleMissing() const {
  int missing = 0;
  for (const Cell& c : _cells)
    if (!c.thumb->bitmapData()) ++missing;
  return missing;
}

void PageOverviewPanel::build() {
  removeChildren();
  // The cells hold the nodes just removed, so both lists are emptied together.
  _cells.clear();
  graphics().clear();
  graphics().beginFill(BACKGROUND);
  graphics().drawRect(0, 0, _width, _height);
  graphics().endFill();
  const double s = Settings::scale;
  const int current = FileManager::getInstance().page();
  TextFormat f;
  f.font = "_sans";
  f.size = 14 * s;
  f.align = "center";
  for (int row = _topRow; row < _topRow + _grid.visibleRows(); ++row) {
    for (int col = 0; col < _grid.columns(); ++col) {
      const int page = _grid.pageAt(row, col);
      // Places past the last page stay empty, as in a short last row.
      if (page < 0) continue;
      Cell c;
      c.page = page;
      c.node = make<Sprite>();
      c.node->mouseChildren = false;
      c.node->setPosition(_left + col * _cellW, _top + (row - _topRow) * _cellH);
      c.thumb = make<Bitmap>(nullptr, true);
      c.node->addChild(c.thumb);
      auto caption = make<TextField>();
      f.color = page == current ? MARK : 0xCCCCCC;
      caption->setDefaultTextFormat(f);
      caption->selectable = false;
      caption->setPosition(0, BOX_HEIGHT * s);
      caption->setWidth(BOX_WIDTH * s);
      caption->setHeight(CAPTION * s);
      caption->setText(std::to_string(page + 1));
      c.node->addChild(caption);
      drawCellFrame(c);
      fillThumb(c);
      addChild(c.node);
      _cells.push_back(std::move(c));
    }
  }
  // Must come after the loop, since the request starts from the pages in _cells.
  askForThumbnails();
}

// Can be called again on a cell at any time: it clears the node's graphics and leaves the
// thumbnail and caption, which are children, alone.
void PageOverviewPanel::drawCellFrame(Cell& c) {
  const double s = Settings::scale, w = BOX_WIDTH * s, h = BOX_HEIGHT * s;
  const bool current = c.page == FileManager::getInstance().page();
  const bool selected = c.page == _selected;
  Graphics& g = c.node->graphics();
  g.clear();
  // The selection is a grey band around the box (its caption still legible on it), the page
  // shown an orange frame inside it.
  const double band = 5 * s;
  if (selected) {
    g.beginFill(SELECTED);
    g.drawRect(-band, -band, w + 2 * band, h + CAPTION * s + 2 * band);
    g.endFill();
  }
  // Drawn after the band, so that the band shows only around the box and behind the caption.
  g.beginFill(CELL);
  g.drawRect(0, 0, w, h);
  g.endFill();
  if (current) {
    g.lineStyle(3 * s, MARK);
    // The stroke is centred on its path, so moving it out by half its width keeps it off the
    // picture; it covers 3 of the band's 5 units and leaves grey visible outside it.
    g.drawRect(-1.5 * s, -1.5 * s, w + 3 * s, h + 3 * s);
  }
}

void PageOverviewPanel::fillThumb(Cell& c) {
  BitmapDataPtr bd = PageThumbnails::getInstance().thumbnail(c.page);
  c.thumb->setBitmapData(bd);
  // Without a picture the cell stays blank until onThumbnail() calls this again.
  if (!bd) return;
  const double s = Settings::scale, w = BOX_WIDTH * s, h = BOX_HEIGHT * s;
  // The smaller ratio fits the whole picture. In a box of 100 by 150, a picture of 200 by 100 gets
  // k = 0.5 and is centred with 50 above and below.
  const double k = std::min(w / bd->width(), h / bd->height());
  c.thumb->setScale(k);
  c.thumb->setPosition((w - bd->width() * k) / 2, (h - bd->height() * k) / 2);
}

void PageOverviewPanel::askForThumbnails() {
  // The rows on screen, nearest the selection first, then the rows around them outward.
  std::vector<int> pages = visiblePages();
  // Being stable, the sort keeps the lower page first at equal distance: around page 10 the order
  // is 10, 9, 11, 8, 12.
  std::stable_sort(pages.begin(), pages.end(), [this](int a, int b) {
    return std::abs(a - _selected) < std::abs(b - _selected);
  });
  const int cols = _grid.columns(), rows = _grid.visibleRows();
  const int bottom = _topRow + rows;
  // Takes one row below and one above in turn, up to two screens each way. With rows 4 to 6
  // visible, the order is 7, 3, 8, 2, 9, 1 and so on, skipping rows outside the grid.
  for (int k = 0; k < 2 * rows; ++k) {
    for (int row : {bottom + k, _topRow - 1 - k}) {
      if (row < 0 || row >= _grid.rows()) continue;
      for (int col = 0; col < cols; ++col)
        if (const int p = _grid.pageAt(row, col); p >= 0) pages.push_back(p);
    }
  }
  PageThumbnails::getInstance().want(pages);
}

void PageOverviewPanel::onThumbnail(int page) {
  // A thumbnail may arrive after closing or after its row has scrolled away; then there is no cell
  // to fill.
  if (!visible()) return;
  for (Cell& c : _cells)
    if (c.page == page) fillThumb(c);
}

void PageOverviewPanel::move(OverviewGrid::Move m) {
  const int was = _selected;
  _selected = _grid.moved(_selected, m);
  const int top = _grid.scrolledTo(_topRow, _selected);
  // build() draws every frame with the new selection and renews the thumbnail request, so nothing
  // is left to do after it.
  if (top != _topRow) {
    _topRow = top;
    build();
    return;
  }
  // Only the old and new selection look different. At the first or last page they can be the same
  // cell, which is simply redrawn.
  for (Cell& c : _cells)
    if (c.page == was || c.page == _selected) drawCellFrame(c);
}

void PageOverviewPanel::openSelected() {
  const int page = _selected;
  // Closed before the command goes out, so a resize() during the page change finds the panel
  // hidden and returns early. Choosing the page already shown just closes.
  close();
  if (page != FileManager::getInstance().page())
    TransportController::getInstance().dispatch(Command::goToPage(page));
}

bool PageOverviewPanel::closeOverlay() {
  // Read before close() hides the panel, so the result tells whether there was an overlay to
  // close.
  const bool was = visible();
  close();
  return was;
}

void PageOverviewPanel::close() {
  // The cells go but the old grid and selection stay, so reopening means making the panel visible
  // first and then calling resize(), which does nothing while hidden.
  setVisible(false);
  // What is held is let go; the disk keeps it for the next opening.
  removeChildren();
  _cells.clear();
}

// The centre of the picture box without its caption, in stage coordinates; pages outside the
// visible rows give no point.
std::optional<Point> PageOverviewPanel::cellCenter(int page) const {
  const double s = Settings::scale;
  for (const Cell& c : _cells)
    if (c.page == page)
      return localToGlobal({c.node->x() + BOX_WIDTH * s / 2, c.node->y() + BOX_HEIGHT * s / 2});
  return std::nullopt;
}

int PageOverviewPanel::pageAtPoint(double x, double y) const {
  const double s = Settings::scale;
  for (const Cell& c : _cells) {
    const double cx = c.node->x(), cy = c.node->y();
    // The caption belongs to the cell but the gaps do not. The right and bottom edges are
    // excluded.
    if (x >= cx && x < cx + BOX_WIDTH * s && y >= cy && y < cy + (BOX_HEIGHT + CAPTION) * s)
      return c.page;
  }
  return -1;
}

// Returns true for a handled key even if the selection could not move, as with Left at the end of
// the pages; false means the key was not used here.
bool PageOverviewPanel::onKey(std::uint32_t keyCode) {
  using M = OverviewGrid::Move;
  namespace K = Keyboard;
  switch (keyCode) {
    case K::LEFT:
      move(M::Left);
      return true;
    case K::RIGHT:
      move(M::Right);
      return true;
    case K::UP:
      move(M::Up);
      return true;
    case K::DOWN:
      move(M::Down);
      return true;
    case K::PAGE_UP:
      move(M::PageUp);
      return true;
    case K::PAGE_DOWN:
      move(M::PageDown);
      return true;
    case K::HOME:
      move(M::First);
      return true;
    case K::END:
      move(M::Last);
      return true;
    case K::ENTER:
      openSelected();
      return true;
    default:
      return false;
  }
}

}  // namespace paxu
