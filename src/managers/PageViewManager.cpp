#include "managers/PageViewManager.h"

#include <exception>

#include "comic/JpegImage.h"
#include "formats/ResizeMethod.h"
#include "comic/ZipImage.h"
#include "config/Settings.h"
#include "managers/PageLayers.h"
#include "platform/Stage.h"

namespace paxu {

namespace {
DrawQuality stageQuality() {
  const std::string q = Settings::stage ? Settings::stage->quality : "high";
  if (q == "low") return DrawQuality::Low;
  if (q == "medium") return DrawQuality::Medium;
  if (q == "best") return DrawQuality::Best;
  return DrawQuality::High;
}
}  // namespace

PageViewManager::PageViewManager(SingletonEnforcer) : _method(ResizeMethod::NO_FILTER) {
  _zipListener = ZipImage::getInstance().addEventListener(ZipImage::PAGE_LOADED,
                                                          [this](Event&) { onArchivePage(); });
  _jpegListener = JpegImage::getInstance().addEventListener(JpegImage::PAGE_LOADED,
                                                            [this](Event&) { onFolderPage(); });
}

PageViewManager::~PageViewManager() {
  ZipImage::getInstance().removeEventListener(ZipImage::PAGE_LOADED, _zipListener);
  JpegImage::getInstance().removeEventListener(JpegImage::PAGE_LOADED, _jpegListener);
}

PageViewManager& PageViewManager::getInstance(PageLayers* pageViewPanel) {
  PageViewManager& m = getInstance();
  m._panel = pageViewPanel;
  return m;
}

PageViewManager& PageViewManager::getInstance() {
  static PageViewManager instance{SingletonEnforcer{}};
  return instance;
}

void PageViewManager::onArchivePage() { fit(); }

void PageViewManager::onFolderPage() {
  const auto& holder = ZipImage::getInstance().bmCurrent();
  if (!holder || !holder->bitmapData()) return;
  fit();
}

void PageViewManager::fit() {
  if (_panel) _panel->hideZubbo();
  const auto& holder = ZipImage::getInstance().bmCurrent();
  // Holding the page keeps it alive through the fit even if the holder gets a new one; the
  // fit only reads it, so no copy of its pixels is needed.
  BitmapDataPtr page = holder ? holder->bitmapData() : nullptr;
  if (!page || page->disposed() || !_panel || _panel->layers().empty()) return;
  const double tW = Settings::targetWidth, tH = Settings::targetHeight;
  computeFit(page->width(), page->height(), tW, tH);
  Settings::pageScale = _scale;
  BitmapDataPtr fitted;
  try {
    fitted = ResizeMethod::fitWithMethod(_method, *page, _scale, int(_fittedWidth),
                                         int(_fittedHeight), &_bicubic, stageQuality());
  } catch (const std::exception&) {
    // A fit that cannot be made (a sliver of a page, an unknown method) shows nothing new.
    return;
  }
  page.reset();
  showFitted(std::move(fitted), tW, tH);
  Event resized(PAGE_RESIZED);
  dispatchEvent(resized);
}

PageViewManager::Fit PageViewManager::fitSize(int w, int h, double tW, double tH) {
  if (double(w) / h < tW / tH) {
    double s = tH / h;
    return {s, s * w, tH};
  }
  double s = tW / w;
  return {s, tW, s * h};
}

void PageViewManager::computeFit(int w, int h, double tW, double tH) {
  Fit f = fitSize(w, h, tW, tH);
  _scale = f.scale;
  _fittedWidth = f.width;
  _fittedHeight = f.height;
}

void PageViewManager::showFitted(BitmapDataPtr fitted, double tW, double tH) {
  const auto& layer = _panel->layers().front();
  layer->setBitmapData(std::move(fitted));
  layer->setPosition((tW - _fittedWidth) * 0.5, (tH - _fittedHeight) * 0.5);
}

}  // namespace paxu
