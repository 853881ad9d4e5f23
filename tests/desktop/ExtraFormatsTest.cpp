// AVIF and JPEG XL pages: listed and ordered with the other images in archives and folders,
// decoded to the colours they were encoded with. The fixtures are made here with the
// libraries' own encoders.
#include <avif/avif.h>
#include <gtest/gtest.h>
#include <jxl/encode.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "formats/PageOrder.h"
#include "formats/ZFile.h"
#include "managers/FileManager.h"
#include "managers/PanelManager.h"
#include "platform/ExtraDecoders.h"
#include "platform/ImageDecoder.h"
#include "platform/Stage.h"
#include "support/PageArchive.h"

using namespace paxu;
using namespace paxu::testsupport;

namespace {

// One colour, w x h, as JPEG XL (lossless).
Bytes jxlPage(int w, int h, std::uint32_t rgb) {
  // Three bytes per pixel with no row padding, so 40 x 30 takes 3600. The cast comes first so that
  // the product is computed in size_t, not int.
  std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    // The narrowing casts keep the low byte of each shift: 0x3366CC is stored as 0x33, 0x66, 0xCC.
    pixels[i] = std::uint8_t(rgb >> 16);
    pixels[i + 1] = std::uint8_t(rgb >> 8);
    pixels[i + 2] = std::uint8_t(rgb);
  }
  JxlEncoder* enc = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = std::uint32_t(w);
  info.ysize = std::uint32_t(h);
  info.bits_per_sample = 8;
  // Lossless coding needs the pixels kept in their own colour space, not converted to the codec's
  // internal one; the exact comparison of the decoded colour depends on it.
  info.uses_original_profile = JXL_TRUE;
  EXPECT_EQ(JxlEncoderSetBasicInfo(enc, &info), JXL_ENC_SUCCESS);
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  EXPECT_EQ(JxlEncoderSetColorEncoding(enc, &colour), JXL_ENC_SUCCESS);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  JxlEncoderSetFrameLossless(settings, JXL_TRUE);
  // Three interleaved 8-bit channels; the final 0 means rows are packed without alignment,
  // matching the buffer above. Byte order has no effect on single-byte samples.
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  EXPECT_EQ(JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()),
            JXL_ENC_SUCCESS);
  // Declares that no more frames follow. Without it the encoder cannot finish the stream in the
  // loop below.
  JxlEncoderCloseInput(enc);
  Bytes out(4096);
  std::uint8_t* next = out.data();
  std::size_t avail = out.size();
  JxlEncoderStatus s;
  while ((s = JxlEncoderProcessOutput(enc, &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
    // The offset is taken before the resize, which may move the buffer and leave next dangling.
    // With all 4096 bytes used, the buffer grows to 8192, next points at byte 4096 and avail is
    // 4096.
    const std::size_t used = std::size_t(next - out.data());
    out.resize(out.size() * 2);
    next = out.data() + used;
    avail = out.size() - used;
  }
  EXPECT_EQ(s, JXL_ENC_SUCCESS);
  // Cuts the unused tail, since next stands just past the last byte written.
  out.resize(std::size_t(next - out.data()));
  JxlEncoderDestroy(enc);
  return out;
}

// The name is null when libavif was built without an encoder, and the pointer converts to false.
// Tests ask this before calling avifPage.
bool canEncodeAvif() { return avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE); }

// One colour, w x h, as AVIF (4:4:4, high quality).
Bytes avifPage(int w, int h, std::uint32_t rgb) {
  // 4:4:4 keeps chroma at full resolution, so only rounding and quantisation can shift the colour.
  avifImage* image =
      avifImageCreate(std::uint32_t(w), std::uint32_t(h), 8, AVIF_PIXEL_FORMAT_YUV444);
  avifRGBImage pixels;
  // Takes size and depth from the image but also sets a format with alpha, so the three-channel
  // format has to be assigned after this call.
  avifRGBImageSetDefaults(&pixels, image);
  pixels.format = AVIF_RGB_FORMAT_RGB;
  std::vector<std::uint8_t> data(std::size_t(w) * h * 3);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    data[i] = std::uint8_t(rgb >> 16);
    data[i + 1] = std::uint8_t(rgb >> 8);
    data[i + 2] = std::uint8_t(rgb);
  }
  pixels.pixels = data.data();
  pixels.rowBytes = std::uint32_t(w) * 3;
  EXPECT_EQ(avifImageRGBToYUV(image, &pixels), AVIF_RESULT_OK);
  avifEncoder* enc = avifEncoderCreate();
  // Quantisers run from 0, the best, to 63. A ceiling of 4 keeps the loss small enough for the
  // tolerance of 8 used by the tests.
  enc->minQuantizer = 0;
  enc->maxQuantizer = 4;
  enc->speed = AVIF_SPEED_FASTEST;
  avifRWData out = AVIF_DATA_EMPTY;
  EXPECT_EQ(avifEncoderWrite(enc, image, &out), AVIF_RESULT_OK);
  // Copied out before avifRWDataFree releases the encoder's buffer.
  Bytes bytes(out.data, out.data + out.size);
  avifRWDataFree(&out);
  avifEncoderDestroy(enc);
  avifImageDestroy(image);
  return bytes;
}

