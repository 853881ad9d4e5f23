#pragma once
// The catalog being browsed: the feed shown (its pages followed by rel="next" as the reader
// goes down the list), the feeds before it, the search of the catalog, and the opening of an
// entry: a page stream read page by page, or a file downloaded into the cache folder and
// opened. Every failure is one alert line; what is open stays open.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formats/BitmapData.h"
#include "formats/OpdsFeed.h"
#include "platform/EventDispatcher.h"
#include "platform/HttpFetch.h"

namespace paxu {

class OpdsLibrary : public EventDispatcher {
  class SingletonEnforcer {};

 public:
  // A feed (or its next page) has been read: feed() holds it.
  static constexpr const char* FEED_LOADED = "feedLoaded";
  // A fetch of a feed failed: lastError() says why (also shown as an alert).
  static constexpr const char* FEED_FAILED = "feedFailed";

  explicit OpdsLibrary(SingletonEnforcer);
  ~OpdsLibrary() override;
  static OpdsLibrary& getInstance();

  // Shows the feed at `url`; the feeds shown before are kept for back().
  void browse(const std::string& url);
  // The same for a catalog's first feed: back() from it has nowhere to go.
  void start(const std::string& url);
  // Adds the next page of the feed shown, if it has one and none is being read.
  bool more();
  // The feed shown before this one; false at the first.
  bool back();
  // The catalog's search for `terms` (through its OpenSearch description when it has one).
  void search(const std::string& terms);
  // Opens entry `index` of the feed shown: a navigation entry is browsed, a stream read
  // page by page at `page` (negative: where the server or the history says), a file downloaded
  // and opened.
  void openEntry(int index, int page = -1);
  // The same for entry `index` of the whole feed at `url` (its next pages counted in); the
  // feed shown when `url` is "".
  void openEntry(const std::string& url, int index, int page);
  void open(const OpdsEntry& entry, int page);
  // Reads the whole of the feed at `url`, following rel="next", and calls done once with its
  // entries (and "" ) or with what failed.
  void listAll(const std::string& url,
               std::function<void(const std::vector<OpdsEntry>&, const std::string& error)> done);

  // The picture at `url` (an entry's thumbnail or cover), from memory when it was fetched
  // before; `done` gets it, or nothing when it cannot be had. Kept for the last THUMBNAILS
  // asked, within THUMBNAIL_BYTES of pixels.
  static constexpr std::size_t THUMBNAILS = 200;
  static constexpr std::int64_t THUMBNAIL_BYTES = 48LL << 20;
  void thumbnail(const std::string& url, std::function<void(BitmapDataPtr)> done);

  // Reopens a stream kept in the history, where its address holds its page template.
  void openStream(const std::string& tmpl, int count, const std::string& title, int page);
  static bool isCatalogAddress(const std::string& path);

  // The certificate the last feed was refused for (its host:port and SHA-256), if any, and
  // trusting it for that host from now on (kept in the store).
  struct Certificate {
    std::string host, fingerprint;
  };
  const Certificate& refusedCertificate() const { return _refused; }
  bool trustRefusedCertificate();

  const OpdsFeed& feed() const { return _feed; }
  const std::string& url() const { return _url; }
  const std::string& lastError() const { return _error; }
  bool busy() const { return _fetch != nullptr; }
  // The file a downloaded entry is kept in.
  static std::string cachePath(const std::string& url, const std::string& mediaType,
                               const std::string& title);

 private:
  void load(const std::string& url, bool append, bool remember);
  void loaded(bool append, bool remember, HttpFetch::Result r);
  void failed(const std::string& error);
  void download(const OpdsEntry& entry, int page);

  std::unique_ptr<HttpFetch> _fetch, _download, _list;
  std::string _url, _error;
  OpdsFeed _feed;
  Certificate _refused;
  std::map<std::string, BitmapDataPtr> _thumbnails;
  std::vector<std::string> _thumbnailOrder;  // oldest first
  std::int64_t _thumbnailBytes = 0;
  std::map<std::string, std::unique_ptr<HttpFetch>> _thumbnailFetches;
  std::vector<std::string> _trail;  // the feeds shown before, newest last
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
