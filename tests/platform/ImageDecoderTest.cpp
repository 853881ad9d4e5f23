#include <gtest/gtest.h>
#include <libdeflate.h>

#include "formats/ImageCheck.h"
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
Bytes gif1x1() {
  return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0,  0,
          0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 'D',  1,    0,    ';'};
}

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

}  // namespace
}  // namespace paxu
