#include "managers/StripView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "comic/PageSource.h"
#include "formats/ScaledDraw.h"
#include "managers/PageLayers.h"
#include "platform/Diagnostics.h"
#include "platform/ImageDecoder.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
constexpr int STRIP_LAYER = 3;
// Bands are made this many screens ahead of the view and one behind it, and kept a screen
// further either way.
constexpr double AHEAD_SCREENS = 2;
constexpr double BEHIND_SCREENS = 1;
constexpr double KEPT_SCREENS = 1;

int whole(double v) { return std::max(1, int(v)); }
}  // namespace

StripView::StripView(SingletonEnforcer) {}
StripView::~StripView() = default;

StripView& StripView::getInstance() {
  static StripView instance{SingletonEnforcer{}};
  return instance;
}

void StripView::start(PageSource& source, PageLayers& layers, double viewWidth, double viewHeight,
                      int page, double share) {
  if (_source) stop();
  if (int(layers.layers().size()) <= STRIP_LAYER) return;
  _source = &source;
  _layers = &layers;
  ++_generation;
  _layout.reset(source.pageCount(), whole(viewWidth), whole(viewHeight));
  _layout.scrollTo(page, share);
  const auto& all = layers.layers();
  for (int i = 0; i < STRIP_LAYER; ++i) all[std::size_t(i)]->setVisible(false);
  all[STRIP_LAYER]->setPosition(0, 0);
  all[STRIP_LAYER]->setVisible(true);
  draw();
  request();
}

void StripView::stop() {
  if (!_source) return;
  const auto& all = _layers->layers();
  all[0]->setVisible(true);
  // The animation layers show themselves when anime mode uses them.
  all[STRIP_LAYER]->setVisible(false);
  all[STRIP_LAYER]->setBitmapData(std::make_shared<BitmapData>(1, 1, true, 0x00FFFFFF));
  _source = nullptr;
  _layers = nullptr;
  ++_generation;
  _bands.clear();
  _making.clear();
  _decoded.clear();
  _decoding.clear();
  if (Stage* stage = Stage::current()) stage->presentSoon();
}

bool StripView::scrollBy(double dy) {
  if (!_source) return false;
  const int before = _layout.topPage();
  if (!_layout.scrollBy(dy)) return false;
  draw();
  request();
  dropFarAway();
  placeChanged(before);
  return true;
}

bool StripView::scrollScreens(int screens) { return scrollBy(screens * _layout.viewHeight()); }

void StripView::showPage(int page, double share) {
  if (!_source) return;
  const int before = _layout.topPage();
  _layout.scrollTo(page, share);
  draw();
  request();
  dropFarAway();
  placeChanged(before);
}

void StripView::resize(double viewWidth, double viewHeight) {
  if (!_source) return;
  const bool newWidth = whole(viewWidth) != int(_layout.viewWidth());
  _layout.setViewSize(whole(viewWidth), whole(viewHeight));
  if (newWidth) {
    // Every band was fitted to the old width; the decoded pages serve the new one.
    ++_generation;
    _bands.clear();
    _making.clear();
    _decoding.clear();
  }
  draw();
  request();
}

void StripView::placeChanged(int topBefore) {
  Event e(_layout.topPage() == topBefore ? MOVED : TOP_PAGE_CHANGED);
  dispatchEvent(e);
}

// ---- bands ---------------------------------------------------------------------------------

int StripView::bandsOf(int page) const { return int(std::ceil(_layout.pageHeight(page) / BAND)); }

double StripView::keepFrom() const {
  return _layout.offset() - BEHIND_SCREENS * _layout.viewHeight();
}
double StripView::keepTo() const {
  return _layout.offset() + (1 + AHEAD_SCREENS) * _layout.viewHeight();
}

