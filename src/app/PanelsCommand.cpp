#include "app/PanelsCommand.h"

#include <QFileInfo>
#include <QImageReader>
#include <cstdio>

#include "app/EventWait.h"
#include "comic/JpegImage.h"
#include "comic/ZipImage.h"
#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "formats/KomaJson.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/FileManager.h"
#include "managers/PageViewManager.h"
#include "platform/QtBitmap.h"

namespace paxu {

namespace {

KomaOptions optionsOf(const PanelsArgs& a) {
  KomaOptions o;
  o.screenSize = a.screenSize;
  o.isLandscape = a.landscape;
  return o;
}

int detectAndPrint(BitmapData& bw, const PanelsArgs& args) {
  KomaResult result = Koma::analyzeSobel(bw, bw, optionsOf(args));
  std::printf("%s\n", KomaJson::toJson(result).c_str());
  return 0;
}

bool isArchive(const QString& file) {
  QString ext = QFileInfo(file).suffix().toUpper();
  return !QFileInfo(file).isDir() && (ext == "ZIP" || ext == "CBZ");
}

// Loads one page through the page sources, as the reader would, and returns it.
BitmapDataPtr loadPage(const QString& file, int page, QString& why) {
  // The file manager holds the page the sources decode.
  auto& files = FileManager::getInstance();
  auto& zip = ZipImage::getInstance();
  auto& folder = JpegImage::getInstance();
  bool done = false;
  auto finish = [&](Event&) { done = true; };
  ListenerId a = zip.addEventListener(ZipImage::PAGE_LOADED, finish);
  ListenerId b = folder.addEventListener(JpegImage::PAGE_LOADED, finish);
  std::string path = QFileInfo(file).absoluteFilePath().toStdString();
  std::size_t total = 0;
  bool listed = false;
  if (isArchive(file)) {
    ListenerId c = zip.addEventListener(ZipImage::ZIP_LOADED, [&](Event&) {
      listed = true;
      total = std::size_t(zip.totalPage());
      if (page < int(total)) zip.loadPage(page);
    });
    zip.load(path);
    zip.removeEventListener(ZipImage::ZIP_LOADED, c);
  } else {
    folder.analyze(path);
    listed = true;
    total = folder.totalPage();
    if (page < int(total)) folder.loadPage(page);
  }
  runEventsFor(PAGE_WAIT_MS, [&] { return done || (listed && page >= int(total)); });
  zip.removeEventListener(ZipImage::PAGE_LOADED, a);
  folder.removeEventListener(JpegImage::PAGE_LOADED, b);
  if (!done) {
    why = page >= int(total) ? QString("no page %1 (%2 pages)").arg(page).arg(total)
                             : QString("page %1 could not be read").arg(page);
    return nullptr;
  }
  return files.currentPage().data();
}

}  // namespace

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
  return detectAndPrint(*bw, args);
}

int runPanels(const QString& file, const PanelsArgs& args) {
  if (!QFileInfo::exists(file)) {
    std::fprintf(stderr, "paxu: %s: no such file or folder\n", qPrintable(file));
    return 1;
  }
  QString why;
  BitmapDataPtr page = loadPage(file, args.page, why);
  if (!page) {
    std::fprintf(stderr, "paxu: %s: %s\n", qPrintable(file), qPrintable(why));
    return 1;
  }
  // The fit of the page view, with the method the reading screen uses, at the stage's best
  // quality; then the main page's reduction and black and white.
  auto fit =
      PageViewManager::fitSize(page->width(), page->height(), args.targetWidth, args.targetHeight);
  BitmapDataPtr fitted;
  try {
    fitted =
        ResizeMethod::fitWithMethod(ResizeMethod::NO_FILTER_QUALITY, *page, fit.scale,
                                    int(fit.width), int(fit.height), nullptr, DrawQuality::Best);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paxu: %s: page %d cannot be fitted: %s\n", qPrintable(file), args.page,
                 e.what());
    return 1;
  }
  page.reset();
  AnalysisImage::Reduced reduced;
  try {
    reduced = AnalysisImage::reduce(*fitted, 400);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paxu: %s: page %d cannot be analysed: %s\n", qPrintable(file), args.page,
                 e.what());
    return 1;
  }
  AnalysisImage::toBlackAndWhite(*reduced.bitmap);
  if (!args.dumpAnalysis.isEmpty() && !wrapImage(*reduced.bitmap).save(args.dumpAnalysis, "PNG")) {
    std::fprintf(stderr, "paxu: cannot write %s\n", qPrintable(args.dumpAnalysis));
    return 1;
  }
  return detectAndPrint(*reduced.bitmap, args);
}

}  // namespace paxu
