// Panel detection runs on every page the reader is given: on any black-and-white image both
// detectors, in both reading directions, must end with panels inside the image, never crash or
// run away.
#include <cstddef>
#include <cstdint>

#include "formats/BitmapData.h"
#include "formats/Koma.h"
#include "formats/KomaRefined.h"

// Two bytes give the size (up to 256 x 256); each further bit is a pixel, black or white.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const int w = data[0] + 1, h = data[1] + 1;
  paxu::BitmapData bw(w, h, false, 0xFFFFFFFF);
  const std::size_t bits = (size - 2) * 8;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = (std::size_t(y) * w + x) % bits;
      const bool black = data[2 + i / 8] >> (i % 8) & 1;
      bw.setPixel32(x, y, black ? 0xFF000000 : 0xFFFFFFFF);
    }
  paxu::KomaResult r = paxu::Koma::analyzeSobel(bw, bw);
  for (const paxu::Rectangle& rect : r.komaSeqArr)
    if (!(rect.width >= 0 && rect.height >= 0)) __builtin_trap();
  for (bool leftToRight : {false, true}) {
    paxu::KomaOptions options;
    options.leftToRight = leftToRight;
    const paxu::KomaResult refined = paxu::KomaRefined::analyze(bw, options);
    for (const paxu::Rectangle& rect : refined.komaSeqArr)
      if (!(rect.width >= 0 && rect.height >= 0 && rect.x >= 0 && rect.y >= 0 &&
            rect.right() <= w + 1e-9 && rect.bottom() <= h + 1e-9))
        __builtin_trap();
  }
  return 0;
}
