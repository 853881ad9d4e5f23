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

  // Synchronous; safe on any thread.
  static DecodeResult decodeWebp(const std::uint8_t* data, std::size_t size);
  static DecodeResult decodeImage(const std::uint8_t* data, std::size_t size);

  using Done = std::function<void(DecodeResult)>;
  // Decodes JPEG/PNG/GIF/AVIF/JPEG XL bytes on a worker thread; done runs on the event thread, from
  // the event loop, never inside this call.
  static void decodeAsync(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Done done);
  // Runs work on a worker thread and hands its result to done on the event thread.
  static void runAsync(std::function<DecodeResult()> work, Done done);

  // Drops a reference to large buffers on another thread, so that giving back their memory
  // does not hold up the event thread.
  static void releaseInBackground(std::vector<BitmapDataPtr> bitmaps);

  // Posts fn to the event thread's queue (from any thread).
  static void postToEventThread(std::function<void()> fn);
  // Blocks until no worker job is queued or running (tests, benchmarks, shutdown).
  static void waitForWorkers();
};

}  // namespace paxu
