#include <gtest/gtest.h>
#include <libdeflate.h>
#include <webp/encode.h>

#include <QImageWriter>
#include <fstream>
#include <sstream>

#include "formats/ImageCheck.h"
#include "formats/ResizeMethod.h"
#include "platform/ImageDecoder.h"
#include "support/HostileImages.h"
#include "support/PageImages.h"

namespace paxu {
namespace {

using namespace pagetest;

void put32be(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

// The smallest GIF: one white pixel. Qt writes no GIF files.
using hostile::gif1x1;

// A real PNG whose header claims another size (with a valid checksum).
Bytes pngClaiming(std::uint32_t w, std::uint32_t h) {
  Bytes b = png(4, 4, 0xFF000000);
  put32be(b, 16, w);
  put32be(b, 20, h);
  put32be(b, 29, std::uint32_t(libdeflate_crc32(0, b.data() + 12, 17)));
  return b;
}

// The header of a lossless WEBP image of the given size; the pixel data is missing.
Bytes webpHeaderClaiming(std::uint32_t w, std::uint32_t h) {
  Bytes b = {'R', 'I', 'F', 'F', 26,  0,  0, 0, 'W', 'E', 'B',
             'P', 'V', 'P', '8', 'L', 14, 0, 0, 0,   0x2f};
  std::uint32_t bits = (w - 1) | ((h - 1) << 14);
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(bits >> (8 * i)));
  b.resize(b.size() + 9, 0);
  return b;
}

TEST(ImageDecoder, DecodesTheThreeFormatsIntoArgb) {
  struct Case {
    Bytes bytes;
    int w;
    bool transparent;
  };
  const Case cases[] = {
      {jpeg(30, 20, 0xFF0000), 30, false},
      {png(31, 20, 0x8000FF00), 31, true},
      {gif1x1(), 1, false},
  };
  for (const Case& c : cases) {
    DecodeResult r = ImageDecoder::decodeImage(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.bitmap->width(), c.w);
    EXPECT_EQ(r.bitmap->transparent(), c.transparent);
  }
  Bytes w = webp(33, 20, 0x80102030);
  DecodeResult r = ImageDecoder::decodeWebp(w.data(), w.size());
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.bitmap->getPixel32(5, 5), 0x80102030u);
}

// The AVIF and JPEG XL libraries are opened by the first page of their format: pages of the
// common formats, and bytes that merely start alike, never load them.
TEST(ImageDecoder, CommonFormatsLeaveTheAvifAndJpegXlLibrariesUnloaded) {
  const Bytes jpegLikeJxl = {0xFF, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes boxNotFtyp = {0, 0, 0, 12, 'm', 'o', 'o', 'v', 0, 0, 0, 0};
  for (const Bytes& b : {jpeg(30, 20, 0xFF0000), png(31, 20, 0x8000FF00), gif1x1(),
                         webp(33, 20, 0x80102030), jpegLikeJxl, boxNotFtyp})
    ImageDecoder::decodeImage(b.data(), b.size());
  std::ifstream in("/proc/self/maps");
  std::stringstream maps;
  maps << in.rdbuf();
  EXPECT_EQ(maps.str().find("libavif"), std::string::npos);
  EXPECT_EQ(maps.str().find("libjxl"), std::string::npos);
}

TEST(ImageDecoder, RefusesAbsurdSizesAndOtherFormatsBeforeDecoding) {
  Bytes hugePng = pngClaiming(100000, 100000);
  DecodeResult r = ImageDecoder::decodeImage(hugePng.data(), hugePng.size());
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("too large"), std::string::npos) << r.error;

  Bytes hugeWebp = webpHeaderClaiming(16000, 16000);
  r = ImageDecoder::decodeWebp(hugeWebp.data(), hugeWebp.size());
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("too large"), std::string::npos) << r.error;

  Bytes bmp = encoded(8, 8, 0xFF000000, "BMP");
  EXPECT_FALSE(ImageDecoder::decodeImage(bmp.data(), bmp.size()));
  Bytes cut = jpeg(64, 64, 0x123456);
  cut.resize(40);
  EXPECT_FALSE(ImageDecoder::decodeImage(cut.data(), cut.size()));
  EXPECT_FALSE(ImageDecoder::decodeImage(nullptr, 0));
}

