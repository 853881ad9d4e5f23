#include "platform/ImageDecoder.h"

#include <webp/decode.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/ImageCheck.h"
#include "platform/ExtraDecoders.h"
#include "platform/QtBitmap.h"

namespace paxu {

namespace {

// Qt's own allocation ceiling (128 MB by default) would refuse a long webtoon strip; our
// pixel-count limit takes its place, and Qt's stays only as a backstop above it, high enough
// for 16 bits per channel (8 bytes a pixel) before the conversion to 32-bit ARGB.
constexpr int QT_ALLOCATION_LIMIT_MB = int(BitmapData::MAX_PIXELS * 8 / (1024 * 1024)) + 64;

// The niceness of the thread that draws for the screen ahead of need.
constexpr int SCREEN_NICENESS = 10;

QThreadPool& pool() {
  static QThreadPool* p = [] {
    QImageReader::setAllocationLimit(QT_ALLOCATION_LIMIT_MB);
    auto* tp = new QThreadPool;
    // One page being asked for and one being read ahead; more would only add resident pages.
    // The workers keep the normal priority: on two cores a lowered one brought no page to the
    // screen sooner and cost more CPU per turn.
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

QThreadPool& screenPool() {
  static QThreadPool* p = [] {
    auto* tp = new QThreadPool;
    tp->setMaxThreadCount(1);
    tp->setExpiryTimeout(-1);
    // What it draws is wanted at the end of a camera move, a third of a second or more away;
    // the frames of that move, and the display server showing them, come first. (Its one
    // thread is kept for good, so it is lowered once; a thread cannot raise itself again.)
    tp->start([] { setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), SCREEN_NICENESS); });
    qAddPostRoutine([] { screenPool().waitForDone(); });
    return tp;
  }();
  return *p;
}

DecodeResult failure(std::string why) { return {nullptr, std::move(why)}; }

void runOn(QThreadPool& on, std::function<DecodeResult()> work, ImageDecoder::Done done) {
  on.start([work = std::move(work), done = std::move(done)]() mutable {
    DecodeResult r;
    try {
      r = work();
    } catch (const std::exception& e) {
      r = failure(std::string("decode failed: ") + e.what());
    } catch (...) {
      r = failure("decode failed: unknown error");
    }
    ImageDecoder::postToEventThread(
        [done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); });
  });
}

std::string sizeText(long long w, long long h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

bool acceptedFormat(const QByteArray& f) { return f == "jpeg" || f == "png" || f == "gif"; }

bool isJpeg(const std::uint8_t* d, std::size_t n) {
  return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF;
}

// libjpeg reports errors by calling error_exit, which must not return; it jumps back into the
// decode, which then gives up.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  e->mgr.format_message(c, e->message);
  std::longjmp(e->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// What one JPEG decode gave: the bitmap or why not.
struct JpegPixels {
  BitmapDataPtr bitmap;
  std::vector<std::uint8_t> grey;  // one scanline of a grey image
  int fullWidth = 0, fullHeight = 0;
  int reduction = 1;
  bool unsupported = false;  // a colour space this path does not convert: use Qt's reader
  char error[JMSG_LENGTH_MAX + 64] = {};
};

// Outside the function that jumps, so that the bitmap's owner is never skipped by a jump.
std::uint32_t* allocateJpegPixels(JpegPixels& out, int w, int h, bool grey) {
  try {
    out.bitmap = BitmapData::createUninitialized(w, h, false);
    if (grey) out.grey.resize(std::size_t(w));
  } catch (const std::exception&) {
    out.bitmap.reset();
    return nullptr;
  }
  return out.bitmap->data();
}

// Grey levels to opaque 0xFFgggggg pixels, as libjpeg's own conversion makes them, sixteen at
// a time.
void expandGrey(const std::uint8_t* g, std::uint32_t* out, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i opaque = _mm_set1_epi8(char(0xFF));
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
    const __m128i gg0 = _mm_unpacklo_epi8(v, v), gg1 = _mm_unpackhi_epi8(v, v);
    const __m128i ga0 = _mm_unpacklo_epi8(v, opaque), ga1 = _mm_unpackhi_epi8(v, opaque);
    __m128i* o = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(gg0, ga0));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(gg0, ga0));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(gg1, ga1));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(gg1, ga1));
  }
#endif
  for (; i < n; ++i) out[i] = 0xFF000000u | (std::uint32_t(g[i]) * 0x010101u);
}

