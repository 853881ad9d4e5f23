/*
 * Prepares a page for panel detection: reduce draws a scaled copy, then toBlackAndWhite thresholds
 * that copy.
 */
#include "formats/AnalysisImage.h"

#include "formats/ScaledDraw.h"

namespace paxu {

AnalysisImage::Reduced AnalysisImage::reduce(const BitmapData& page, std::uint32_t height) {
  Reduced r;
  r.scale = double(height) / page.height();
  // A 1000 x 1600 page at height 400 gives scale 0.25, width 250; very narrow pages keep one
  // column.
  int width = int(page.width() * r.scale);
  r.bitmap = std::make_shared<BitmapData>(std::max(1, width), int(height), true, 0xFFFFFFFF);
  drawScaled(*r.bitmap, page, Matrix::scaling(r.scale, r.scale), true, DrawQuality::Best);
  return r;
}

void AnalysisImage::toBlackAndWhite(BitmapData& bd) {
  bd.threshold(bd, bd.rect(), {0, 0}, "<", BW_THRESHOLD, 0xFF000000);
  bd.threshold(bd, bd.rect(), {0, 0}, ">", BW_THRESHOLD, 0xFFFFFFFF);
}

}  // namespace paxu
