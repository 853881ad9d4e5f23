#pragma once
// Pages for the benchmarks that read large archives: 12-megapixel drawn pages, as detailed as a
// scanned page, written as JPEG into an archive.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/PageArchive.h"

namespace paxu::bench {

// A drawn page: panel frames, hatching, screentone dots and noise, so the JPEG carries as
// much detail as a scanned page.
inline QImage drawPage(int index) {
  QImage img(4000, 3000, QImage::Format_RGB32);
  img.fill(Qt::white);
  std::mt19937 rng(index + 1);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int panel = 0; panel < 6; ++panel) {
    const QRect r(80 + (panel % 3) * 1300, 80 + (panel / 3) * 1450, 1220, 1370);
    p.setPen(QPen(Qt::black, 10));
    p.drawRect(r);
    p.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < 120; ++i)
      p.drawLine(r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()),
                 r.left() + int(rng() % r.width()), r.top() + int(rng() % r.height()));
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    for (int y = r.top() + 700; y < r.bottom(); y += 12)
      for (int x = r.left() + 10; x < r.right() - 10; x += 12) p.drawEllipse(x, y, 5, 5);
    p.setBrush(Qt::NoBrush);
  }
  p.end();
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      const int n = int(rng() % 17) - 8;
      const int g = std::clamp(qGray(row[x]) + n, 0, 255);
      row[x] = qRgb(g, g, g);
    }
  }
  return img;
}

// An archive of `count` such pages in dir; empty when it cannot be written.
inline std::string makeArchive(const QTemporaryDir& dir, int count) {
  std::vector<testsupport::Bytes> pages;
  for (int i = 0; i < count; ++i) pages.push_back(testsupport::encode(drawPage(i), "JPG", 90));
  const std::string path = dir.filePath("pages.cbz").toStdString();
  return testsupport::writeArchive(path, pages) ? path : std::string();
}

}  // namespace paxu::bench