// Copies the rows of the bands in view into the strip layer; a band not made yet shows as a
// dark area of its size.
void StripView::draw() {
  const auto& layer = _layers->layers()[STRIP_LAYER];
  const int w = int(_layout.viewWidth()), h = int(_layout.viewHeight());
  BitmapDataPtr canvas = layer->bitmapData();
  if (!canvas || canvas->disposed() || canvas->width() != w || canvas->height() != h) {
    canvas = std::make_shared<BitmapData>(w, h, false, 0xFF000000);
    layer->setBitmapData(canvas);
  }
  const int offset = int(std::floor(_layout.offset()));
  int filled = 0;  // rows of the view drawn so far
  const StripLayout::Range shown = _layout.visiblePages();
  for (int page = shown.first; page <= shown.last; ++page) {
    const int top = int(_layout.pageTop(page)), rows = int(_layout.pageHeight(page));
    for (int band = (std::max(offset, top) - top) / BAND; band < bandsOf(page); ++band) {
      const int bandTop = top + band * BAND;
      if (bandTop - offset >= h) break;
      const int bandRows = std::min(BAND, rows - band * BAND);
      const int from = std::max(0, offset - bandTop);           // first row of the band
      const int to = std::min(bandRows, offset + h - bandTop);  // past its last
      const int at = bandTop + from - offset;                   // its row in the view
      auto it = _bands.find({page, band});
      if (it != _bands.end() && it->second->width() == w && it->second->height() == bandRows) {
        const BitmapData& src = *it->second;
        for (int r = from; r < to; ++r)
          std::memcpy(canvas->row(at + r - from), src.row(r), std::size_t(w) * 4);
      } else {
        canvas->fillRect({0, double(at), double(w), double(to - from)}, PENDING);
      }
      filled = at + to - from;
    }
  }
  if (filled < h) canvas->fillRect({0, double(filled), double(w), double(h - filled)}, 0xFF000000);
  canvas->touch();
  canvas->setKnownOpaque();
  ++_frames;
  if (Stage* stage = Stage::current()) stage->presentSoon();
}

// The bands wanted next, those in view first, then those ahead, then those behind.
void StripView::request() {
  const double view = _layout.offset(), h = _layout.viewHeight();
  const std::pair<double, double> spans[] = {
      {view, view + h}, {view + h, keepTo()}, {keepFrom(), view}};
  bool inView = true;
  for (const auto& [from, to] : spans) {
    // Work ahead and behind only while there is room for it.
    if (!std::exchange(inView, false) && bytesHeld() >= _budget) return;
    if (to <= from) continue;
    const StripLayout::Range pages = _layout.pagesBetween(from, to);
    for (int page = pages.first; page <= pages.last; ++page) {
      const double top = _layout.pageTop(page);
      const int first = std::max(0, int((from - top) / BAND));
      const int last = std::min(bandsOf(page) - 1, int((to - top) / BAND));
      for (int band = first; band <= last; ++band) {
        if (_bands.count({page, band}) || _making.count({page, band})) continue;
        if (_decoded.count(page))
          makeBand(page, band);
        else
          decode(page);
      }
    }
  }
}

void StripView::decode(int page) {
  if (_decoding.count(page)) return;
  std::function<DecodeResult()> decoder = _source->pageDecoder(page);
  if (!decoder) return;
  _decoding.insert(page);
  std::weak_ptr<bool> alive = _alive;
  const std::uint64_t generation = _generation;
  ImageDecoder::runAsync(std::move(decoder), [this, alive, page, generation](DecodeResult r) {
    if (alive.expired() || generation != _generation) return;
    _decoding.erase(page);
    if (!r) {
      Diagnostics::failure("page " + std::to_string(page + 1) + " not shown: " + r.error);
      return;
    }
    decoded(page, generation, std::move(r.bitmap));
  });
}

void StripView::decoded(int page, std::uint64_t, BitmapDataPtr bitmap) {
  const int before = _layout.topPage();
  const bool wasKnown = _layout.isKnown(page);
  _layout.setPageSize(page, bitmap->width(), bitmap->height());
  _decoded[page] = std::move(bitmap);
  if (!wasKnown) {
    // The page's shape was a guess: bands of pages made for the guessed heights stay right, as
    // known pages keep theirs; only the rows below move, and the view is drawn again.
    draw();
    placeChanged(before);
  }
  request();
  dropFarAway();
}

