#include "app/PanelsCommand.h"

#include <QImageReader>
#include <cstdio>

#include "comic/Koma.h"
#include "comic/KomaJson.h"
#include "platform/QtBitmap.h"

namespace paxu {

int runPanelsBw(const QString& path, const PanelsArgs& args) {
  QImageReader reader(path);
  QSize size = reader.size();
  if (size.isValid() && !BitmapData::validSize(size.width(), size.height())) {
    std::fprintf(stderr, "paxu: %s: image too large\n", qPrintable(path));
    return 1;
  }
  QImage img = reader.read();
  if (img.isNull()) {
    std::fprintf(stderr, "paxu: %s: %s\n", qPrintable(path), qPrintable(reader.errorString()));
    return 1;
  }
  BitmapDataPtr bw = fromImage(std::move(img));
  KomaOptions options;
  options.screenSize = args.screenSize;
  options.isLandscape = args.landscape;
  KomaResult result = Koma::analyzeSobel(*bw, *bw, options);
  std::printf("%s\n", KomaJson::toJson(result).c_str());
  return 0;
}

}  // namespace paxu
