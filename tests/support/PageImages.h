#pragma once
// Page images and archives made on the fly for the page-source tests.
#include <webp/encode.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ImageDecoder.h"
#include "support/ZipBuilder.h"

namespace paxu::pagetest {

using ziptest::Bytes;

// A flat page of one colour, encoded in the given Qt format ("JPG", "PNG", "GIF").
inline Bytes encoded(int w, int h, std::uint32_t argb, const char* format, int quality = 90) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(QColor::fromRgba(argb));
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format, quality);
  return Bytes(out.begin(), out.end());
}

inline Bytes jpeg(int w, int h, std::uint32_t rgb) {
  return encoded(w, h, 0xFF000000 | rgb, "JPG");
}
inline Bytes png(int w, int h, std::uint32_t argb) { return encoded(w, h, argb, "PNG"); }

inline Bytes webp(int w, int h, std::uint32_t argb) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = std::uint8_t(argb >> 16);
    rgba[i + 1] = std::uint8_t(argb >> 8);
    rgba[i + 2] = std::uint8_t(argb);
    rgba[i + 3] = std::uint8_t(argb >> 24);
  }
  std::uint8_t* out = nullptr;
  std::size_t n = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  Bytes b(out, out + n);
  WebPFree(out);
  return b;
}

inline void writeFile(const QString& path, const Bytes& b) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
}

// Runs the event loop until done() holds or timeoutMs passes; returns done().
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return done();
}

// Lets every worker finish and every completion they posted run, a chain of decodes that
// start one another (an archive trying its pages in turn) included.
inline void settle() {
  for (int round = 0; round < 12; ++round) {
    ImageDecoder::waitForWorkers();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
}

// Keeps both decode workers busy until release() (or for 5 s at most), so that work started
// meanwhile queues behind them; timedOut() tells whether they gave up before they were let go.
class BusyWorkers {
 public:
  BusyWorkers() {
    for (int i = 0; i < 2; ++i)
      ImageDecoder::runAsync(
          [released = _released, timedOut = _timedOut] {
            for (int t = 0; t < 500 && !*released; ++t) QThread::msleep(10);
            if (!*released) *timedOut = true;
            return DecodeResult{};
          },
          [](DecodeResult) {});
    QThread::msleep(50);  // both taken up
  }
  ~BusyWorkers() { release(); }
  void release() { *_released = true; }
  bool timedOut() const { return *_timedOut; }

 private:
  std::shared_ptr<std::atomic<bool>> _released = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> _timedOut = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace paxu::pagetest