void expectColour(const DecodeResult& r, int w, int h, std::uint32_t rgb, int tolerance) {
  // A failed decode ends only this helper, before the bitmap is dereferenced; the calling test
  // carries on.
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.bitmap->width(), w);
  EXPECT_EQ(r.bitmap->height(), h);
  // Samples the centre pixel alone, which is enough for a one-colour page. The value is laid out
  // as 0xAARRGGBB.
  const std::uint32_t got = r.bitmap->getPixel32(w / 2, h / 2);
  EXPECT_EQ(got >> 24, 0xFFu) << "opaque";
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(int((got >> shift) & 0xFF), int((rgb >> shift) & 0xFF), tolerance)
        << std::hex << got << " for " << rgb;
}

TEST(ExtraFormats, JpegXlAndAvifDecodeToTheirColours) {
  const Bytes jxl = jxlPage(40, 30, 0x3366CC);
  EXPECT_TRUE(ExtraDecoders::isJxl(jxl.data(), jxl.size()));
  expectColour(ImageDecoder::decodeImage(jxl.data(), jxl.size()), 40, 30, 0x3366CC, 0);
  // The skip returns from the test, so the JPEG XL checks come first and run even where AVIF
  // cannot be encoded.
  if (!canEncodeAvif()) GTEST_SKIP() << "no AV1 encoder in this libavif";
  const Bytes avif = avifPage(40, 30, 0xCC6633);
  EXPECT_TRUE(ExtraDecoders::isAvif(avif.data(), avif.size()));
  EXPECT_FALSE(ExtraDecoders::isJxl(avif.data(), avif.size()));
  expectColour(ImageDecoder::decodeImage(avif.data(), avif.size()), 40, 30, 0xCC6633, 8);
}

TEST(ExtraFormats, DamagedFilesFailWithAReason) {
  Bytes jxl = jxlPage(40, 30, 0x3366CC);
  // Half the file is kept from the front, so its leading signature survives and the error is
  // expected to name the format.
  jxl.resize(jxl.size() / 2);
  DecodeResult r = ImageDecoder::decodeImage(jxl.data(), jxl.size());
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("JPEG XL"), std::string::npos) << r.error;
  if (!canEncodeAvif()) GTEST_SKIP() << "no AV1 encoder in this libavif";
  Bytes avif = avifPage(40, 30, 0xCC6633);
  avif.resize(avif.size() / 2);
  r = ImageDecoder::decodeImage(avif.data(), avif.size());
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("AVIF"), std::string::npos) << r.error;
}

TEST(ExtraFormats, ArchiveEntriesAreListedInNameOrderWithTheOthers) {
  if (!canEncodeAvif()) GTEST_SKIP() << "no AV1 encoder in this libavif";
  ziptest::ZipBuilder zip;
  // Stored out of order, with an upper-case extension, and joined below by a name that merely
  // contains ".avif". The result shows sorting, case-insensitive matching and that only the final
  // extension counts.
  zip.add("p03.AVIF", avifPage(20, 20, 0x808080));
  zip.add("p01.jxl", jxlPage(20, 20, 0x404040));
  zip.add("p02.png", plainPage(20, 20, 0x202020));
  zip.add("notes.txt", ziptest::bytesOf("not a page"));
  zip.add("p04.avif.bak", ziptest::bytesOf("not a page"));
  const Bytes bytes = zip.build().bytes;
  std::vector<PageEntry> pages = ZFile(bytes.data(), bytes.size()).analize();
  sortPageEntries(pages);
  std::vector<std::string> names;
  for (const PageEntry& p : pages) names.push_back(p.id);
  EXPECT_EQ(names, (std::vector<std::string>{"p01.jxl", "p02.png", "p03.AVIF"}));
}

