#include "platform/ImageDecoder.h"

#include <webp/decode.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>
#include <algorithm>

#include "platform/ExtraDecoders.h"
#include "formats/ImageCheck.h"
#include "platform/QtBitmap.h"

namespace paxu {

namespace {

// Qt's own allocation ceiling (128 MB by default) would refuse a long webtoon strip; our
// pixel-count limit takes its place, and Qt's stays only as a backstop above it, high enough
// for 16 bits per channel (8 bytes a pixel) before the conversion to 32-bit ARGB.
constexpr int QT_ALLOCATION_LIMIT_MB = int(BitmapData::MAX_PIXELS * 8 / (1024 * 1024)) + 64;

QThreadPool& pool() {
  static QThreadPool* p = [] {
    QImageReader::setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
    auto* tp = new QThreadPool;
    // One page being asked for and one being read ahead; more would only add resident pages.
    tp->setMaxThreadCount(2);
    tp->setExpiryTimeout(-1);
    // Workers must be done before the application object and the statics go away.
    qAddPostRoutine([] { pool().waitForDone(); });
    return tp;
  }();
  return *p;
}

// Separate from the decoders, so that a release never waits behind a decode.
QThreadPool& releasePool() {
  static QThreadPool* p = [] {
    auto* tp = new QThreadPool;
    tp->setMaxThreadCount(1);
    qAddPostRoutine([] { releasePool().waitForDone(); });
    return tp;
  }();
  return *p;
}

DecodeResult failure(std::string why) { return {nullptr, std::move(why)}; }

std::string sizeText(long long w, long long h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

bool acceptedFormat(const QByteArray& f) { return f == "jpeg" || f == "png" || f == "gif"; }

}  // namespace

bool ImageDecoder::isRiff(const std::uint8_t* d, std::size_t n) {
  return n >= 4 && d[0] == 'R' && d[1] == 'I' && d[2] == 'F' && d[3] == 'F';
}

std::string ImageDecoder::precheck(const std::uint8_t* data, std::size_t size) {
  return ImageCheck::check(data, size);
}

DecodeResult ImageDecoder::decodeWebp(const std::uint8_t* data, std::size_t size) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return failure("not a WEBP image");
  if (!BitmapData::validSize(features.width, features.height))
    return failure("WEBP image too large: " + sizeText(features.width, features.height));
  int w = 0, h = 0;
  // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine.
  std::uint8_t* pixels = WebPDecodeBGRA(data, size, &w, &h);
  if (!pixels) return failure("WEBP decode failed");
  if (!BitmapData::validSize(w, h)) {
    WebPFree(pixels);
    return failure("WEBP image too large: " + sizeText(w, h));
  }
  auto bd =
      BitmapData::adopt(w, h, features.has_alpha != 0, reinterpret_cast<std::uint32_t*>(pixels),
                        [pixels] { WebPFree(pixels); });
  return {bd, {}};
}

DecodeResult ImageDecoder::decodeImage(const std::uint8_t* data, std::size_t size) {
  pool();  // sets Qt's allocation limit
  if (size == 0) return failure("no image data");
  // Every page road (request, read-ahead, folder, stream) comes through here.
  if (std::string why = precheck(data, size); !why.empty()) return failure(why);
  if (auto extra = ExtraDecoders::decode(data, size)) return std::move(*extra);
  QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QBuffer buffer(&raw);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  if (!acceptedFormat(reader.format()))
    return failure("unsupported image format" + (reader.format().isEmpty()
                                                     ? std::string()
                                                     : ": " + reader.format().toStdString()));
  QSize s = reader.size();
  if (!s.isValid())
    return failure("unreadable image header: " + reader.errorString().toStdString());
  if (!BitmapData::validSize(s.width(), s.height()))
    return failure("image too large: " + sizeText(s.width(), s.height()));
  QImage image;
  if (!reader.read(&image) || image.isNull())
    return failure("image decode failed: " + reader.errorString().toStdString());
  if (!BitmapData::validSize(image.width(), image.height()))
    return failure("image too large: " + sizeText(image.width(), image.height()));
  bool alpha = image.hasAlphaChannel();
  BitmapDataPtr bd = fromImage(std::move(image), alpha);
  if (!bd) return failure("image conversion failed");
  return {bd, {}};
}

void ImageDecoder::postToEventThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void ImageDecoder::runAsync(std::function<DecodeResult()> work, Done done) {
  pool().start([work = std::move(work), done = std::move(done)]() mutable {
    DecodeResult r;
    try {
      r = work();
    } catch (const std::exception& e) {
      r = failure(std::string("decode failed: ") + e.what());
    } catch (...) {
      r = failure("decode failed: unknown error");
    }
    postToEventThread([done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); });
  });
}

void ImageDecoder::decodeAsync(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Done done) {
  runAsync([bytes] { return decodeImage(bytes->data(), bytes->size()); }, std::move(done));
}

void ImageDecoder::releaseInBackground(std::vector<BitmapDataPtr> bitmaps) {
  bitmaps.erase(std::remove(bitmaps.begin(), bitmaps.end(), nullptr), bitmaps.end());
  if (bitmaps.empty()) return;
  releasePool().start([b = std::move(bitmaps)]() mutable { b.clear(); });
}

void ImageDecoder::waitForWorkers() {
  pool().waitForDone();
  releasePool().waitForDone();
}

}  // namespace paxu
