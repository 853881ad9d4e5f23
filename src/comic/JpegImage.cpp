#include "comic/JpegImage.h"

namespace paxu {

struct JpegImage::Impl {};

JpegImage::JpegImage(SingletonEnforcer) : _impl(std::make_unique<Impl>()) {}
JpegImage::~JpegImage() = default;

JpegImage& JpegImage::getInstance() {
  static JpegImage instance{SingletonEnforcer{}};
  return instance;
}

void JpegImage::analyze(const std::string&) {}
void JpegImage::loadPage(int) {}

}  // namespace paxu
