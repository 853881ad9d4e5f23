/*
 * Swaps pixels inside one long-lived Bitmap, so holders of that object see each new page without
 * fetching it again.
 */
#include "comic/CurrentPage.h"

#include "platform/ImageDecoder.h"

namespace paxu {

void CurrentPage::show(int index, BitmapDataPtr page) { show(index, std::move(page), {}); }

void CurrentPage::show(int index, BitmapDataPtr page, std::function<DecodeResult()> fullSize) {
  _fullSize = page && page->isReduced() ? std::move(fullSize) : nullptr;
  _index = index;
  ++_shown;
  if (!_bitmap) {
    _bitmap = std::make_shared<Bitmap>(std::move(page));
    return;
  }
  BitmapDataPtr previous = _bitmap->bitmapData();
  // Showing the same data again stops here, because releasing previous would give away pixels
  // still on display.
  if (previous == page) return;
  _bitmap->setBitmapData(std::move(page));
  ImageDecoder::releaseInBackground({std::move(previous)});
}

BitmapDataPtr CurrentPage::data() const { return _bitmap ? _bitmap->bitmapData() : nullptr; }

}  // namespace paxu
