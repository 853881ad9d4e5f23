/*
 * Lays out four equal areas and draws one picture into each, either fitted and centred or at a
 * given scale and offset. The request for each area is stored apart from the bitmap that displays
 * it: showImage records it and draws, while resize makes new bitmaps and draws the stored requests
 * again. A picture can therefore be given before the first layout.
 */
#include "panel/ImagePanels.h"

#include <algorithm>

#include "config/Settings.h"
#include "formats/ScaledDraw.h"
#include "platform/Stage.h"

namespace paxu {

void ImagePanels::resize() {
  if (Settings::isFullscreen) {
    setVisible(false);
    return;
  }
  Stage* st = stage() ? stage() : Settings::stage;
  if (!st) return;
  const double s = Settings::scale;
  if (Settings::isLandscape) {
    _width = st->stageWidth() / 2.0 - 96 * s;
    _height = Settings::targetHeight;
    setPosition(96 * s, 0);
  } else {
    _width = Settings::targetWidth;
    _height = Settings::targetHeight;
    setPosition(0, 96 * s);
  }
  removeChildren();
  graphics().clear();
  graphics().beginFill(0x000000);
  graphics().drawRect(0, 0, std::max(0.0, _width), std::max(0.0, _height));
  graphics().endFill();
  makeAreas();
}

void ImagePanels::makeAreas() {
  _areaW = int(_width / 2);
  _areaH = int(_height / 2);
  for (int i = 0; i < 4; ++i) {
    _areas[i].reset();
    // A panel too small for a valid bitmap leaves the area null; draw then does nothing, but the
    // request stays for a later layout.
    if (!BitmapData::validSize(_areaW, _areaH)) continue;
    _areas[i] =
        make<Bitmap>(std::make_shared<BitmapData>(_areaW, _areaH, false, 0xFF000000 | AREA_COLOR));
    // The remainder picks the column and the quotient the row, so index 2 lands at (0, _areaH).
    _areas[i]->setPosition((i % 2) * _areaW, (i / 2) * _areaH);
    addChild(_areas[i]);
    draw(i);
  }
}

std::shared_ptr<Bitmap> ImagePanels::getImgArea(int index) const {
  if (index < 0 || index > 3) return nullptr;
  return _areas[index];
}

void ImagePanels::showImage(int index, BitmapDataPtr picture) {
  if (index < 0 || index > 3) return;
  _shown[index] = {std::move(picture), true};
  draw(index);
}

void ImagePanels::showImage(int index, BitmapDataPtr picture, double scale, double x, double y) {
  if (index < 0 || index > 3) return;
  _shown[index] = {std::move(picture), false, scale, x, y};
  draw(index);
}

void ImagePanels::draw(int index) {
  auto& area = _areas[index];
  const Shown& shown = _shown[index];
  const auto& picture = shown.picture;
  // With a null or disposed picture the area keeps the bitmap it already has.
  if (!area || !picture || picture->disposed()) return;
  auto canvas = std::make_shared<BitmapData>(_areaW, _areaH, false, 0xFF000000 | AREA_COLOR);
  Matrix m{shown.scale, 0, 0, shown.scale, shown.x, shown.y};
  if (shown.fit) {
    // The smaller ratio lets the whole picture fit: 800 x 400 in an area of 400 x 300 gives k =
    // 0.5, so 400 x 200 placed at (0, 50).
    const double k =
        std::min(double(_areaW) / picture->width(), double(_areaH) / picture->height());
    const int w = std::max(1, int(picture->width() * k)),
              h = std::max(1, int(picture->height() * k));
    // The scales come from the rounded sizes, not from k, so the drawing fills exactly w by h
    // whole pixels.
    m = {
        double(w) / picture->width(), 0, 0, double(h) / picture->height(), double((_areaW - w) / 2),
        double((_areaH - h) / 2)};
  }
  drawScaled(*canvas, *picture, m, true, DrawQuality::High16x16);
  area->setBitmapData(canvas);
}

}  // namespace paxu