// Plain C below the setjmp: nothing with a destructor lives across the jump.
void decodeJpeg(const std::uint8_t* data, std::size_t size, double viewWidth, double viewHeight,
                JpegPixels& out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  err.mgr.emit_message = jpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(out.error, sizeof out.error, "image decode failed: %s", err.message);
    return;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  out.fullWidth = int(cinfo.image_width);
  out.fullHeight = int(cinfo.image_height);
  if (!BitmapData::validSize(out.fullWidth, out.fullHeight)) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(out.error, sizeof out.error, "image too large: %d x %d", out.fullWidth,
                  out.fullHeight);
    return;
  }
  out.reduction = ImageDecoder::reductionFor(out.fullWidth, out.fullHeight, viewWidth, viewHeight);
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    out.unsupported = true;
    return;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(out.reduction);
  // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine; alpha comes out 0xFF.
  // Grey pages are read as grey and widened here, faster than libjpeg widens them.
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRA;
  if (out.reduction > 1) {
    // The fit that follows shrinks the picture again: the faster transform and plain chroma
    // upsampling are lost in it.
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
  }
  jpeg_start_decompress(&cinfo);
  const int w = int(cinfo.output_width), h = int(cinfo.output_height);
  std::uint32_t* pixels = allocateJpegPixels(out, w, h, grey);
  if (!pixels) {
    jpeg_destroy_decompress(&cinfo);
    std::snprintf(out.error, sizeof out.error, "out of memory for %d x %d", w, h);
    return;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint32_t* line = pixels + std::size_t(cinfo.output_scanline) * w;
    JSAMPROW row = grey ? out.grey.data() : reinterpret_cast<JSAMPROW>(line);
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    if (grey) expandGrey(out.grey.data(), line, w);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
}

}  // namespace

bool ImageDecoder::isRiff(const std::uint8_t* d, std::size_t n) {
  return n >= 4 && d[0] == 'R' && d[1] == 'I' && d[2] == 'F' && d[3] == 'F';
}

std::string ImageDecoder::precheck(const std::uint8_t* data, std::size_t size) {
  return ImageCheck::check(data, size);
}

DecodeResult ImageDecoder::decodeWebp(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return failure("no image data");
  if (std::string why = precheck(data, size); !why.empty()) return failure(why);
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
  if (size == 0) return failure("no image data");
  // A JPEG goes straight into its bitmap (at its own size: no view).
  if (isJpeg(data, size)) return decodeImageForView(data, size, 0, 0);
  // Every page road (request, read-ahead, folder, stream) comes through here.
  if (std::string why = precheck(data, size); !why.empty()) return failure(why);
  return decodeChecked(data, size);
}

// The decoders, for bytes that have passed the pre-check.
DecodeResult ImageDecoder::decodeChecked(const std::uint8_t* data, std::size_t size) {
  pool();  // sets Qt's allocation limit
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

int ImageDecoder::reductionFor(int w, int h, double viewWidth, double viewHeight) {
  if (w <= 0 || h <= 0 || viewWidth <= 0 || viewHeight <= 0) return 1;
  // The fit's scale; a decode reduced by n covers the fit while ceil(w / n) >= w * scale on both
  // axes, which ceil(w / n) >= w / n >= w * scale guarantees for 1 / n >= scale.
  const double scale = std::min(viewWidth / w, viewHeight / h);
  // Only the power-of-two reductions: libjpeg's other M/8 scales run its plain C transforms,
  // which made a 3/8 decode of a 7.6 MP page slower than the 1/2 one by more than the smaller
  // fit saves, and 5/8 to 7/8 about twice as slow as the full-size decode.
  int n = 1;
  for (int next : {2, 4, 8})
    if (1.0 / next >= scale) n = next;
  return n;
}

bool ImageDecoder::coversView(const BitmapData& decoded, double viewWidth, double viewHeight) {
  if (!decoded.isReduced()) return true;
  const int sw = decoded.sourceWidth(), sh = decoded.sourceHeight();
  const int n = reductionFor(sw, sh, viewWidth, viewHeight);
  // The bitmap was decoded at ceil(sw / its reduction); the view needs ceil(sw / n).
  return decoded.width() >= (sw + n - 1) / n && decoded.height() >= (sh + n - 1) / n;
}

DecodeResult ImageDecoder::decodeImageForView(const std::uint8_t* data, std::size_t size,
                                              double viewWidth, double viewHeight) {
  if (!isJpeg(data, size)) return decodeImage(data, size);
  // The same pre-check as every other page road, once.
  if (std::string why = precheck(data, size); !why.empty()) return failure(why);
  JpegPixels px;
  decodeJpeg(data, size, viewWidth, viewHeight, px);
  if (px.unsupported) return decodeChecked(data, size);
  if (px.error[0]) px.bitmap.reset();
  if (!px.bitmap) {
    // At its own size Qt's reader has the last word, as for every other page.
    if (px.reduction == 1) return decodeChecked(data, size);
    return failure(px.error);
  }
  // Decoded straight into the bitmap: no alpha channel, so known to be opaque.
  if (px.reduction > 1) px.bitmap->setSourceSize(px.fullWidth, px.fullHeight);
  return {std::move(px.bitmap), {}};
}

void ImageDecoder::postToEventThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void ImageDecoder::runAsync(std::function<DecodeResult()> work, Done done) {
  runOn(pool(), std::move(work), std::move(done));
}

void ImageDecoder::runAsyncForScreen(std::function<DecodeResult()> work, Done done) {
  pool();  // sets Qt's allocation limit
  runOn(screenPool(), std::move(work), std::move(done));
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
  screenPool().waitForDone();
  pool().waitForDone();
  releasePool().waitForDone();
}

}  // namespace paxu