TEST(ImageDecoder, DeclaredLengthsAreHeldAgainstTheBytesBeforeTheDecoderSeesThem) {
  const Bytes good = png(16, 12, 0xFF336699);
  const Bytes huge = hostile::pngWithHugeTextChunk();
  ASSERT_EQ(huge.size(), 301u);
  Bytes bigText(good.begin(), good.begin() + 33);  // present, but above the metadata limit
  hostile::appendChunk(bigText, "zTXt", Bytes(ImageCheck::MAX_PNG_METADATA_CHUNK_BYTES + 1, 'z'),
                       ImageCheck::MAX_PNG_METADATA_CHUNK_BYTES + 1);
  bigText.insert(bigText.end(), good.begin() + 33, good.end());
  Bytes cutIdat = good;  // the last chunks are missing
  cutIdat.resize(good.size() - 20);
  Bytes noHeader(good.begin(), good.begin() + 8);
  hostile::appendChunk(noHeader, "IEND", {}, 0);
  Bytes jpegLie = jpeg(16, 12, 0x336699);
  jpegLie[4] = 0xFF;  // the first segment (APP0 or DQT) declares 65,280 bytes and more
  jpegLie.resize(300);
  struct Case {
    const char* what;
    const Bytes& bytes;
    const char* says;
  };
  for (const Case& c : {Case{"2 GB text chunk", huge, "declares 2020437029 bytes"},
                        Case{"metadata above the limit", bigText, "metadata limit"},
                        Case{"cut after the image data", cutIdat, "PNG"},
                        Case{"no header chunk", noHeader, "header chunk"},
                        Case{"JPEG segment longer than the file", jpegLie, "JPEG segment"}}) {
    EXPECT_NE(ImageCheck::check(c.bytes.data(), c.bytes.size()).find(c.says), std::string::npos)
        << c.what << ": " << ImageCheck::check(c.bytes.data(), c.bytes.size());
    DecodeResult r = ImageDecoder::decodeImage(c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(r) << c.what;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
  }
  for (const Bytes& fine : {good, jpeg(16, 12, 0x336699), gif1x1()}) {
    EXPECT_EQ(ImageCheck::check(fine.data(), fine.size()), "");
    EXPECT_TRUE(ImageDecoder::decodeImage(fine.data(), fine.size()));
  }
}

TEST(ImageDecoder, GifAndWebpDeclaredSizesAreHeldAgainstTheBytesAndThePixelLimit) {
  using namespace hostile;
  auto gif = [](Bytes screen, std::uint16_t w, std::uint16_t h, std::uint8_t code,
                const Bytes& data) {
    gifFrame(screen, w, h, code, data);
    return screen;
  };
  Bytes hugeScreen = gif(gifScreen(65535, 65535), 1, 1, 2, {2, 'D', 1, 0, ';'});
  Bytes hugeFrame = gif(gifScreen(1, 1), 20000, 20000, 2, {2, 'D', 1, 0, ';'});
  Bytes tableMissing = gifScreen(1, 1, 0x87);  // a 768-byte global table declared, 10 present
  tableMissing.resize(tableMissing.size() + 10, 0);
  gifFrame(tableMissing, 1, 1, 2, {2, 'D', 1, 0, ';'});
  Bytes noLzw = gif(gifScreen(1, 1), 1, 1, 2, {0, ';'});
  Bytes lzwCut = gif(gifScreen(1, 1), 1, 1, 2, {200, 'D', 1});
  Bytes codeSize = gif(gifScreen(1, 1), 1, 1, 12, {2, 'D', 1, 0, ';'});
  Bytes secondFrameCut = gif1x1();  // a whole first frame: what follows is never decoded
  secondFrameCut.pop_back();
  gifFrame(secondFrameCut, 1, 1, 2, {200, 'D'});

  const Bytes good = webp(12, 9, 0xFF204060);
  Bytes riffCut = good;  // the RIFF size declares the bytes cut off
  riffCut.resize(good.size() - 6);
  const Bytes chunkLie = riffWebp(webpChunk("VP8L", Bytes(good.begin() + 20, good.end()), 5000));
  const Bytes hugeCanvas = riffWebp(join(
      {webpChunk("VP8X", vp8xHeader(1u << 24, 1u << 24)), webpChunk("VP8 ", vp8Header(1, 1))}));
  const Bytes hugeLossy = riffWebp(webpChunk("VP8 ", vp8Header(16383, 16383)));
  const Bytes noFrame = riffWebp(webpChunk("EXIF", Bytes(6, 0)));
  struct Case {
    const char* what;
    Bytes bytes;
    const char* says;
  };
  const Case cases[] = {
      {"GIF screen above the pixel limit", hugeScreen, "GIF screen of 65535 x 65535"},
      {"GIF frame above the pixel limit", hugeFrame, "GIF frame of 20000 x 20000"},
      {"GIF colour table cut", tableMissing, "global colour table cut short"},
      {"GIF frame without LZW data", noLzw, "without image data"},
      {"GIF LZW data cut", lzwCut, "image data cut short"},
      {"GIF LZW code size of 12", codeSize, "LZW code size of 12"},
      {"WEBP cut below its RIFF size", riffCut, "WEBP image declares"},
      {"WEBP chunk longer than the form", chunkLie, "WEBP chunk VP8L declares 5000"},
      {"WEBP canvas above the pixel limit", hugeCanvas, "16777216 x 16777216 pixels, too large"},
      {"WEBP lossy frame above the pixel limit", hugeLossy, "16383 x 16383 pixels, too large"},
      {"WEBP lossless frame above the pixel limit", webpHeaderClaiming(16000, 16000),
       "16000 x 16000 pixels, too large"},
      {"WEBP without a frame chunk", noFrame, "not VP8, VP8L or VP8X"},
  };
  auto decode = [](const Bytes& b) {
    return ImageDecoder::isRiff(b.data(), b.size()) ? ImageDecoder::decodeWebp(b.data(), b.size())
                                                    : ImageDecoder::decodeImage(b.data(), b.size());
  };
  for (const Case& c : cases) {
    const std::string why = ImageCheck::check(c.bytes.data(), c.bytes.size());
    EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
    DecodeResult r = decode(c.bytes);
    EXPECT_FALSE(r) << c.what;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << c.what << ": " << r.error;
  }
  Bytes lossy;
  {
    std::vector<std::uint8_t> rgba(20 * 10 * 4, 0x80);
    std::uint8_t* out = nullptr;
    const std::size_t n = WebPEncodeRGBA(rgba.data(), 20, 10, 80, 75, &out);
    lossy.assign(out, out + n);
    WebPFree(out);
  }
  for (const Bytes& fine : {gif1x1(), secondFrameCut, good, lossy}) {
    EXPECT_EQ(ImageCheck::check(fine.data(), fine.size()), "");
    DecodeResult r = decode(fine);
    EXPECT_TRUE(r) << r.error;
  }
}

TEST(ImageDecoder, AStripAboveQtsDefaultAllocationLimitDecodes) {
  QImage deep(800, 52518, QImage::Format_RGBA64);  // a 16-bit PNG: 8 bytes a pixel in Qt
  deep.fill(QColor(10, 20, 30));
  QByteArray deepPng;
  QBuffer buf(&deepPng);
  buf.open(QIODevice::WriteOnly);
  deep.save(&buf, "PNG", 80);  // fast compression
  deep = QImage();
  for (const Bytes& strip : {jpeg(800, 52518, 0xFFFFFF), Bytes(deepPng.begin(), deepPng.end())}) {
    DecodeResult r = ImageDecoder::decodeImage(strip.data(), strip.size());
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.bitmap->height(), 52518);
  }
}

