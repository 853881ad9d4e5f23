/*
 * Recognises AVIF and JPEG XL bytes and decodes them into bitmaps through libavif and libjxl,
 * which are opened at run time. A cheap look at the first bytes comes before a library is loaded;
 * the library's own signature check then decides, and the decoder works through a table of
 * looked-up functions. Each table is filled once under a once_flag and only read afterwards, so
 * threads can share it. Failures come back as a null bitmap with a message.
 */
#include "platform/ExtraDecoders.h"

#include <avif/avif.h>
#include <dlfcn.h>
#include <jxl/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace paxu::ExtraDecoders {

namespace {

DecodeResult failure(std::string why) { return {nullptr, std::move(why)}; }

std::string sizeText(long long w, long long h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

// Both libraries, with the codecs they bring, cost a start-up about 10 ms of loading and
// relocation (and libjxl's dependencies time the clock at load), though most archives hold
// neither format. So each is opened on the first page of its format, and only then.
#define PAXU_FN(name) decltype(&::name) name = nullptr

struct Avif {
  PAXU_FN(avifPeekCompatibleFileType);
  PAXU_FN(avifDecoderCreate);
  PAXU_FN(avifDecoderDestroy);
  PAXU_FN(avifDecoderSetIOMemory);
  PAXU_FN(avifDecoderParse);
  PAXU_FN(avifDecoderNextImage);
  PAXU_FN(avifResultToString);
  PAXU_FN(avifRGBImageSetDefaults);
  PAXU_FN(avifImageYUVToRGB);
};

struct Jxl {
  PAXU_FN(JxlSignatureCheck);
  PAXU_FN(JxlDecoderCreate);
  PAXU_FN(JxlDecoderDestroy);
  PAXU_FN(JxlDecoderSubscribeEvents);
  PAXU_FN(JxlDecoderSetInput);
  PAXU_FN(JxlDecoderCloseInput);
  PAXU_FN(JxlDecoderProcessInput);
  PAXU_FN(JxlDecoderGetBasicInfo);
  PAXU_FN(JxlDecoderImageOutBufferSize);
  PAXU_FN(JxlDecoderSetImageOutBuffer);
};

#undef PAXU_FN

// A library opened once, its functions looked up; why it is missing when it is.
template <class Table>
struct Loaded {
  // To be called only when ok is true; after a failed load some or all of the pointers are null.
  Table fns;
  bool ok = false;
  std::string error;
};

// Looks up one function, taking its type from the table's field. Only the first missing name is
// kept in error.
template <class Fn>
bool bind(void* lib, Fn& fn, const char* name, std::string& error) {
  fn = reinterpret_cast<Fn>(dlsym(lib, name));
  if (!fn && error.empty()) error = std::string("no ") + name;
  return fn != nullptr;
}

// The &= does not short-circuit, so the remaining names are still looked up after one is missing,
// and a single failure leaves ok false.
#define PAXU_BIND(name) ok &= bind(lib, l.fns.name, #name, l.error)

const Loaded<Avif>& avif() {
  static Loaded<Avif> l;
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_NOW resolves the library's own function references here, so a missing one shows as a
    // load error and not in the middle of a decode. The handle is not closed, which keeps the
    // function pointers valid.
    void* lib = dlopen(PAXU_AVIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      l.error = dlerror();
      return;
    }
    bool ok = true;
    PAXU_BIND(avifPeekCompatibleFileType);
    PAXU_BIND(avifDecoderCreate);
    PAXU_BIND(avifDecoderDestroy);
    PAXU_BIND(avifDecoderSetIOMemory);
    PAXU_BIND(avifDecoderParse);
    PAXU_BIND(avifDecoderNextImage);
    PAXU_BIND(avifResultToString);
    PAXU_BIND(avifRGBImageSetDefaults);
    PAXU_BIND(avifImageYUVToRGB);
    l.ok = ok;
  });
  return l;
}

const Loaded<Jxl>& jxl() {
  static Loaded<Jxl> l;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = dlopen(PAXU_JXL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      l.error = dlerror();
      return;
    }
    bool ok = true;
    PAXU_BIND(JxlSignatureCheck);
    PAXU_BIND(JxlDecoderCreate);
    PAXU_BIND(JxlDecoderDestroy);
    PAXU_BIND(JxlDecoderSubscribeEvents);
    PAXU_BIND(JxlDecoderSetInput);
    PAXU_BIND(JxlDecoderCloseInput);
    PAXU_BIND(JxlDecoderProcessInput);
    PAXU_BIND(JxlDecoderGetBasicInfo);
    PAXU_BIND(JxlDecoderImageOutBufferSize);
    PAXU_BIND(JxlDecoderSetImageOutBuffer);
    l.ok = ok;
  });
  return l;
}

#undef PAXU_BIND