void StripView::makeBand(int page, int band) {
  const BitmapDataPtr source = _decoded[page];
  const int w = int(_layout.viewWidth());
  const int rows = int(_layout.pageHeight(page));
  const int bandRows = std::min(BAND, rows - band * BAND);
  if (bandRows <= 0) return;
  _making.insert({page, band});
  std::weak_ptr<bool> alive = _alive;
  const std::uint64_t generation = _generation;
  ImageDecoder::runAsync(
      [source, w, rows, band, bandRows] {
        // The page fills the width, its rows stretched to the whole rows the strip gives it.
        Matrix m = Matrix::scaling(double(w) / source->width(), double(rows) / source->height());
        m.translate(0, -double(band) * BAND);
        return DecodeResult{
            drawScaledNew(*source, m, w, bandRows, true, DrawQuality::High, 0xFF000000), {}};
      },
      [this, alive, page, band, generation](DecodeResult r) {
        if (alive.expired() || generation != _generation) return;
        _making.erase({page, band});
        if (!r) return;
        _bands[{page, band}] = std::move(r.bitmap);
        const double top = _layout.pageTop(page) + band * BAND;
        if (top < _layout.offset() + _layout.viewHeight() && top + BAND > _layout.offset()) draw();
        dropFarAway();
      });
}

// Bands well outside the view go, and decoded pages whose bands near the view are all made;
// then, over the budget, what lies farthest from the view goes first. A decoded page that still
// has bands to make near the view stays even when it alone is over the budget (one long strip).
void StripView::dropFarAway() {
  const double from = keepFrom() - KEPT_SCREENS * _layout.viewHeight();
  const double to = keepTo() + KEPT_SCREENS * _layout.viewHeight();
  for (auto it = _bands.begin(); it != _bands.end();) {
    const double top = _layout.pageTop(it->first.first) + it->first.second * BAND;
    if (top + BAND <= from || top >= to)
      it = _bands.erase(it);
    else
      ++it;
  }
  const double view = _layout.offset(), h = _layout.viewHeight();
  // Whether a band of the page between strip offsets a and b is still to be made.
  auto needed = [&](int page, double a, double b) {
    const double top = _layout.pageTop(page);
    if (top >= b || top + _layout.pageHeight(page) <= a) return false;
    const int first = std::max(0, int((a - top) / BAND));
    const int last = std::min(bandsOf(page) - 1, int((b - top) / BAND));
    for (int band = first; band <= last; ++band)
      if (!_bands.count({page, band})) return true;
    return false;
  };
  for (auto it = _decoded.begin(); it != _decoded.end();)
    if (!needed(it->first, keepFrom(), keepTo()))
      it = _decoded.erase(it);
    else
      ++it;
  auto distance = [&](double top, double height) {
    return top >= view + h ? top - (view + h) : top + height <= view ? view - (top + height) : 0;
  };
  while (bytesHeld() > _budget) {
    // Decoded pages no band in view waits for, then bands out of view, the farthest first.
    auto page = _decoded.end();
    for (auto it = _decoded.begin(); it != _decoded.end(); ++it)
      if (!needed(it->first, view, view + h) &&
          (page == _decoded.end() ||
           distance(_layout.pageTop(it->first), _layout.pageHeight(it->first)) >
               distance(_layout.pageTop(page->first), _layout.pageHeight(page->first))))
        page = it;
    if (page != _decoded.end()) {
      _decoded.erase(page);
      continue;
    }
    auto band = _bands.end();
    double far = 0;
    for (auto it = _bands.begin(); it != _bands.end(); ++it) {
      const double d = distance(_layout.pageTop(it->first.first) + it->first.second * BAND, BAND);
      if (d > far) {
        far = d;
        band = it;
      }
    }
    if (band == _bands.end()) break;  // what is in view stays whatever it costs
    _bands.erase(band);
  }
}

std::size_t StripView::bytesHeld() const {
  std::size_t bytes = 0;
  for (const auto& [key, b] : _bands) bytes += b->byteSize();
  for (const auto& [page, b] : _decoded) bytes += b->byteSize();
  return bytes;
}

int StripView::missingBandsInView() const {
  if (!_source) return 0;
  int missing = 0;
  const double view = _layout.offset(), h = _layout.viewHeight();
  const StripLayout::Range shown = _layout.visiblePages();
  for (int page = shown.first; page <= shown.last; ++page) {
    const double top = _layout.pageTop(page);
    for (int band = 0; band < bandsOf(page); ++band) {
      const double bandTop = top + band * BAND;
      if (bandTop < view + h && bandTop + BAND > view && !_bands.count({page, band})) ++missing;
    }
  }
  return missing;
}

}  // namespace paxu
