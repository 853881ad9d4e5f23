#include "platform/ExtraDecoders.h"

#include <avif/avif.h>
#include <jxl/decode.h>

#include <memory>
#include <string>

namespace paxu::ExtraDecoders {

namespace {

DecodeResult failure(std::string why) { return {nullptr, std::move(why)}; }

std::string sizeText(long long w, long long h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

}  // namespace

bool isAvif(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return false;
  avifROData raw{data, size};
  return avifPeekCompatibleFileType(&raw) == AVIF_TRUE;
}

bool isJxl(const std::uint8_t* data, std::size_t size) {
  const JxlSignature s = JxlSignatureCheck(data, size);
  return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

DecodeResult decodeAvif(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(avifDecoderCreate(),
                                                               avifDecoderDestroy);
  if (!decoder) return failure("AVIF decoder not available");
  decoder->maxThreads = 1;  // the page workers already run in parallel
  decoder->imageSizeLimit = std::uint32_t(BitmapData::MAX_PIXELS);
  avifResult r = avifDecoderSetIOMemory(decoder.get(), data, size);
  if (r == AVIF_RESULT_OK) r = avifDecoderParse(decoder.get());
  if (r != AVIF_RESULT_OK) return failure(std::string("AVIF header: ") + avifResultToString(r));
  const avifImage* header = decoder->image;
  if (!BitmapData::validSize(header->width, header->height))
    return failure("AVIF image too large: " + sizeText(header->width, header->height));
  r = avifDecoderNextImage(decoder.get());
  if (r != AVIF_RESULT_OK) return failure(std::string("AVIF decode: ") + avifResultToString(r));
  avifImage* image = decoder->image;
  if (!BitmapData::validSize(image->width, image->height))
    return failure("AVIF image too large: " + sizeText(image->width, image->height));
  const bool alpha = image->alphaPlane != nullptr;
  auto bd = std::make_shared<BitmapData>(int(image->width), int(image->height), alpha, 0);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image);
  // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine.
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  rgb.pixels = reinterpret_cast<std::uint8_t*>(bd->data());
  rgb.rowBytes = image->width * 4;
  r = avifImageYUVToRGB(image, &rgb);
  if (r != AVIF_RESULT_OK) return failure(std::string("AVIF colours: ") + avifResultToString(r));
  bd->touch();
  return {bd, {}};
}

DecodeResult decodeJxl(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> dec(JxlDecoderCreate(nullptr),
                                                         JxlDecoderDestroy);
  if (!dec) return failure("JPEG XL decoder not available");
  if (JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
    return failure("JPEG XL decoder refused the data");
  JxlDecoderCloseInput(dec.get());
  const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  BitmapDataPtr bd;
  for (;;) {
    const JxlDecoderStatus s = JxlDecoderProcessInput(dec.get());
    if (s == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info;
      if (JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
        return failure("JPEG XL header unreadable");
      if (!BitmapData::validSize(info.xsize, info.ysize))
        return failure("JPEG XL image too large: " + sizeText(info.xsize, info.ysize));
      bd = std::make_shared<BitmapData>(int(info.xsize), int(info.ysize), info.alpha_bits > 0, 0);
    } else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      std::size_t needed = 0;
      if (!bd || JxlDecoderImageOutBufferSize(dec.get(), &format, &needed) != JXL_DEC_SUCCESS ||
          needed != std::size_t(bd->width()) * bd->height() * 4)
        return failure("JPEG XL image buffer mismatch");
      if (JxlDecoderSetImageOutBuffer(dec.get(), &format, bd->data(), needed) != JXL_DEC_SUCCESS)
        return failure("JPEG XL image buffer refused");
    } else if (s == JXL_DEC_FULL_IMAGE) {
      // RGBA bytes to 0xAARRGGBB words: swap red and blue.
      std::uint32_t* p = bd->data();
      const std::size_t n = std::size_t(bd->width()) * bd->height();
      const bool opaque = !bd->transparent();
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = p[i];
        p[i] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu) |
               (opaque ? 0xFF000000u : 0u);
      }
      bd->touch();
      return {bd, {}};
    } else if (s == JXL_DEC_SUCCESS || s == JXL_DEC_NEED_MORE_INPUT) {
      return failure("JPEG XL data ends before the image");
    } else {
      return failure("JPEG XL decode failed");
    }
  }
}

std::optional<DecodeResult> decode(const std::uint8_t* data, std::size_t size) {
  if (isJxl(data, size)) return decodeJxl(data, size);
  if (isAvif(data, size)) return decodeAvif(data, size);
  return std::nullopt;
}

}  // namespace paxu::ExtraDecoders