// What every AVIF file starts with: its first box is the file type box.
bool mayBeAvif(const std::uint8_t* data, std::size_t size) {
  // The first four bytes are the box's size, so its type stands at offset 4. Other files of this
  // container family, such as MP4, pass as well; avifSignature tells them apart.
  return size >= 12 && std::memcmp(data + 4, "ftyp", 4) == 0;
}

// What every JPEG XL file starts with, as far as the bytes go: the bare codestream's marker
// or the container's signature box. A JPEG (FF D8) is not one.
bool mayBeJxl(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t container[12] = {0,   0,   0,    0x0C, 'J',  'X',
                                             'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  // Comparing zero bytes would count as a match, so empty input is turned away first. Short input
  // passes if it agrees as far as it goes: a lone FF does, and five bytes are compared with the
  // first five of the box.
  if (size == 0) return false;
  if (data[0] == 0xFF) return size < 2 || data[1] == 0x0A;
  return std::memcmp(data, container, std::min<std::size_t>(size, 12)) == 0;
}

bool avifSignature(const Avif& a, const std::uint8_t* data, std::size_t size) {
  avifROData raw{data, size};
  return a.avifPeekCompatibleFileType(&raw) == AVIF_TRUE;
}

bool jxlSignature(const Jxl& j, const std::uint8_t* data, std::size_t size) {
  const JxlSignature s = j.JxlSignatureCheck(data, size);
  // Too few bytes for the library to decide count as no match, like an invalid signature.
  return s == JXL_SIG_CODESTREAM || s == JXL_SIG_CONTAINER;
}

// Declared ahead because the public functions of the same names, which take no table, call these
// overloads.
DecodeResult decodeAvif(const Avif& a, const std::uint8_t* data, std::size_t size);
DecodeResult decodeJxl(const Jxl& j, const std::uint8_t* data, std::size_t size);

}  // namespace

bool isAvif(const std::uint8_t* data, std::size_t size) {
  // The order matters: bytes of another format are turned away before avif() would load the
  // library.
  if (!mayBeAvif(data, size)) return false;
  const auto& a = avif();
  return a.ok && avifSignature(a.fns, data, size);
}

bool isJxl(const std::uint8_t* data, std::size_t size) {
  if (!mayBeJxl(data, size)) return false;
  const auto& j = jxl();
  return j.ok && jxlSignature(j.fns, data, size);
}

// Does not look at the signature first, so bytes of another format come back as a failure from the
// library's parser.
DecodeResult decodeAvif(const std::uint8_t* data, std::size_t size) {
  const auto& a = avif();
  if (!a.ok) return failure("AVIF decoder not available: " + a.error);
  return decodeAvif(a.fns, data, size);
}

DecodeResult decodeJxl(const std::uint8_t* data, std::size_t size) {
  const auto& j = jxl();
  if (!j.ok) return failure("JPEG XL decoder not available: " + j.error);
  return decodeJxl(j.fns, data, size);
}

