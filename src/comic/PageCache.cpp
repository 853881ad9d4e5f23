/*
 * Keeps decoded pages in a list ordered by use, the latest at the front, within a byte budget and
 * a page limit. Lookups through find and insertions move a page to the front, and eviction takes
 * from the back.
 */
#include "comic/PageCache.h"

#include "platform/ImageDecoder.h"

namespace paxu {

BitmapDataPtr PageCache::find(int page) {
  for (auto it = _pages.begin(); it != _pages.end(); ++it) {
    if (it->page == page) {
      // Splicing relinks the node without copying it. contains and peek leave the order alone.
      _pages.splice(_pages.begin(), _pages, it);
      return _pages.front().bitmap;
    }
  }
  return nullptr;
}

bool PageCache::contains(int page) const {
  for (const Slot& s : _pages)
    if (s.page == page) return true;
  return false;
}

BitmapDataPtr PageCache::peek(int page) const {
  for (const Slot& s : _pages)
    if (s.page == page) return s.bitmap;
  return nullptr;
}

void PageCache::put(int page, BitmapDataPtr bitmap) {
  if (!bitmap) return;
  for (auto it = _pages.begin(); it != _pages.end(); ++it) {
    if (it->page == page) {
      // The old copy leaves the total first, so a page put again is not counted twice.
      _bytes -= it->bitmap->byteSize();
      _pages.erase(it);
      break;
    }
  }
  std::size_t size = bitmap->byteSize();
  // Also keeps both subtractions below from wrapping under zero.
  if (size > _budget || _maxPages == 0) return;
  // With a budget of 100, a page of 30 needs the rest down to 70.
  evictDownTo(_budget - size, _maxPages - 1);
  _pages.push_front({page, std::move(bitmap)});
  _bytes += size;
}

void PageCache::evictDownTo(std::size_t limit, std::size_t pages) {
  std::vector<BitmapDataPtr> leaving;
  while ((_bytes > limit || _pages.size() > pages) && !_pages.empty()) {
    _bytes -= _pages.back().bitmap->byteSize();
    leaving.push_back(std::move(_pages.back().bitmap));
    _pages.pop_back();
  }
  // Giving back a page's memory is not the event thread's work.
  ImageDecoder::releaseInBackground(std::move(leaving));
}

// The caller receives the bitmaps, latest first, and releases them; the limits stay.
std::vector<BitmapDataPtr> PageCache::takeAll() {
  std::vector<BitmapDataPtr> out;
  for (Slot& s : _pages) out.push_back(std::move(s.bitmap));
  _pages.clear();
  _bytes = 0;
  return out;
}

void PageCache::setMaxPages(std::size_t pages) {
  _maxPages = pages;
  evictDownTo(_budget, _maxPages);
}

void PageCache::setBudget(std::size_t b) {
  _budget = b;
  evictDownTo(_budget, _maxPages);
}

}  // namespace paxu
