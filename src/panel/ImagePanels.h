#pragma once
// A 2 x 2 grid of image areas for intermediate pictures of the page analysis.
#include <array>
#include <memory>
#include <string>

#include "formats/BitmapData.h"
#include "managers/PanelInterface.h"
#include "platform/Bitmap.h"
#include "platform/DisplayObject.h"

namespace paxu {

class ImagePanels : public Sprite, public PanelInterface {
 public:
  static constexpr std::uint32_t AREA_COLOR = 0x888888;

  ImagePanels() = default;
  std::string className() const override { return "ImagePanels"; }
  std::string ToString() const { return "My name is ImagePanels !"; }

  void resize() override;
  // 0 top left, 1 top right, 2 bottom left, 3 bottom right; null before the first layout.
  std::shared_ptr<Bitmap> getImgArea(int index) const;
  // Shows a picture in an area, scaled to fit it and kept until the next layout or picture.
  void showImage(int index, BitmapDataPtr picture);
  // The same, drawn at the given scale with its top left corner at (x, y) in the area.
  void showImage(int index, BitmapDataPtr picture, double scale, double x, double y);

  double areaWidth() const { return _areaW; }
  double areaHeight() const { return _areaH; }

 private:
  void makeAreas();

  double _width = 0, _height = 0;
  int _areaW = 0, _areaH = 0;
  std::array<std::shared_ptr<Bitmap>, 4> _areas;
  struct Shown {
    BitmapDataPtr picture;
    bool fit = true;
    double scale = 1, x = 0, y = 0;
  };
  void draw(int index);
  std::array<Shown, 4> _shown;
};

}  // namespace paxu
