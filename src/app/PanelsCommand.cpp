/*
 * Finds the panels of comic pages without a window and prints them as JSON or as scores. An
 * analysis image goes straight to a detector, while a page of a book is first loaded through the
 * page sources' events, fitted to the target view, reduced and then detected. Scoring repeats that
 * for each truth page in turn, scales the panels back to page pixels and pairs them with the truth
 * by overlap. Pages come through shared singletons, so a load is waited for in the event loop
 * before its bitmap is used. Results go to stdout, problems to stderr, and the return value is the
 * exit code.
 */
#include "app/PanelsCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

#include "app/EventWait.h"
#include "comic/JpegImage.h"
#include "comic/ZipImage.h"
#include "formats/AnalysisImage.h"
#include "formats/Koma.h"
#include "formats/KomaDirection.h"
#include "formats/KomaJson.h"
#include "formats/KomaRefined.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/FileManager.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "platform/QtBitmap.h"

namespace paxu {

namespace {

KomaOptions optionsOf(const PanelsArgs& a) {
  KomaOptions o;
  o.screenSize = a.screenSize;
  o.isLandscape = a.landscape;
  o.leftToRight = a.leftToRight;
  return o;
}

int detectAndPrint(BitmapData& bw, const PanelsArgs& args) {
  // The exact detector reads the image as it is, as it always has.
  KomaResult result;
  if (args.detector == KomaRefined::REFINED) {
    result = KomaRefined::analyze(bw, optionsOf(args));
  } else if (args.leftToRight) {
    // For left-to-right reading the exact detector gets the page flipped, and the result is
    // flipped back across the page's width, so the printed boxes lie on the image as given. The
    // refined detector above takes the direction from its options instead.
    const BitmapDataPtr mirrored = mirroredPage(bw);
    result = Koma::analyzeSobel(*mirrored, *mirrored, optionsOf(args));
    mirrorResult(result, bw.width());
  } else {
    result = Koma::analyzeSobel(bw, bw, optionsOf(args));
  }
  std::printf("%s\n", KomaJson::toJson(result).c_str());
  return 0;
}

// Decides by suffix alone, in either letter case. The folder test keeps a directory named
// "book.cbz" on the folder path.
bool isArchive(const QString& file) {
  QString ext = QFileInfo(file).suffix().toUpper();
  return !QFileInfo(file).isDir() && (ext == "ZIP" || ext == "CBZ");
}

// Loads one page through the page sources, as the reader would, and returns it.
BitmapDataPtr loadPage(const QString& file, int page, QString& why, int* totalOut = nullptr) {
  // The file manager holds the page the sources decode.
  auto& files = FileManager::getInstance();
  auto& zip = ZipImage::getInstance();
  auto& folder = JpegImage::getInstance();
  bool done = false;
  // Both sources report to the same flag, so the wait below need not know which one is loading.
  // The listeners go in before any load starts, so that a page delivered at once is not missed.
  auto finish = [&](Event&) { done = true; };
  ListenerId a = zip.addEventListener(ZipImage::PAGE_LOADED, finish);
  ListenerId b = folder.addEventListener(JpegImage::PAGE_LOADED, finish);
  std::string path = QFileInfo(file).absoluteFilePath().toStdString();
  std::size_t total = 0;
  bool listed = false;
  if (isArchive(file)) {
    // This listener lives only for the load call, so the archive's listing has to be announced
    // before load returns. The page is requested from inside the event because its number can be
    // checked only once the total is known.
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
  // A page number past the end ends the wait at once instead of using up the whole timeout, since
  // no page event will come for it.
  runEventsFor(PAGE_WAIT_MS, [&] { return done || (listed && page >= int(total)); });
  if (totalOut) *totalOut = int(total);
  // The listeners refer to this function's locals, so they must be gone before any return.
  zip.removeEventListener(ZipImage::PAGE_LOADED, a);
  folder.removeEventListener(JpegImage::PAGE_LOADED, b);
  if (!done) {
    // Asking for page 5 of a 3-page book says "no page 5 (3 pages)"; a page within the range that
    // never arrived is reported as unreadable.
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
  // The size is checked before the pixels are decoded, so an oversized image is refused without
  // being read in full. A format that doesn't tell its size up front skips this check.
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

namespace {

// One page of a book fitted, reduced and detected as the reader does it. On failure prints why
// and returns false. toPage turns analysis pixels into the page's pixels.
bool analysePage(const QString& file, const PanelsArgs& args, int index, KomaResult& result,
                 double& toPage, int* total = nullptr) {
  QString why;
  BitmapDataPtr page = loadPage(file, index, why, total);
  if (!page) {
    std::fprintf(stderr, "paxu: %s: %s\n", qPrintable(file), qPrintable(why));
    return false;
  }
  // The fit of the page view, with the method the reading screen uses, at the stage's best
  // quality; then the main page's reduction.
  auto fit =
      PageViewManager::fitSize(page->width(), page->height(), args.targetWidth, args.targetHeight);
  BitmapDataPtr fitted;
  try {
    fitted =
        ResizeMethod::fitWithMethod(ResizeMethod::NO_FILTER_QUALITY, *page, fit.scale,
                                    int(fit.width), int(fit.height), nullptr, DrawQuality::Best);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paxu: %s: page %d cannot be fitted: %s\n", qPrintable(file), index,
                 e.what());
    return false;
  }
  // The full-size page is not needed after the fit, so this reference is dropped before the next
  // bitmap is made.
  page.reset();
  AnalysisImage::Reduced reduced;
  try {
    reduced = AnalysisImage::reduce(*fitted, 400);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paxu: %s: page %d cannot be analysed: %s\n", qPrintable(file), index,
                 e.what());
    return false;
  }
  // Undoes both reductions. With a fit scale of 0.5 and an analysis scale of 0.4 this is 1 / 0.2 =
  // 5, so x = 100 in the analysis image is x = 500 on the page.
  toPage = 1 / (reduced.scale * fit.scale);
  // Copied before detection runs on the bitmap, and only when a dump was asked for, so the dump
  // starts from the same pixels the detector was given.
  BitmapDataPtr grey = args.dumpAnalysis.isEmpty() ? nullptr : reduced.bitmap->clone();
  result = PagePipeline::detectOnAnalysis(*reduced.bitmap, args.detector, optionsOf(args));
  if (grey) {
    AnalysisImage::toBlackAndWhite(*grey);
    if (!wrapImage(*grey).save(args.dumpAnalysis, "PNG")) {
      std::fprintf(stderr, "paxu: cannot write %s\n", qPrintable(args.dumpAnalysis));
      return false;
    }
  }
  return true;
}

// Shared area divided by the area covered by both. Two 10x10 boxes shifted by 5 share 50 of 150,
// which gives 0.33. Two boxes without area give 0 rather than a division by zero.
double iou(const Rectangle& a, const Rectangle& b) {
  const Rectangle i = a.intersection(b);
  const double inter = i.width * i.height;
  const double uni = a.width * a.height + b.width * b.height - inter;
  return uni > 0 ? inter / uni : 0;
}

}  // namespace

int runPanels(const QString& file, const PanelsArgs& args) {
  if (!QFileInfo::exists(file)) {
    std::fprintf(stderr, "paxu: %s: no such file or folder\n", qPrintable(file));
    return 1;
  }
  KomaResult result;
  double toPage = 1;
  // toPage is not applied here, so the JSON keeps the detector's own coordinates, not page pixels.
  if (!analysePage(file, args, args.page, result, toPage)) return 1;
  std::printf("%s\n", KomaJson::toJson(result).c_str());
  return 0;
}

// Flags 21 and 22 are two views of one panel: 21 is held back until 22 arrives and their union is
// added once. For example, (100, 0, 100, 50) and then (0, 0, 100, 50) become (0, 0, 200, 50). The
// output keeps the result's order, which scorePage relies on.
std::vector<Rectangle> panelsOf(const KomaResult& result) {
  std::vector<Rectangle> out;
  Rectangle wideRight;
  bool haveWideRight = false;
  for (auto it = result.komaDataArr.iterator(); it->hasNext();) {
    const KomaDataPtr koma = it->next();
    switch (koma->flags) {
      case 11:
      case 12:
        break;  // the overview (flags 10) stands for the panel
      case 21:
        wideRight = koma->rect;
        haveWideRight = true;
        break;
      case 22:
        // A 22 with no 21 before it stands alone. Clearing the flag afterwards keeps an old 21 out
        // of a later pair.
        out.push_back(haveWideRight ? wideRight.united(koma->rect) : koma->rect);
        haveWideRight = false;
        break;
      default:
        out.push_back(koma->rect);
    }
  }
  return out;
}

PanelScore scorePage(const std::vector<Rectangle>& truth, const std::vector<Rectangle>& found) {
  PanelScore score;
  score.truth = int(truth.size());
  score.found = int(found.size());
  // Best pairs first, each box in one pair at most.
  struct Pair {
    double iou;
    int t, f;
  };
  std::vector<Pair> pairs;
  for (int t = 0; t < score.truth; ++t)
    for (int f = 0; f < score.found; ++f) {
      double v = iou(truth[t], found[f]);
      // Weaker overlaps never become candidates, so such boxes stay unmatched on both sides.
      // Exactly 0.5 counts.
      if (v >= 0.5) pairs.push_back({v, t, f});
    }
  // Equal overlaps keep the order they were collected in, lower truth index first, so the score is
  // the same on every run.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.iou > b.iou; });
  std::vector<int> matchOf(truth.size(), -1);
  std::vector<bool> used(found.size(), false);
  for (const Pair& p : pairs) {
    // A better pair has already taken one of these two boxes. If truth 0 overlaps found 0 by 0.9
    // and found 1 by 0.6, only the first pair counts.
    if (matchOf[p.t] >= 0 || used[p.f]) continue;
    matchOf[p.t] = p.f;
    used[p.f] = true;
    ++score.matched;
  }
  // Equal counts rule out missed and extra panels; the loop then asks that the panel at each place
  // matches the truth at that place. A page with no true panels and none found counts as right.
  score.rightOrder = score.matched == score.truth && score.found == score.truth;
  for (int t = 0; score.rightOrder && t < score.truth; ++t) score.rightOrder = matchOf[t] == t;
  return score;
}

int runPanelsScore(const QString& truthFile, const QString& file, const PanelsArgs& args) {
  QFile in(truthFile);
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "paxu: %s: %s\n", qPrintable(truthFile), qPrintable(in.errorString()));
    return 1;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
  const QJsonValue pagesValue = doc.object().value("pages");
  // A document whose top level is not an object yields no "pages" value and is refused here too.
  if (doc.isNull() || !(pagesValue.isArray() || pagesValue.isObject())) {
    std::fprintf(stderr, "paxu: %s: not a truth file (%s)\n", qPrintable(truthFile),
                 doc.isNull() ? qPrintable(error.errorString()) : "no \"pages\" list");
    return 1;
  }
  struct TruthPage {
    QString file;
    std::vector<Rectangle> panels;
  };
  std::vector<TruthPage> pages;
  // Either a list of {"file", "panels"} or an object of panels by file name.
  std::vector<std::pair<QString, QJsonArray>> listed;
  if (pagesValue.isArray()) {
    for (const QJsonValue& v : pagesValue.toArray())
      listed.emplace_back(v.toObject().value("file").toString(),
                          v.toObject().value("panels").toArray());
  } else {
    const QJsonObject byName = pagesValue.toObject();
    for (auto it = byName.begin(); it != byName.end(); ++it)
      listed.emplace_back(it.key(), it.value().toArray());
  }
  for (const auto& [name, panels] : listed) {
    TruthPage page{name, {}};
    for (const QJsonValue& r : panels) {
      const QJsonArray a = r.toArray();
      // An entry that is not an array reads as an empty one, so it is refused here as well.
      if (a.size() != 4) {
        std::fprintf(stderr, "paxu: %s: %s: a panel is not [x, y, width, height]\n",
                     qPrintable(truthFile), qPrintable(page.file));
        return 1;
      }
      page.panels.push_back({a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()});
    }
    pages.push_back(std::move(page));
  }
  // After this sort a truth page's index is the page number loaded from the book. Names compare
  // character by character, so "10.png" comes before "2.png".
  std::stable_sort(pages.begin(), pages.end(),
                   [](const TruthPage& a, const TruthPage& b) { return a.file < b.file; });
  if (!QFileInfo::exists(file)) {
    std::fprintf(stderr, "paxu: %s: no such file or folder\n", qPrintable(file));
    return 1;
  }
  int truthCount = 0, foundCount = 0, matched = 0, right = 0;
  for (int i = 0; i < int(pages.size()); ++i) {
    KomaResult result;
    double toPage = 1;
    int total = 0;
    // One page that can't be loaded, fitted or analysed ends the run before any totals are
    // printed. The index comes from the loop; args.page plays no part.
    if (!analysePage(file, args, i, result, toPage, &total)) return 1;
    if (i == 0 && total != int(pages.size()))
      std::fprintf(stderr, "paxu: %s has %d pages, %s %d; the first %d are scored\n",
                   qPrintable(file), total, qPrintable(truthFile), int(pages.size()),
                   std::min(total, int(pages.size())));
    std::vector<Rectangle> found = panelsOf(result);
    // The truth is in page pixels, so the found boxes must be scaled before they are compared.
    for (Rectangle& r : found)
      r = {r.x * toPage, r.y * toPage, r.width * toPage, r.height * toPage};
    const PanelScore s = scorePage(pages[i].panels, found);
    std::printf("%s: %d panels, %d found, %d matched%s\n", qPrintable(pages[i].file), s.truth,
                s.found, s.matched, s.rightOrder ? ", in order" : "");
    truthCount += s.truth;
    foundCount += s.found;
    matched += s.matched;
    right += s.rightOrder ? 1 : 0;
    // Stops at the book's last page when the truth file lists more, since loading the next one
    // would fail the run.
    if (i + 1 >= total) break;
  }
  std::printf("detector: %s\n", args.detector.c_str());
  std::printf("direction: %s\n", args.leftToRight ? "left to right" : "right to left");
  // 7 matches among 8 found panels print 0.875. With nothing found, or no true panels for recall,
  // the ratio prints as 1.000 instead of dividing by zero.
  std::printf("precision: %.3f\n", foundCount ? double(matched) / foundCount : 1.0);
  std::printf("recall: %.3f\n", truthCount ? double(matched) / truthCount : 1.0);
  std::printf("pages right: %d of %d\n", right, int(pages.size()));
  return 0;
}

}  // namespace paxu
