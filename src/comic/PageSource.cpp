/*
 * Relays page requests and decoded pages to the sink, with tickets that expose outdated decodes.
 */
#include "comic/PageSource.h"

namespace paxu {

const std::shared_ptr<Bitmap>& PageSource::bmCurrent() const {
  // Static, so the returned reference outlives the call.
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

bool PageSource::isCurrentRequest(std::uint64_t ticket) const {
  // Without a sink, every ticket counts as current.
  return !_sink || _sink->currentPage().isCurrentRequest(ticket);
}

void PageSource::deliver(int index, BitmapDataPtr page) {
  if (_sink) _sink->pageDecoded(*this, index, std::move(page));
}

}  // namespace paxu
