#pragma once
// The page on screen, as decoded: one holder for every page source. The file manager owns it;
// the sources fill it and the page view and the animation engine read it.
#include <cstdint>
#include <functional>
#include <memory>

#include "formats/BitmapData.h"
#include "platform/Bitmap.h"
#include "platform/ImageDecoder.h"

namespace paxu {

class CurrentPage {
 public:
  // Makes `page` (index `index` of the open document) the current page. The display bitmap is
  // made on the first page and keeps its identity after that; the previous pixels are released
  // off the event thread.
  void show(int index, BitmapDataPtr page);
  // The same, for a page decoded reduced: fullSize decodes it at its own size (on any thread),
  // for views that need more of its pixels than the reduced decode has.
  void show(int index, BitmapDataPtr page, std::function<DecodeResult()> fullSize);
  // Empty when the page was decoded at full size.
  const std::function<DecodeResult()>& fullSizeDecoder() const { return _fullSize; }

  // The display bitmap of the current page (the sources' bmCurrent); null before the first page.
  const std::shared_ptr<Bitmap>& bitmap() const { return _bitmap; }
  BitmapDataPtr data() const;
  int index() const { return _index; }

  // Each opened document gets a new number, so a page of the last one is never taken for a page
  // of this one.
  std::uint64_t document() const { return _document; }
  void beginDocument() { ++_document; }
  // Counts pages shown, the same page shown again included.
  std::uint64_t shown() const { return _shown; }

  // Each page request of any source takes a ticket; a decode that completes for an older ticket
  // than the newest must not replace the page.
  std::uint64_t beginRequest() { return ++_ticket; }
  bool isCurrentRequest(std::uint64_t ticket) const { return ticket == _ticket; }

 private:
  std::shared_ptr<Bitmap> _bitmap;
  std::function<DecodeResult()> _fullSize;
  int _index = -1;
  std::uint64_t _document = 0;
  std::uint64_t _shown = 0;
  std::uint64_t _ticket = 0;
};

}  // namespace paxu
