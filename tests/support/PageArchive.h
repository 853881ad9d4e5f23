#pragma once
// Comic archives written for tests and benchmarks: pages drawn with Qt, stored in a ZIP file,
// and a way to let the event loop run until the reader has done something.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "support/ZipBuilder.h"

namespace paxu::testsupport {

using ziptest::Bytes;

inline Bytes encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, quality);
  return Bytes(out.begin(), out.end());
}

// A page of one colour, as PNG.
inline Bytes plainPage(int w, int h, std::uint32_t rgb) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor::fromRgb(rgb));
  return encode(img, "PNG");
}

// Writes the pages to a ZIP at path, stored: JPEG and PNG are compressed already.
inline bool writeArchive(const std::string& path, const std::vector<Bytes>& pages) {
  ziptest::ZipBuilder zip;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "page%03zu.%s", i + 1,
                  pages[i].size() > 3 && pages[i][1] == 'P' ? "png" : "jpg");
    zip.add(name, pages[i]);
  }
  const Bytes bytes = zip.build().bytes;
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char*>(bytes.data()),
                                                 qint64(bytes.size())) == qint64(bytes.size());
}

// Runs the event loop until done() holds or timeoutMs have passed; answers done().
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done()) QThread::usleep(200);
  }
  return done();
}

}  // namespace paxu::testsupport
