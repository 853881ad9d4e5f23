#pragma once
// The development set of real pages with hand-drawn panels (a folder kept outside the
// repository: pages/*.jpg and truth.json, {"pages": {FILE: [[x, y, w, h], ...]}}), read as the
// reader reads a page: fitted into 1080 x 1500 and reduced to the analysis height. A third of
// it, the same pages of each source every time, is held out: the detector is never tuned on
// them, so their figures say how it does on pages it has not seen.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/PanelsCommand.h"
#include "formats/AnalysisImage.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "platform/ImageDecoder.h"

namespace paxu::devpages {

// Five of the sixteen manga pages, three of the nine painted ones, one of the three scans and
// the one splash page.
inline const std::vector<std::string> HELD_OUT{"ubunchu-ch09-p04.jpg", "ubunchu-ch09-p09.jpg",
                                               "ubunchu-ch10-p05.jpg", "ubunchu-ch10-p10.jpg",
                                               "ubunchu-ch11-p07.jpg", "craphound-p04.jpg",
                                               "craphound-p12.jpg",    "craphound-p17.jpg",
                                               "busterbear10-p03.jpg", "chillingtales13-p03.jpg"};

struct Page {
  std::string file;
  bool heldOut = false;
  bool leftToRight = false;  // the manga reads right to left, the western comics left to right
  BitmapDataPtr analysis;    // grey, as the detectors receive it
  double toPage = 1;         // analysis pixels to the page's
  std::vector<Rectangle> truth;
};

// The folder: $PAXU_PANELS_DEV, else "shared/panels-dev" beside the repository or beside the
// folder it is in (a work tree). Empty when there is none.
inline QString folder(const QString& sourceDir) {
  QStringList candidates;
  if (const char* env = std::getenv("PAXU_PANELS_DEV")) candidates << QString::fromLocal8Bit(env);
  candidates << sourceDir + "/../shared/panels-dev" << sourceDir + "/../../shared/panels-dev";
  for (const QString& c : candidates)
    if (QFile::exists(c + "/truth.json") && QDir(c + "/pages").exists())
      return QDir(c).canonicalPath();
  return {};
}

// The page turned by `degrees` about its centre, as a scan that is not square shows it: the
// same size, each pixel read bilinearly from the page, the page's edge running on beyond it.
inline BitmapDataPtr turned(const BitmapData& page, double degrees) {
  const int W = page.width(), H = page.height();
  auto out = std::make_shared<BitmapData>(W, H, false, 0xFFFFFFFF);
  const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  const auto at = [&](int x, int y, int shift) {
    x = std::clamp(x, 0, W - 1);
    y = std::clamp(y, 0, H - 1);
    return double((page.row(y)[x] >> shift) & 0xFF);
  };
  for (int y = 0; y < H; ++y) {
    std::uint32_t* row = out->row(y);
    for (int x = 0; x < W; ++x) {
      // The source of (x, y): turned back by the angle.
      const double dx = x + 0.5 - W / 2.0, dy = y + 0.5 - H / 2.0;
      const double sx = dx * c + dy * s + W / 2.0 - 0.5, sy = -dx * s + dy * c + H / 2.0 - 0.5;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      std::uint32_t p = 0xFF000000;
      for (int shift : {16, 8, 0}) {
        const double v = (at(x0, y0, shift) * (1 - fx) + at(x0 + 1, y0, shift) * fx) * (1 - fy) +
                         (at(x0, y0 + 1, shift) * (1 - fx) + at(x0 + 1, y0 + 1, shift) * fx) * fy;
        p |= std::uint32_t(std::lround(v)) << shift;
      }
      row[x] = p;
    }
  }
  return out;
}

// A box of the page turned as above: the bounds of its turned corners.
inline Rectangle turnedBox(const Rectangle& r, int W, int H, double degrees) {
  const double a = degrees * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (double px : {r.x, r.x + r.width})
    for (double py : {r.y, r.y + r.height}) {
      const double dx = px - W / 2.0, dy = py - H / 2.0;
      const double x = dx * c - dy * s + W / 2.0, y = dx * s + dy * c + H / 2.0;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  return {x0, y0, x1 - x0, y1 - y0};
}

// The pages; with `degrees`, each turned by that much, one way and the other in turn.
inline std::vector<Page> load(const QString& dir, double degrees = 0) {
  std::vector<Page> out;
  QFile truthFile(dir + "/truth.json");
  if (!truthFile.open(QIODevice::ReadOnly)) return out;
  const QJsonObject pages =
      QJsonDocument::fromJson(truthFile.readAll()).object()["pages"].toObject();
  for (auto it = pages.begin(); it != pages.end(); ++it) {
    Page page;
    page.file = it.key().toStdString();
    page.heldOut = std::find(HELD_OUT.begin(), HELD_OUT.end(), page.file) != HELD_OUT.end();
    page.leftToRight = page.file.rfind("ubunchu-", 0) != 0;
    QFile f(dir + "/pages/" + it.key());
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray b = f.readAll();
    auto decoded = ImageDecoder::decodeImage(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                             std::size_t(b.size()));
    if (!decoded.bitmap) continue;
    const double turn = (out.size() % 2 ? -1 : 1) * degrees;
    if (degrees != 0) decoded.bitmap = turned(*decoded.bitmap, turn);
    auto fit =
        PageViewManager::fitSize(decoded.bitmap->width(), decoded.bitmap->height(), 1080, 1500);
    auto fitted =
        ResizeMethod::fitWithMethod(ResizeMethod::NO_FILTER_QUALITY, *decoded.bitmap, fit.scale,
                                    int(fit.width), int(fit.height), nullptr, DrawQuality::Best);
    auto reduced = AnalysisImage::reduce(*fitted, 400);
    page.analysis = reduced.bitmap;
    page.toPage = 1 / (reduced.scale * fit.scale);
    for (const QJsonValue& r : it.value().toArray()) {
      const QJsonArray a = r.toArray();
      const Rectangle box{a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()};
      page.truth.push_back(
          degrees == 0 ? box
                       : turnedBox(box, decoded.bitmap->width(), decoded.bitmap->height(), turn));
    }
    out.push_back(std::move(page));
  }
  return out;
}

struct Score {
  int pages = 0, truth = 0, found = 0, matched = 0, right = 0;
  double precision() const { return found ? double(matched) / found : 1; }
  double recall() const { return truth ? double(matched) / truth : 1; }
};

// One detector on the pages `which` keeps, each in its own reading direction.
template <class Which>
Score score(const std::vector<Page>& pages, const std::string& detector, Which which) {
  Score s;
  for (const Page& page : pages) {
    if (!which(page)) continue;
    KomaOptions options;
    options.leftToRight = page.leftToRight;
    const BitmapDataPtr copy = page.analysis->clone();
    std::vector<Rectangle> found =
        panelsOf(PagePipeline::detectOnAnalysis(*copy, detector, options));
    for (Rectangle& r : found)
      r = {r.x * page.toPage, r.y * page.toPage, r.width * page.toPage, r.height * page.toPage};
    const PanelScore p = scorePage(page.truth, found);
    ++s.pages;
    s.truth += p.truth;
    s.found += p.found;
    s.matched += p.matched;
    s.right += p.rightOrder;
  }
  return s;
}

}  // namespace paxu::devpages