namespace {

DecodeResult decodeAvif(const Avif& a, const std::uint8_t* data, std::size_t size) {
  // The deleter comes from the loaded table too, and frees the decoder on each return below.
  std::unique_ptr<avifDecoder, void (*)(avifDecoder*)> decoder(a.avifDecoderCreate(),
                                                               a.avifDecoderDestroy);
  if (!decoder) return failure("AVIF decoder not available");
  decoder->maxThreads = 1;  // the page workers already run in parallel
  // Lets libavif itself refuse an oversized image while parsing.
  decoder->imageSizeLimit = std::uint32_t(BitmapData::MAX_PIXELS);
  avifResult r = a.avifDecoderSetIOMemory(decoder.get(), data, size);
  if (r == AVIF_RESULT_OK) r = a.avifDecoderParse(decoder.get());
  if (r != AVIF_RESULT_OK) return failure(std::string("AVIF header: ") + a.avifResultToString(r));
  const avifImage* header = decoder->image;
  // Checked before pixels are decoded; the same check after avifDecoderNextImage covers the image
  // whose size the bitmap is built from.
  if (!BitmapData::validSize(header->width, header->height))
    return failure("AVIF image too large: " + sizeText(header->width, header->height));
  // Called once, so an animated file gives its first image only.
  r = a.avifDecoderNextImage(decoder.get());
  if (r != AVIF_RESULT_OK) return failure(std::string("AVIF decode: ") + a.avifResultToString(r));
  avifImage* image = decoder->image;
  if (!BitmapData::validSize(image->width, image->height))
    return failure("AVIF image too large: " + sizeText(image->width, image->height));
  const bool alpha = image->alphaPlane != nullptr;
  auto bd = std::make_shared<BitmapData>(int(image->width), int(image->height), alpha, 0);
  avifRGBImage rgb;
  // Must come before the assignments below: it fills in the whole structure, including the image's
  // size, and they then override the format, depth and target.
  a.avifRGBImageSetDefaults(&rgb, image);
  // BGRA bytes in memory are 0xAARRGGBB words on a little-endian machine.
  rgb.format = AVIF_RGB_FORMAT_BGRA;
  rgb.depth = 8;
  // The conversion writes straight into the bitmap's words, without a copy. Rows have no padding:
  // a width of 1000 gives 4000 bytes a row.
  rgb.pixels = reinterpret_cast<std::uint8_t*>(bd->data());
  rgb.rowBytes = image->width * 4;
  r = a.avifImageYUVToRGB(image, &rgb);
  if (r != AVIF_RESULT_OK) return failure(std::string("AVIF colours: ") + a.avifResultToString(r));
  bd->touch();
  return {bd, {}};
}

DecodeResult decodeJxl(const Jxl& j, const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<JxlDecoder, void (*)(JxlDecoder*)> dec(j.JxlDecoderCreate(nullptr),
                                                         j.JxlDecoderDestroy);
  if (!dec) return failure("JPEG XL decoder not available");
  // Only these two events are asked for, so a good file takes the loop below through the basic
  // info, the request for an output buffer and the full image, in that order.
  if (j.JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
          JXL_DEC_SUCCESS ||
      j.JxlDecoderSetInput(dec.get(), data, size) != JXL_DEC_SUCCESS)
    return failure("JPEG XL decoder refused the data");
  // The whole file was given at once; closing the input tells the decoder that no more will
  // follow.
  j.JxlDecoderCloseInput(dec.get());
  // Four channels of one byte each; the final 0 asks for rows without padding, which matches the
  // bitmap's layout.
  const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  BitmapDataPtr bd;
  for (;;) {
    const JxlDecoderStatus s = j.JxlDecoderProcessInput(dec.get());
    if (s == JXL_DEC_BASIC_INFO) {
      JxlBasicInfo info;
      if (j.JxlDecoderGetBasicInfo(dec.get(), &info) != JXL_DEC_SUCCESS)
        return failure("JPEG XL header unreadable");
      if (!BitmapData::validSize(info.xsize, info.ysize))
        return failure("JPEG XL image too large: " + sizeText(info.xsize, info.ysize));
      bd = std::make_shared<BitmapData>(int(info.xsize), int(info.ysize), info.alpha_bits > 0, 0);
    } else if (s == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      std::size_t needed = 0;
      // The decoder will write as many bytes as it reports, so this must equal the bitmap's size
      // exactly: 10 x 10 pixels need 400. The test of bd covers a request that comes before the
      // basic info.
      if (!bd || j.JxlDecoderImageOutBufferSize(dec.get(), &format, &needed) != JXL_DEC_SUCCESS ||
          needed != std::size_t(bd->width()) * bd->height() * 4)
        return failure("JPEG XL image buffer mismatch");
      if (j.JxlDecoderSetImageOutBuffer(dec.get(), &format, bd->data(), needed) != JXL_DEC_SUCCESS)
        return failure("JPEG XL image buffer refused");
    } else if (s == JXL_DEC_FULL_IMAGE) {
      // RGBA bytes to 0xAARRGGBB words: swap red and blue.
      std::uint32_t* p = bd->data();
      const std::size_t n = std::size_t(bd->width()) * bd->height();
      const bool opaque = !bd->transparent();
      for (std::size_t i = 0; i < n; ++i) {
        // For example, the RGBA bytes 11 22 33 FF read as 0xFF332211 on a little-endian machine.
        // Green and alpha stay in place, 11 moves up and 33 moves down, giving 0xFF112233. Without
        // an alpha channel the top byte is forced to FF.
        const std::uint32_t v = p[i];
        p[i] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu) |
               (opaque ? 0xFF000000u : 0u);
      }
      bd->touch();
      return {bd, {}};
    } else if (s == JXL_DEC_SUCCESS || s == JXL_DEC_NEED_MORE_INPUT) {
      // A finished image has already returned above, so success here means that none came; asking
      // for more input means the file was cut short.
      return failure("JPEG XL data ends before the image");
    } else {
      return failure("JPEG XL decode failed");
    }
  }
}

}  // namespace

std::optional<DecodeResult> decode(const std::uint8_t* data, std::size_t size) {
  // Bytes that start like one of these formats but whose library is missing are named as
  // such, rather than passed on to decoders that cannot read them either.
  if (mayBeJxl(data, size)) {
    const auto& j = jxl();
    if (!j.ok) return failure("JPEG XL decoder not available: " + j.error);
    if (jxlSignature(j.fns, data, size)) return decodeJxl(j.fns, data, size);
  }
  if (mayBeAvif(data, size)) {
    const auto& a = avif();
    if (!a.ok) return failure("AVIF decoder not available: " + a.error);
    if (avifSignature(a.fns, data, size)) return decodeAvif(a.fns, data, size);
  }
  // Also reached when the first bytes looked right but the library's signature check said no, so
  // an MP4 file is left to the caller.
  return std::nullopt;
}

}  // namespace paxu::ExtraDecoders