TEST(ImageDecoder, CompletionsArriveFromTheEventLoop) {
  bool done = false;
  auto bytes = std::make_shared<const Bytes>(png(5, 5, 0xFF000000));
  ImageDecoder::decodeAsync(bytes, [&](DecodeResult r) {
    EXPECT_TRUE(r);
    done = true;
  });
  ImageDecoder::waitForWorkers();
  EXPECT_FALSE(done);
  EXPECT_TRUE(waitFor([&] { return done; }));
}

// A page with detail at every scale: fine lines, a gradient and solid blocks.
Bytes detailedJpeg(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      int v = (x / 12 + y / 16) % 2 ? 30 : 220;
      if (x > w / 2) v = (x * 255) / w;
      if (y > h * 2 / 3) v = ((x / 64 + y / 64) % 2) ? 40 : 200;
      row[x] = qRgb(v, (v + x) % 256, 255 - v);
    }
  }
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 90);
  return Bytes(out.begin(), out.end());
}

// The reduction a view calls for, and what the decode gives: the smallest scale still at least
// the fit, the image's own size when even 1/2 would be smaller than the fit, and never a reduced
// PNG or a reduced decode for a view of no size.
TEST(ImageDecoder, AJpegIsDecodedAtTheSmallestScaleThatCoversItsFit) {
  const Bytes page = detailedJpeg(2401, 1601);  // odd sizes: a reduced decode rounds up
  struct Case {
    double viewW, viewH;
    int reduction, width, height;
  } cases[] = {
      {250, 400, 8, 301, 201},      // fit 250 x 167: 1/8 (301 wide) covers it
      {500, 1000, 4, 601, 401},     // fit 500 wide: 1/4
      {1000, 2000, 2, 1201, 801},   // fit 1000 wide: 1/2
      {1300, 2000, 1, 2401, 1601},  // fit 1300 wide: 1/2 (1201) would be smaller, full size
      {0, 0, 1, 2401, 1601},        // no view yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.viewW)) + " x " + std::to_string(int(c.viewH)));
    EXPECT_EQ(ImageDecoder::reductionFor(2401, 1601, c.viewW, c.viewH), c.reduction);
    DecodeResult r = ImageDecoder::decodeImageForView(page.data(), page.size(), c.viewW, c.viewH);
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.bitmap->width(), c.width);
    EXPECT_EQ(r.bitmap->height(), c.height);
    EXPECT_EQ(r.bitmap->sourceWidth(), 2401);
    EXPECT_EQ(r.bitmap->sourceHeight(), 1601);
    EXPECT_EQ(r.bitmap->isReduced(), c.reduction > 1);
    EXPECT_EQ(r.bitmap->getPixel32(0, 0) >> 24, 0xFFu);
    // Enough for its own view; a view twice as large needs more than a reduced decode has.
    EXPECT_TRUE(ImageDecoder::coversView(*r.bitmap, c.viewW, c.viewH));
    if (c.reduction > 1) {
      EXPECT_FALSE(ImageDecoder::coversView(*r.bitmap, c.viewW * 2, c.viewH * 2));
    }
  }
  const Bytes p = png(800, 600, 0xFF336699);
  DecodeResult r = ImageDecoder::decodeImageForView(p.data(), p.size(), 50, 50);
  ASSERT_TRUE(r);
  EXPECT_EQ(r.bitmap->width(), 800);
  EXPECT_FALSE(r.bitmap->isReduced());
}