// Opened as the reader opens them: an archive with a JPEG XL page, a folder with AVIF pages.
TEST(ExtraFormats, TheReaderShowsThemFromArchivesAndFolders) {
  QTemporaryDir dir;
  ziptest::ZipBuilder zip;
  zip.add("a.jxl", jxlPage(60, 80, 0x3366CC));
  const Bytes bytes = zip.build().bytes;
  const QString archive = dir.filePath("xl.cbz");
  QFile f(archive);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  // Closed explicitly because f stays in scope during the load, and buffered bytes must reach the
  // file first.
  f.close();

  Stage stage(300, 400);
  Sprite pageView;
  FileManager::getInstance().setPageViewPanel(&pageView);
  FileManager& fm = FileManager::getInstance();
  // Waits for the next page shown; answers the colour at its centre.
  auto nextPage = [&fm](std::uint64_t before) -> std::uint32_t {
    // Compares against a count taken before the request, so a page shown before the wait begins
    // still counts. The 0xDEAD answer fails every check below: even its low byte, 0xAD, is 45 away
    // from 0x80.
    if (!waitUntil([&] { return fm.currentPage().shown() > before; })) return 0xDEAD;
    BitmapDataPtr page = fm.currentPage().data();
    return page ? page->getPixel(30, 40) : 0xDEAD;
  };
  std::uint64_t before = fm.currentPage().shown();
  fm.loadSelectedFile(archive.toStdString());
  EXPECT_EQ(nextPage(before), 0x3366CCu);
  EXPECT_EQ(fm.totalPage(), 1);

  if (!canEncodeAvif()) GTEST_SKIP() << "no AV1 encoder in this libavif";
  const QString folder = dir.filePath("pages");
  QDir().mkpath(folder);
  // The AVIF page is written first but named second, so creation order cannot pass for name order.
  for (auto [name, page] : {std::pair{"2.avif", avifPage(60, 80, 0x808080)},
                            std::pair{"1.png", plainPage(60, 80, 0x202020)}}) {
    QFile p(folder + "/" + name);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write(reinterpret_cast<const char*>(page.data()), qint64(page.size()));
  }
  before = fm.currentPage().shown();
  fm.loadSelectedFile(folder.toStdString());
  EXPECT_EQ(nextPage(before), 0x202020u) << "the PNG page, first by name";
  EXPECT_EQ(fm.totalPage(), 2);
  // Counted again, or the PNG page already shown would satisfy the next wait.
  before = fm.currentPage().shown();
  fm.loadNextPage();
  EXPECT_NEAR(int(nextPage(before) & 0xFF), 0x80, 8) << "the AVIF page, second by name";
}

TEST(ExtraFormats, ALoneFileOfEitherKindOpensAsOnePage) {
  QTemporaryDir dir;
  Stage stage(300, 400);
  Sprite pageView;
  FileManager& fm = FileManager::getInstance();
  fm.setPageViewPanel(&pageView);
  std::vector<std::string> alerts;
  PanelManager::getInstance().setAlertShower(
      [&](const std::string& line) { alerts.push_back(line); });
  // Each file gets a folder of its own, so no neighbouring image can add to the page count.
  std::vector<std::pair<QString, Bytes>> files{{"xl/page.JXL", jxlPage(60, 80, 0x3366CC)}};
  if (canEncodeAvif()) files.push_back({"av/page.avif", avifPage(60, 80, 0x808080)});
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name.toStdString());
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    f.close();
    // An alert left from the previous file would end the wait below at once.
    alerts.clear();
    const std::uint64_t before = fm.currentPage().shown();
    fm.loadSelectedFile(path.toStdString());
    // Either outcome ends the wait, so a refused file is reported with its alert text instead of
    // running into the timeout.
    EXPECT_TRUE(waitUntil([&] { return fm.currentPage().shown() > before || !alerts.empty(); }));
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(fm.totalPage(), 1);
    EXPECT_EQ(fm.getFilePath(), path.toStdString());
  }
  // The lambda refers to the local alerts, while the panel manager is a singleton that outlives
  // this test.
  PanelManager::getInstance().setAlertShower(nullptr);
  if (!canEncodeAvif()) GTEST_SKIP() << "no AV1 encoder in this libavif: only JPEG XL tried";
}

}  // namespace
