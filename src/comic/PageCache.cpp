#include "comic/PageCache.h"

namespace paxu {

BitmapDataPtr PageCache::find(int page) {
  for (auto it = _pages.begin(); it != _pages.end(); ++it) {
    if (it->page == page) {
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
      _bytes -= it->bitmap->byteSize();
      _pages.erase(it);
      break;
    }
  }
  std::size_t size = bitmap->byteSize();
  if (size > _budget) return;
  evictDownTo(_budget - size);
  _pages.push_front({page, std::move(bitmap)});
  _bytes += size;
}

void PageCache::evictDownTo(std::size_t limit) {
  while (_bytes > limit && !_pages.empty()) {
    _bytes -= _pages.back().bitmap->byteSize();
    _pages.pop_back();
  }
}

std::vector<BitmapDataPtr> PageCache::takeAll() {
  std::vector<BitmapDataPtr> out;
  for (Slot& s : _pages) out.push_back(std::move(s.bitmap));
  _pages.clear();
  _bytes = 0;
  return out;
}

void PageCache::setBudget(std::size_t b) {
  _budget = b;
  evictDownTo(_budget);
}

}  // namespace paxu
