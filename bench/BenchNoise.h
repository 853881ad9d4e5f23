#pragma once
// What the benchmarks of streamed pages share: a page that does not compress, and a wait that
// sleeps in the event loop until something arrives.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/PageArchive.h"

namespace paxu::bench {

// Noise does not compress: a 830 x 830 PNG is about 2 MB, as large as a scanned page.
inline std::vector<std::uint8_t> noisyPng(std::uint32_t seed) {
  QImage img(830, 830, QImage::Format_RGB32);
  std::uint32_t x = 2463534242u + seed;
  auto* p = reinterpret_cast<std::uint32_t*>(img.bits());
  for (qsizetype i = 0, n = qsizetype(img.width()) * img.height(); i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = 0xFF000000u | (x & 0xFFFFFF);
  }
  return testsupport::encode(img, "PNG");
}

// Blocks in the event loop until something arrives, so that the figures hold no polling delay.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

}  // namespace paxu::bench
