#include "panel/Artwork.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/QtBitmap.h"

// The resources live in a static library, whose initialiser the linker would drop unless
// something refers to it.
static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace paxu {

BitmapDataPtr Artwork::render(const std::string& fileName, int width, int height) {
  static const bool initialised = (initAssets(), true);
  (void)initialised;
  if (!BitmapData::validSize(width, height)) return nullptr;
  QSvgRenderer svg(QString(":/assets/") + QString::fromStdString(fileName));
  if (!svg.isValid()) return nullptr;
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, width, height));
  }
  return fromImage(std::move(image), true);
}

}  // namespace paxu
