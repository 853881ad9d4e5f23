#pragma once
// One page as anime mode takes it: the panels detected on its fitted copy, what maps them onto
// the page view and onto the decoded page, and where the page lies in its document. The
// pipeline makes one for each page it hands to anime mode; the engine keeps it until the next.
#include <functional>

#include "formats/BitmapData.h"
#include "formats/KomaLinkedList.h"
#include "platform/ImageDecoder.h"

namespace paxu {

struct AnimePage {
  // In reading order, in analysis pixels.
  KomaLinkedList panels;
  // Analysis pixels per page-view pixel, and the analysis image's size.
  double analysisScale = 1;
  double analysisWidth = 0, analysisHeight = 0;
  // The page view the page was fitted into, and page-view pixels per decoded pixel.
  double viewWidth = 0, viewHeight = 0;
  double pageScale = 1;
  // The page's index and the document's page count.
  int page = 0;
  int pageCount = 0;
  // The page as decoded, never written to once it is current; for a page decoded reduced,
  // fullSizeDecoder decodes it at its own size (on any thread).
  BitmapDataPtr decoded;
  std::function<DecodeResult()> fullSizeDecoder;
};

}  // namespace paxu
