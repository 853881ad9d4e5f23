#pragma once
// The page sources (an archive, a folder of images, pages streamed from a server) and where they
// hand their pages. A source decodes; its sink shows: it puts the page into the one current-page
// holder and runs everything that follows a new page, then the source announces "pageLoaded".
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comic/CurrentPage.h"
#include "formats/BitmapData.h"
#include "formats/ComicInfo.h"
#include "platform/EventDispatcher.h"
#include "platform/ImageDecoder.h"

namespace paxu {

class PageSource;

// The pages an open tries in turn until one decodes: the page it opens at, then the next ones,
// MAX_TRIES in all (all of a shorter list).
struct OpeningTries {
  static constexpr int MAX_TRIES = 10;
  int first = 0, page = 0, tried = 0;
  std::string firstReason;  // why the first page tried failed

  // Counts a failed try of `page`; true when another page is to be tried (`page` names it).
  bool failed(const std::string& reason, int count) {
    if (tried++ == 0) firstReason = reason;
    if (tried >= std::min(count, MAX_TRIES)) return false;
    page = (page + 1) % count;
    return true;
  }
  // "" when the first page tried opened, else "<item> N skipped: reason".
  std::string skipped(const std::string& item) const {
    return tried == 0 ? std::string()
                      : item + " " + std::to_string(first + 1) + " skipped: " + firstReason;
  }
};

class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual CurrentPage& currentPage() = 0;
  // A decoded page of `from`, for its newest request.
  virtual void pageDecoded(PageSource& from, int index, BitmapDataPtr page) = 0;
  // A page of `from` read ahead, before anyone asked for it: the sink may prepare its showing.
  virtual void pageReadAhead(PageSource& /*from*/, int /*index*/, const BitmapDataPtr& /*page*/) {}
  // For a page about to be read ahead: work the source runs on the worker that decodes it, once,
  // with the page (none when it does not decode), while its pixels are fresh in the cache. Empty
  // when the sink has nothing to prepare there.
  virtual std::function<void(const BitmapDataPtr&)> readAheadPreparation() { return {}; }
  // An open of `from` succeeded: its first page follows at once. Called by open() of each
  // source, not by the loads that replace what a source holds without being asked to open.
  virtual void sourceOpened(PageSource& /*from*/) {}
  // An open of `from` failed; `reason` says why, as the reader reads it. What the source held
  // before stays.
  virtual void sourceFailed(PageSource& /*from*/, const std::string& /*reason*/) {}
};

class PageSource : public EventDispatcher {
 public:
  static constexpr const char* PAGE_LOADED = "pageLoaded";
  // A page asked for takes longer than a decode (it has to be unpacked or fetched first): the
  // reader is shown that it comes.
  static constexpr const char* PAGE_WAITING = "pageWaiting";

  // The pages of what is open.
  virtual std::int32_t pageCount() const = 0;
  // Decodes page `page`; the page reaches the sink before this returns or from the event loop.
  // Failures reach nobody: the previous page stays.
  virtual void loadPage(int page) = 0;
  // Decodes page `page` at its full size, on any thread, for a source that may decode pages
  // reduced; empty for the others.
  virtual std::function<DecodeResult()> fullSizeDecoder(int /*page*/) const { return {}; }
  // Decodes page `page` for a view of viewWidth x viewHeight, on any thread, without touching
  // what the source shows or caches (thumbnails); empty for a source that cannot.
  virtual std::function<DecodeResult()> viewDecoder(int /*page*/, double /*viewWidth*/,
                                                    double /*viewHeight*/) const {
    return {};
  }
  // Decodes page `page` on any thread without making it the current page, for a view that
  // shows several pages at once; empty where pages can only be asked for one by one (a
  // stream).
  virtual std::function<DecodeResult()> pageDecoder(int page) const {
    return fullSizeDecoder(page);
  }

  // Drops an open still under way: nothing of it is announced.
  virtual void cancelOpening() {}

  // What the last open found, for whoever opened it: the page it showed first, and "" or which
  // page it passed over and why ("page 3 skipped: PNG image cut short").
  virtual int openedPage() const { return 0; }
  virtual std::string skipped() const { return {}; }
  // The size in bytes of what is open, where the source is told it rather than reading it (a
  // remote archive); 0 otherwise.
  virtual std::uint32_t byteSize() const { return 0; }
  // Whether the reading position in what is open is kept in the history.
  virtual bool keepsHistory() const { return true; }
  // The path the history keeps for what is open, where it is not the open file's (a folder of
  // images is kept as the folder); "" otherwise.
  virtual std::string historyPath() const { return {}; }
  // A source whose pages are files of their own (the images of a folder): "fileLoaded" comes
  // once the first page is shown, and after every page the current path is the page's file.
  virtual bool pagesAreFiles() const { return false; }
  // The file of the page shown last, for a source whose pages are files; "" otherwise.
  virtual std::string pagePath() const { return {}; }
  // Whether the file manager announces "pageLoaded" for the first page of an open; an archive
  // opened from its listing lets "fileLoaded" stand for it.
  virtual bool announcesFirstPage() const { return pagesAreFiles(); }
  // The reading direction the document states of itself (an archive's ComicInfo.xml).
  virtual ComicInfo::Direction statedDirection() const { return ComicInfo::Direction::Unstated; }
  // The name the document gives itself (an archive's ComicInfo.xml: series, number, title);
  // "" when it gives none.
  virtual std::string statedName() const { return {}; }
  // The page the document marks as its cover, -1 when it marks none; and the pages it marks as
  // spreads (two pages drawn as one image), by page index.
  virtual int statedCover() const { return -1; }
  virtual std::vector<bool> statedSpreads() const { return {}; }
  // How many pages after each page shown are read ahead (at least 1, the default): two pages
  // shown side by side want the next two ready too.
  virtual void setReadAheadPages(int /*pages*/) {}

  void setPageSink(PageSink* sink) { _sink = sink; }
  PageSink* pageSink() const { return _sink; }

  // The current page every source shares; null before a sink is attached.
  const std::shared_ptr<Bitmap>& bmCurrent() const;

  // Announces this source's "pageLoaded" (the sink calls it once the page is current).
  void announcePageLoaded();

 protected:
  std::uint64_t beginPageRequest();
  bool isCurrentRequest(std::uint64_t ticket) const;
  // Hands a decoded page to the sink; without one the page is dropped.
  void deliver(int index, BitmapDataPtr page);
  // Tells the sink that an open succeeded or failed.
  void announceOpened();
  void announceFailed(const std::string& reason);

 private:
  PageSink* _sink = nullptr;
};

}  // namespace paxu
