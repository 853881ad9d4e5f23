#include "comic/PageCache.h"

namespace paxu {

std::optional<PageCache::Page> PageCache::find(int page) {
  for (auto it = _pages.begin(); it != _pages.end(); ++it) {
    if (it->page == page) {
      _pages.splice(_pages.begin(), _pages, it);
      return _pages.front().p;
    }
  }
  return std::nullopt;
}

bool PageCache::contains(int page) const {
  for (const Slot& s : _pages)
    if (s.page == page) return true;
  return false;
}

void PageCache::put(int page, Page p) {
  if (!p.bitmap) return;
  for (auto it = _pages.begin(); it != _pages.end(); ++it) {
    if (it->page == page) {
      _bytes -= it->p.bitmap->byteSize();
      _pages.erase(it);
      break;
    }
  }
  std::size_t size = p.bitmap->byteSize();
  if (size > _budget) return;
  evictDownTo(_budget - size);
  _pages.push_front({page, std::move(p)});
  _bytes += size;
}

void PageCache::evictDownTo(std::size_t limit) {
  while (_bytes > limit && !_pages.empty()) {
    _bytes -= _pages.back().p.bitmap->byteSize();
    _pages.pop_back();
  }
}

void PageCache::clear() {
  _pages.clear();
  _bytes = 0;
}

void PageCache::setBudget(std::size_t b) {
  _budget = b;
  evictDownTo(_budget);
}

}  // namespace paxu
