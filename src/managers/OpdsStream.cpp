/*
 * Reads a comic from a web catalog page by page: each page's address is filled in from a template,
 * fetched, decoded asynchronously and delivered to the sink. A page lives in a slot that goes from
 * fetching to decoding to holding its bitmap, moved along by request, arrived and decoded. The
 * first page decoded ends the opening; after that loadPage delivers a ready page at once, or
 * leaves it marked as wanted until its decode comes in. A delivery starts the read-ahead and lets
 * distant pages go.
 */
#include "managers/OpdsStream.h"

#include <QUrl>
#include <algorithm>

#include "config/Settings.h"
#include "formats/OpdsFeed.h"
#include "managers/PanelManager.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/ImageDecoder.h"

namespace paxu {

OpdsStream::OpdsStream(std::string tmpl, int count, std::string title)
    : _template(std::move(tmpl)), _title(std::move(title)), _count(std::max(0, count)) {}

// Callbacks still pending hold only a weak pointer to this flag, so they find it expired and do
// not touch the destroyed object.
OpdsStream::~OpdsStream() { *_alive = false; }

std::string OpdsStream::pageUrl(int page) const {
  // The view's width: a page is never shown wider than that when it fits the view.
  const std::uint32_t width = Settings::targetWidth ? Settings::targetWidth : 1600;
  return opds::expandTemplate(
      _template, {{"pageNumber", std::to_string(page)}, {"maxWidth", std::to_string(width)}});
}

void OpdsStream::open(int page) {
  // With 20 pages, asking for page 25 opens page 19 and asking for -3 opens page 0.
  _wanted = _count > 0 ? std::clamp(page, 0, _count - 1) : 0;
  if (_count <= 0) {
    // Told from the event loop, as a fetch's failure is.
    std::weak_ptr<bool> alive = _alive;
    Clock::instance().scheduleIn(0, [this, alive] {
      if (!alive.expired()) announceFailed("the catalog gives the comic no pages");
    });
    return;
  }
  request(_wanted);
}

void OpdsStream::loadPage(int page) {
  if (_cancelled || page < 0 || page >= _count) return;
  _wanted = page;
  beginPageRequest();
  auto it = _slots.find(page);
  if (it != _slots.end() && it->second.page) {
    BitmapDataPtr ready = it->second.page;
    _wanted = -1;
    _current = page;
    deliver(page, std::move(ready));
    readAhead();
    return;
  }
  Event waiting(PAGE_WAITING);
  dispatchEvent(waiting);
  // A slot without a bitmap is already being fetched or decoded; decoded delivers it when it is
  // done, because _wanted now names it.
  if (it == _slots.end()) request(page);
  dropFarSlots();
}

void OpdsStream::cancelOpening() {
  _cancelled = true;
  // This destroys the fetches with their slots. A decode still running finds no slot when it ends
  // and is dropped.
  _slots.clear();
}

void OpdsStream::request(int page) {
  Slot& slot = _slots[page];
  // Read-ahead and loadPage may both ask for the same page; it is fetched once.
  if (slot.fetch || slot.page || slot.decoding) return;
  std::weak_ptr<bool> alive = _alive;
  slot.fetch = std::make_unique<HttpFetch>(QUrl(QString::fromStdString(pageUrl(page))),
                                           HttpFetch::Limits::answer(opds::MAX_PAGE_BYTES),
                                           [this, alive, page](HttpFetch::Result r) {
                                             if (!alive.expired()) arrived(page, std::move(r));
                                           });
}

void OpdsStream::arrived(int page, HttpFetch::Result r) {
  auto it = _slots.find(page);
  if (it == _slots.end() || _cancelled) return;
  // The fetch is done with; it goes once this call has left it.
  Clock::instance().scheduleIn(0, [f = std::shared_ptr<HttpFetch>(std::move(it->second.fetch))] {});
  if (!r.ok) {
    // With the slot gone, a later request for this page fetches it again. After the opening, a
    // page that was only read ahead fails with no alert, just the diagnostics line.
    _slots.erase(it);
    Diagnostics::failure("catalog page " + std::to_string(page + 1) + ": " + r.error);
    if (!_opened) {
      announceFailed(r.error);
    } else if (page == _wanted) {
      _wanted = -1;
      PanelManager::getInstance().showAlert("page " + std::to_string(page + 1) + ": " + r.error);
    }
    return;
  }
  it->second.decoding = true;
  const QByteArray& body = r.body;
  // The decode outlives this call and r with it, so it gets its own shared copy of the bytes.
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end());
  std::weak_ptr<bool> alive = _alive;
  ImageDecoder::decodeAsync(bytes, [this, alive, page](DecodeResult d) {
    if (!alive.expired()) decoded(page, std::move(d));
  });
}

void OpdsStream::decoded(int page, DecodeResult r) {
  auto it = _slots.find(page);
  if (it == _slots.end() || _cancelled) return;
  it->second.decoding = false;
  if (!r) {
    _slots.erase(it);
    Diagnostics::failure("catalog page " + std::to_string(page + 1) + ": " + r.error);
    if (!_opened)
      announceFailed("page " + std::to_string(page + 1) + " is not an image: " + r.error);
    else if (page == _wanted)
      PanelManager::getInstance().showAlert("page " + std::to_string(page + 1) +
                                            " is not an image: " + r.error);
    return;
  }
  it->second.page = r.bitmap;
  if (!_opened) {
    _opened = true;
    _openedPage = page;
    _wanted = -1;
    _current = page;
    beginPageRequest();
    announceOpened();
    deliver(page, r.bitmap);
    readAhead();
    return;
  }
  if (page == _wanted) {
    _wanted = -1;
    _current = page;
    deliver(page, r.bitmap);
    readAhead();
    return;
  }
  // The reader is not waiting for this page: the bitmap stays in its slot for loadPage, and the
  // sink is only told that it is there.
  if (PageSink* sink = pageSink()) sink->pageReadAhead(*this, page, r.bitmap);
}

// The pages after the one shown are fetched one after another while the reader reads.
void OpdsStream::readAhead() {
  if (_cancelled) return;
  dropFarSlots();
  for (int p = _current + 1; p <= std::min(_count - 1, _current + READ_AHEAD); ++p) request(p);
}

void OpdsStream::dropFarSlots() {
  const int current = _wanted >= 0 ? _wanted : _current;
  for (auto it = _slots.begin(); it != _slots.end();) {
    // With page 5 current and READ_AHEAD 2, pages 4 to 7 stay. A far slot still fetching or
    // decoding is left for a later pass.
    const bool near = it->first >= current - 1 && it->first <= current + READ_AHEAD;
    if (!near && !it->second.fetch && !it->second.decoding)
      it = _slots.erase(it);
    else
      ++it;
  }
}

}  // namespace paxu