TEST(ImageDecoder, AReducedDecodeOfABrokenJpegFailsWithAReason) {
  Bytes page = detailedJpeg(1600, 1200);
  Bytes cut(page.begin(), page.begin() + 200);  // header only, no scan
  DecodeResult r = ImageDecoder::decodeImageForView(cut.data(), cut.size(), 100, 100);
  if (r) {
    // libjpeg pads a scan cut short; the bitmap is then still whole and of the reduced size.
    EXPECT_EQ(r.bitmap->width(), 200);
  } else {
    // Cut inside its header, it is refused before the decoder runs, with the reason.
    EXPECT_FALSE(r.error.empty());
  }
  Bytes header = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0};
  r = ImageDecoder::decodeImageForView(header.data(), header.size(), 100, 100);
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
}

// A page fitted from a reduced decode looks like the page fitted from the full decode: every
// method the reader offers, compared pixel by pixel.
TEST(ImageDecoder, AFitFromAReducedDecodeMatchesTheFitFromTheFullDecode) {
  const Bytes page = detailedJpeg(2250, 3380);
  const double viewW = 1632, viewH = 972;
  DecodeResult full = ImageDecoder::decodeImage(page.data(), page.size());
  DecodeResult reduced = ImageDecoder::decodeImageForView(page.data(), page.size(), viewW, viewH);
  ASSERT_TRUE(full && reduced);
  ASSERT_EQ(reduced.bitmap->width(), 1125);
  const double s = viewH / 3380;
  const int w = int(2250 * s), h = int(viewH);
  // Methods that average what they shrink agree closely; those that sample (and alias on fine
  // detail) differ where the reduced decode has averaged 2 x 2 pixels that they would have
  // picked one of, never by more than a few levels on the mean.
  const std::pair<std::string, double> tolerances[] = {{ResizeMethod::NO_FILTER_QUALITY, 2},
                                                       {ResizeMethod::AREA_AVERAGE, 2},
                                                       {ResizeMethod::NO_FILTER, 5},
                                                       {ResizeMethod::BICUBIC, 5},
                                                       {ResizeMethod::BLUR_SHARPEN, 6}};
  for (const auto& [method, tolerance] : tolerances) {
    SCOPED_TRACE(method);
    BitmapDataPtr a = ResizeMethod::fitWithMethod(method, *full.bitmap, s, w, h);
    BitmapDataPtr b = ResizeMethod::fitWithMethod(method, *reduced.bitmap,
                                                  viewH / reduced.bitmap->height(), w, h);
    ASSERT_EQ(a->width(), b->width());
    ASSERT_EQ(a->height(), b->height());
    double sum = 0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = a->getPixel32(x, y), q = b->getPixel32(x, y);
        for (int shift : {0, 8, 16}) {
          const int d = std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
          sum += d;
          worst = std::max(worst, d);
        }
      }
    const double mean = sum / (double(w) * h * 3);
    EXPECT_LT(mean, tolerance) << "worst " << worst;
  }
}

}  // namespace
}  // namespace paxu

