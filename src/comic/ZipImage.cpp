#include "comic/ZipImage.h"

namespace paxu {

struct ZipImage::Impl {};

ZipImage::ZipImage(SingletonEnforcer) : _impl(std::make_unique<Impl>()) {}
ZipImage::~ZipImage() = default;

ZipImage& ZipImage::getInstance() {
  static ZipImage instance{SingletonEnforcer{}};
  return instance;
}

void ZipImage::load(const std::string&) {}
void ZipImage::analysis() {}
void ZipImage::loadPage(int) {}
void ZipImage::loadBytesPage(std::vector<std::uint8_t>) {}

void ZipImage::showPage(BitmapDataPtr page) {
  if (!_bmCurrent)
    _bmCurrent = std::make_shared<Bitmap>(std::move(page));
  else
    _bmCurrent->setBitmapData(std::move(page));
}

std::shared_ptr<const ByteSource> ZipImage::byteArray() const { return nullptr; }
void ZipImage::setByteArray(std::shared_ptr<const ByteSource>) {}

}  // namespace paxu
