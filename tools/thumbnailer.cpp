// paxu-thumbnailer IN OUT SIZE: the cover of a comic archive as a PNG thumbnail for the desktop's
// file managers, made by the reader's own archive readers and decoders. IN is a path or a file://
// URI; the PNG carries the file's Thumb::URI and Thumb::MTime, so that written into the desktop's
// thumbnail folder it is the reader's too.
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <string>

#include "comic/ZipImage.h"
#include "platform/QtBitmap.h"
#include "platform/ThumbnailCache.h"

using namespace paxu;

namespace {

int usage() {
  std::fputs(
      "usage: paxu-thumbnailer IN OUT SIZE\n"
      "  IN    a comic archive (CBZ, CBR, CB7, CBT, PDF), as a path or a file:// URI\n"
      "  OUT   the PNG to write\n"
      "  SIZE  the longer side of the thumbnail in pixels (1 to 1024)\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  QCoreApplication app(argc, argv);
  QString in = QString::fromLocal8Bit(argv[1]);
  if (in.startsWith("file:")) in = QUrl(in).toLocalFile();
  const std::string path = QFile::encodeName(QFileInfo(in).absoluteFilePath()).toStdString();
  const std::string out = argv[2];
  bool ok = false;
  const int size = QString::fromLocal8Bit(argv[3]).toInt(&ok);
  if (!ok || size < 1 || size > ThumbnailCache::XX_LARGE) return usage();

  const auto stamp = ThumbnailCache::stampOf(path);
  if (!stamp) {
    std::fprintf(stderr, "paxu-thumbnailer: no such file: %s\n", path.c_str());
    return 1;
  }
  const DecodeResult cover = ZipImage::decodeCover(path, size, size);
  if (!cover) {
    std::fprintf(stderr, "paxu-thumbnailer: %s: %s\n", path.c_str(), cover.error.c_str());
    return 1;
  }
  const QImage thumb = ThumbnailCache::fitInto(wrapImage(*cover.bitmap), size).copy();
  if (!ThumbnailCache::writeStamped(out, thumb, *stamp)) {
    std::fprintf(stderr, "paxu-thumbnailer: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
