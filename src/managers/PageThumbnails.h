#pragma once
// Thumbnails of the open comic's pages, for the page overview and the page slider. Whoever shows
// them says which pages it wants, nearest the eye first; they are made on workers of their own
// (so a page turn never queues behind them) from the disk cache when it has them, otherwise
// decoded at a fraction of their size by the current source and written to the cache. Only a
// bounded number is held in memory: the ones asked for last are kept.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/BitmapData.h"
#include "platform/EventDispatcher.h"
#include "platform/ThumbnailCache.h"

namespace paxu {

class PageSource;

class PageThumbnails : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  // A thumbnail is ready; the event is a ThumbnailEvent naming the page.
  static constexpr const char* THUMBNAIL_READY = "thumbnailReady";
  // The longer side of a thumbnail, the desktop's "large" size.
  static constexpr int SIZE = ThumbnailCache::LARGE;
  // Thumbnails held in memory at most (some 200 KB each).
  static constexpr std::size_t MAX_HELD = 180;

  explicit PageThumbnails(SingletonEnforcer);
  ~PageThumbnails() override;
  static PageThumbnails& getInstance();

  // The pages wanted now, most wanted first; replaces what was wanted before. Pages of another
  // comic than the one open are dropped first.
  void want(const std::vector<int>& pages);
  // The thumbnail of a page of the open comic, null until it is ready.
  BitmapDataPtr thumbnail(int page) const;
  // Pages being made or waiting to be.
  std::size_t pending() const { return _queue.size() + _running; }
  std::size_t held() const { return _held.size(); }
  // Forgets every thumbnail held (the disk cache stays); what is running is not announced.
  void clear();

  // Workers at most; also the decodes running at once.
  static int workerCount();

 private:
  struct Key {
    PageSource* source = nullptr;
    std::string path;
    std::int32_t pages = 0;
    bool operator==(const Key&) const = default;
  };
  Key currentKey() const;
  void follow(const Key& key);
  void startNext();
  void done(std::uint64_t generation, int page, BitmapDataPtr bitmap);
  void trim();

  Key _key;
  std::optional<ThumbnailCache::Stamp> _stamp;
  std::uint64_t _generation = 0;
  std::vector<int> _queue;  // most wanted first
  std::vector<int> _wanted;
  std::set<int> _inFlight;
  std::size_t _running = 0;
  std::unordered_map<int, BitmapDataPtr> _held;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class ThumbnailEvent : public Event {
 public:
  explicit ThumbnailEvent(int page) : Event(PageThumbnails::THUMBNAIL_READY), page(page) {}
  int page;
};

}  // namespace paxu
