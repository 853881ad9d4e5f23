#pragma once
// Decoded pages of the open archive, kept within a budget of pixel bytes, least recently used
// leaving first.
#include <cstddef>
#include <list>
#include <optional>

#include "platform/BitmapData.h"

namespace paxu {

class PageCache {
 public:
  struct Page {
    BitmapDataPtr bitmap;
    bool riff = false;  // decoded by the WEBP path, so it is announced synchronously
  };

  explicit PageCache(std::size_t budgetBytes) : _budget(budgetBytes) {}

  // Marks the page as the most recently used.
  std::optional<Page> find(int page);
  bool contains(int page) const;
  // Keeps the page unless it alone exceeds the budget; older pages leave to make room.
  void put(int page, Page p);
  void clear();

  std::size_t bytes() const { return _bytes; }
  std::size_t budget() const { return _budget; }
  void setBudget(std::size_t b);
  std::size_t count() const { return _pages.size(); }

 private:
  struct Slot {
    int page;
    Page p;
  };
  void evictDownTo(std::size_t limit);
  std::size_t _budget;
  std::size_t _bytes = 0;
  std::list<Slot> _pages;  // most recent first
};

}  // namespace paxu
