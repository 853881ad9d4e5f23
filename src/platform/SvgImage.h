#pragma once
// Vector artwork turned into pixels at the exact size it is shown at, so icons stay sharp at
// every UI scale instead of being a small bitmap stretched.
#include <string>

#include "formats/BitmapData.h"
#include "platform/Bitmap.h"

namespace paxu::SvgImage {

// The artwork (a Qt resource path such as ":/assets/icons/play.svg", or a file) drawn into a
// transparent bitmap of width x height pixels. Null when the artwork is missing or invalid,
// or the size is empty. Results are cached, so callers may ask again on every layout.
BitmapDataPtr render(const std::string& source, int width, int height);
// The artwork's own size (its view box), or 0 x 0 when it cannot be read.
bool naturalSize(const std::string& source, int& width, int& height);

}  // namespace paxu::SvgImage

namespace paxu {

// A display bitmap of vector artwork. Shown at a display size of baseWidth x baseHeight times
// its art scale, drawn from the vector source at that many device pixels, and placed on whole
// device pixels when nothing else scales it, so edges stay sharp.
class SvgBitmap : public Bitmap {
 public:
  // whenPainted: artwork that may never be shown (on a panel made hidden) is drawn from the
  // vector source only when the node is first painted; until then it has the size of its
  // pixels, all clear.
  SvgBitmap(std::string source, double baseWidth, double baseHeight, double artScale = 1,
            bool whenPainted = false);
  std::string className() const override { return "SvgBitmap"; }

  const std::string& source() const { return _source; }
  double artScale() const { return _artScale; }
  void setArtScale(double s);
  // The display size the artwork is drawn for.
  double artWidth() const { return _baseW * _artScale; }
  double artHeight() const { return _baseH * _artScale; }

  void paintContent(QPainter& p) override;

 private:
  void redraw();
  std::string _source;
  double _baseW, _baseH, _artScale;
  bool _whenPainted = false;
  bool _pending = false;  // the pixels are still to be drawn
};

}  // namespace paxu
