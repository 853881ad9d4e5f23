// The refined panel detector against the exact one on our hard pages (tests/fixtures/hard):
// time from the analysis image to the list, and precision, recall and pages in right order
// against the pages' true panels, each page fitted into 1080 x 1500 and reduced as the reader
// does it.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "app/PanelsCommand.h"
#include "formats/AnalysisImage.h"
#include "formats/KomaRefined.h"
#include "formats/ResizeMethod.h"
#include "formats/ScaledDraw.h"
#include "managers/PagePipeline.h"
#include "managers/PageViewManager.h"
#include "platform/ImageDecoder.h"

namespace {

// Two pixel scales meet here: grey is in analysis pixels, truth in the pixels of the page file.
// Boxes found on grey must be multiplied by toPage before they are compared with truth.
struct HardPage {
  paxu::BitmapDataPtr grey;  // the reduced page, before black and white
  double toPage = 1;         // analysis pixels to the page's
  std::vector<paxu::Rectangle> truth;
};

// Without a readable truth.json the list is empty, which main turns into exit code 1. A page that
// cannot be opened or decoded is left out, so the page count printed by score shrinks with it.
std::vector<HardPage> hardPages() {
  std::vector<HardPage> out;
  const QString dir = PAXU_FIXTURE_DIR "/hard";
  QFile truthFile(dir + "/truth.json");
  if (!truthFile.open(QIODevice::ReadOnly)) return out;
  for (const QJsonValue& v :
       QJsonDocument::fromJson(truthFile.readAll()).object().value("pages").toArray()) {
    QFile f(dir + "/" + v.toObject().value("file").toString());
    if (!f.open(QIODevice::ReadOnly)) continue;
    QByteArray b = f.readAll();
    auto r = paxu::ImageDecoder::decodeImage(reinterpret_cast<const std::uint8_t*>(b.constData()),
                                             std::size_t(b.size()));
    if (!r.bitmap) continue;
    auto fit = paxu::PageViewManager::fitSize(r.bitmap->width(), r.bitmap->height(), 1080, 1500);
    auto fitted = paxu::ResizeMethod::fitWithMethod(
        paxu::ResizeMethod::NO_FILTER_QUALITY, *r.bitmap, fit.scale, int(fit.width),
        int(fit.height), nullptr, paxu::DrawQuality::Best);
    auto reduced = paxu::AnalysisImage::reduce(*fitted, 400);
    // The page was shrunk twice, so the way back is one over the product of both scales: with
    // fit.scale 0.5 and reduced.scale 0.4, toPage is 5 and an analysis x of 10 lies at 50 on the
    // page.
    HardPage page{reduced.bitmap, 1 / (reduced.scale * fit.scale), {}};
    for (const QJsonValue& p : v.toObject().value("panels").toArray()) {
      QJsonArray a = p.toArray();
      page.truth.push_back({a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()});
    }
    out.push_back(std::move(page));
  }
  return out;
}

void score(const paxu::bench::Figures& f, const std::vector<HardPage>& pages,
           const std::string& detector) {
  int truth = 0, found = 0, matched = 0, right = 0;
  for (const HardPage& page : pages) {
    // The same pages are scored once per detector, so each run gets its own clone and the second
    // starts from the same pixels as the first, whatever detection does to its image.
    auto copy = page.grey->clone();
    paxu::KomaResult result = paxu::PagePipeline::detectOnAnalysis(*copy, detector, {});
    std::vector<paxu::Rectangle> boxes = paxu::panelsOf(result);
    for (auto& r : boxes)
      r = {r.x * page.toPage, r.y * page.toPage, r.width * page.toPage, r.height * page.toPage};
    paxu::PanelScore s = paxu::scorePage(page.truth, boxes);
    truth += s.truth;
    found += s.found;
    matched += s.matched;
    right += s.rightOrder;
  }
  // Counts are pooled over the pages, so a page with many panels weighs more than one with few: 45
  // matched of 50 found gives 0.9. A detector that finds nothing gets precision 1, which avoids
  // dividing by zero; its recall then shows the miss.
  if (f.want(detector + "_precision"))
    f.print(detector + "_precision", found ? double(matched) / found : 1, "");
  if (f.want(detector + "_recall"))
    f.print(detector + "_recall", truth ? double(matched) / truth : 1, "");
  if (f.want(detector + "_pages_right"))
    f.print(detector + "_pages_right", right, "of " + std::to_string(pages.size()) + " pages");
}

}  // namespace

int main(int argc, char** argv) {
  paxu::bench::Figures f(argc, argv);
  const std::vector<HardPage> pages = hardPages();
  // This also keeps the modulo by pages.size() below from dividing by zero.
  if (pages.empty()) {
    std::fprintf(stderr, "bench_refined: no hard pages in %s/hard\n", PAXU_FIXTURE_DIR);
    return 1;
  }
  if (f.want("refined_detect_ms")) {
    // The index lives outside the timed lambda, so successive runs go through the pages in turn.
    // With the run count a multiple of the page count, no page weighs more than another in the
    // median.
    std::size_t i = 0;
    f.print("refined_detect_ms",
            paxu::bench::medianMs(
                [&] { paxu::KomaRefined::analyze(*pages[i++ % pages.size()].grey, {}); },
                40 * int(pages.size()), int(pages.size())),
            "ms");
  }
  score(f, pages, paxu::KomaRefined::REFINED);
  score(f, pages, paxu::KomaRefined::EXACT);
  return 0;
}
