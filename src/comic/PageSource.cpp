/*
 * Passes a source's requests, decoded pages and open results on to its attached sink, whose
 * current-page holder gives out the tickets that tell the newest request from older ones.
 */
#include "comic/PageSource.h"

namespace paxu {

const std::shared_ptr<Bitmap>& PageSource::bmCurrent() const {
  static const std::shared_ptr<Bitmap> none;
  return _sink ? _sink->currentPage().bitmap() : none;
}

void PageSource::announcePageLoaded() {
  Event e(PAGE_LOADED);
  dispatchEvent(e);
}

std::uint64_t PageSource::beginPageRequest() {
  return _sink ? _sink->currentPage().beginRequest() : 0;
}

// Without a sink any ticket counts as current, including the 0 beginPageRequest gives then.
bool PageSource::isCurrentRequest(std::uint64_t ticket) const {
  return !_sink || _sink->currentPage().isCurrentRequest(ticket);
}

void PageSource::deliver(int index, BitmapDataPtr page) {
  if (_sink) _sink->pageDecoded(*this, index, std::move(page));
}

void PageSource::announceOpened() {
  if (_sink) _sink->sourceOpened(*this);
}

void PageSource::announceFailed(const std::string& reason) {
  if (_sink) _sink->sourceFailed(*this, reason);
}

}  // namespace paxu