namespace paxu {
namespace {

Bytes jpegOf(const QImage& img, bool progressive) {
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  QImageWriter w(&buf, "jpeg");
  w.setQuality(85);
  w.setOptimizedWrite(progressive);
  w.setProgressiveScanWrite(progressive);
  w.write(img);
  return Bytes(out.begin(), out.end());
}

// A JPEG at its own size goes straight into a bitmap: the same pixels as Qt's reader gives,
// colour, grey and progressive alike, and known to be opaque without a look.
TEST(ImageDecoder, AJpegAtItsOwnSizeHasThePixelsOfQtsReader) {
  const Bytes colour = detailedJpeg(333, 251);
  QImage grey = QImage::fromData(colour.data(), int(colour.size()), "JPG")
                    .convertToFormat(QImage::Format_Grayscale8);
  const Bytes cases[] = {colour, jpegOf(grey, false), jpegOf(grey, true),
                         jpegOf(QImage::fromData(colour.data(), int(colour.size())), true)};
  for (const Bytes& b : cases) {
    QImage qt = QImage::fromData(b.data(), int(b.size()), "JPG");
    ASSERT_FALSE(qt.isNull());
    qt = qt.convertToFormat(QImage::Format_RGB32);
    DecodeResult r = ImageDecoder::decodeImage(b.data(), b.size());
    ASSERT_TRUE(r) << r.error;
    ASSERT_EQ(r.bitmap->width(), qt.width());
    ASSERT_EQ(r.bitmap->height(), qt.height());
    EXPECT_TRUE(r.bitmap->knownOpaque());
    int differing = 0;
    for (int y = 0; y < qt.height(); ++y)
      for (int x = 0; x < qt.width(); ++x)
        differing += r.bitmap->getPixel32(x, y) != (qt.pixel(x, y) | 0xFF000000u);
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace paxu
