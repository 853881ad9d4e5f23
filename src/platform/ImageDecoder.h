#pragma once
// Page image decoding into 32-bit ARGB bitmaps: WEBP through libwebp, JPEG, PNG and GIF through
// Qt's image readers, AVIF and JPEG XL through their libraries (ExtraDecoders). Both refuse images
// above BitmapData::MAX_PIXELS before allocating.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/BitmapData.h"

namespace paxu {

struct DecodeResult {
  BitmapDataPtr bitmap;  // null on failure
  std::string error;
  explicit operator bool() const { return bitmap != nullptr; }
};

class ImageDecoder {
 public:
  ImageDecoder() = delete;

  // The first four bytes read "RIFF" (the only test the page sources make).
  static bool isRiff(const std::uint8_t* data, std::size_t size);

  // The structure check made before any decoder is called: "" when the bytes may be decoded,
  // else why not (a PNG chunk or JPEG segment longer than the bytes present or our limits).
  // Any new decode entry point calls it first.
  static std::string precheck(const std::uint8_t* data, std::size_t size);

  // Synchronous; safe on any thread. A JPEG (not CMYK) is decoded by libjpeg straight into a
  // bitmap without an alpha channel, the same pixels Qt's reader gives; Qt's reader takes the
  // other formats and the JPEGs libjpeg refuses.
  static DecodeResult decodeWebp(const std::uint8_t* data, std::size_t size);
  static DecodeResult decodeImage(const std::uint8_t* data, std::size_t size);

  // Reduced decodes. A page fitted into a viewWidth x viewHeight view often needs a fraction of
  // its pixels: a JPEG is then decoded directly at 1/2, 1/4 or 1/8 of its size, the smallest of
  // these that still covers its fitted size (the bitmap's sourceWidth/Height keep the image's
  // own size). Every other image, a JPEG whose reduced decode would be smaller than its fit, and
  // a view of no size decode at full size, as decodeImage does.
  static DecodeResult decodeImageForView(const std::uint8_t* data, std::size_t size,
                                         double viewWidth, double viewHeight);
  // The reduction (1, 2, 4 or 8) for a w x h image fitted into the view.
  static int reductionFor(int w, int h, double viewWidth, double viewHeight);
  // Whether a decoded bitmap has pixels enough for its page fitted into the view.
  static bool coversView(const BitmapData& decoded, double viewWidth, double viewHeight);

  using Done = std::function<void(DecodeResult)>;
  // Decodes JPEG/PNG/GIF/AVIF/JPEG XL bytes on a worker thread; done runs on the event thread, from
  // the event loop, never inside this call.
  static void decodeAsync(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Done done);
  // Runs work on a worker thread and hands its result to done on the event thread.
  static void runAsync(std::function<DecodeResult()> work, Done done);
  // The same on a worker of its own, for work the screen is about to wait for (the sharp view
  // at the end of a camera move), so that it never queues behind decodes and read-aheads.
  static void runAsyncForScreen(std::function<DecodeResult()> work, Done done);

  // Drops a reference to large buffers on another thread, so that giving back their memory
  // does not hold up the event thread.
  static void releaseInBackground(std::vector<BitmapDataPtr> bitmaps);

  // Posts fn to the event thread's queue (from any thread).
  static void postToEventThread(std::function<void()> fn);
  // Blocks until no worker job is queued or running (tests, benchmarks, shutdown).
  static void waitForWorkers();

 private:
  static DecodeResult decodeChecked(const std::uint8_t* data, std::size_t size);
};

}  // namespace paxu
