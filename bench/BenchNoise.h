#pragma once
// What the benchmarks of streamed pages share: a page that does not compress, and a wait that
// sleeps in the event loop until something arrives.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

#include "BenchUtil.h"
#include "comic/ZipImage.h"
#include "managers/FileManager.h"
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

// One page move forward, to the page made current, after pauseMs of reading (0: at once).
inline double nextPageMs(FileManager& fm, int pauseMs = 0) {
  if (pauseMs > 0) waitFor([] { return false; }, pauseMs);
  const auto shown = [&fm] { return fm.currentPage().shown(); };
  const auto before = shown();
  const double t = nowMs();
  fm.loadNextPage();
  waitFor([&] { return shown() > before; });
  return nowMs() - t;
}

// The same moves on the archive opened locally, every page read and decoded when asked, as
// each streamed page is: no read-ahead, no kept pages.
inline std::vector<double> localNextPagesMs(FileManager& fm, const std::string& archive,
                                            int moves, int pauseMs = 0) {
  int files = 0;
  const ListenerId id =
      fm.addEventListener(FileManager::FILE_LOADED, [&files](Event&) { ++files; });
  ZipImage::getInstance().setPrefetchEnabled(false);
  ZipImage::getInstance().setCacheBudget(0);
  fm.loadSelectedFile(archive);
  waitFor([&] { return files > 0; });
  fm.removeEventListener(FileManager::FILE_LOADED, id);
  waitFor([] { return false; }, 300);
  std::vector<double> out;
  for (int k = 0; k < moves; ++k) out.push_back(nextPageMs(fm, pauseMs));
  return out;
}

}  // namespace paxu::bench
