#pragma once
// Decoded pages of the open archive, kept within a budget of pixel bytes and a number of pages,
// least recently used leaving first.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

class PageCache {
 public:
  explicit PageCache(std::size_t budgetBytes, std::size_t maxPages = SIZE_MAX)
      : _budget(budgetBytes), _maxPages(maxPages) {}

  // Marks the page as the most recently used.
  BitmapDataPtr find(int page);
  bool contains(int page) const;
  // Looks without marking the page as used; null when absent.
  BitmapDataPtr peek(int page) const;
  // Keeps the page unless it alone exceeds the budget; older pages leave to make room, in bytes
  // and in number.
  void put(int page, BitmapDataPtr bitmap);
  // Empties the cache and hands back what it held.
  std::vector<BitmapDataPtr> takeAll();
  void clear() { takeAll(); }

  std::size_t bytes() const { return _bytes; }
  std::size_t budget() const { return _budget; }
  void setBudget(std::size_t b);
  void setMaxPages(std::size_t pages);
  std::size_t count() const { return _pages.size(); }

 private:
  struct Slot {
    int page;
    BitmapDataPtr bitmap;
  };
  void evictDownTo(std::size_t limit, std::size_t pages);
  std::size_t _budget;
  std::size_t _maxPages;
  std::size_t _bytes = 0;
  std::list<Slot> _pages;  // most recent first
};

}  // namespace paxu
