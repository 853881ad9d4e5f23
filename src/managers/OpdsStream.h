#pragma once
// A comic of a catalog read one page at a time through the catalog's page-stream address: each
// page is fetched at the width the view fits it to, decoded and handed on; the next pages are
// fetched and decoded meanwhile, so a turn forward finds its page ready.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "comic/PageSource.h"
#include "platform/HttpFetch.h"

namespace paxu {

class OpdsStream : public PageSource {
 public:
  // Pages fetched and kept beyond the one shown.
  static constexpr int READ_AHEAD = 2;

  // `tmpl` holds {pageNumber} (from 0) and may hold {maxWidth}; `count` pages.
  OpdsStream(std::string tmpl, int count, std::string title);
  ~OpdsStream() override;

  // Fetches page `page` (clamped to the comic); its decode ends the open. A failure before it
  // reaches the sink as sourceFailed, with the reason.
  void open(int page);

  void loadPage(int page) override;
  void cancelOpening() override;
  std::int32_t pageCount() const override { return _count; }
  int openedPage() const override { return _openedPage; }
  bool announcesFirstPage() const override { return true; }
  std::string statedName() const override { return _title; }

  // The address of page `page` at the width the view fits pages to.
  std::string pageUrl(int page) const;
  const std::string& streamTemplate() const { return _template; }

 private:
  struct Slot {
    std::unique_ptr<HttpFetch> fetch;
    BitmapDataPtr page;
    bool decoding = false;
  };
  void request(int page);
  void arrived(int page, HttpFetch::Result r);
  void decoded(int page, DecodeResult r);
  void readAhead();
  void dropFarSlots();

  std::string _template, _title;
  std::int32_t _count;
  int _wanted = -1;  // the page the reader waits for, or -1
  int _openedPage = 0;
  int _current = 0;  // the page delivered last
  bool _opened = false, _cancelled = false;
  std::map<int, Slot> _slots;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace paxu
